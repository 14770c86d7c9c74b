#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace tallyfern {

// Collects every message logged through Qt while it lives (one at a time, on the main thread).
class LogCapture {
public:
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::record); }
    ~LogCapture()
    {
        qInstallMessageHandler(s_previous);
        s_messages.clear();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<QString>& messages() const { return s_messages; }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& message) { s_messages.push_back(message); }

    static inline QtMessageHandler s_previous = nullptr;
    static inline std::vector<QString> s_messages;
};

} // namespace tallyfern
