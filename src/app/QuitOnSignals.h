#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tallyfern {

// Turns SIGTERM and SIGINT into an ordinary quit of the event loop, so that a logout or a Ctrl+C
// ends the program as its own Quit does (recording the clean exit). The handler only writes a
// byte to a pipe; the loop reads it on its own turn. One per process, made after the application
// object; it restores the default handlers when destroyed.
class QuitOnSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitOnSignals(QObject* parent = nullptr);
    ~QuitOnSignals() override;

    // The pipe and handlers are in place.
    bool isActive() const { return m_notifier != nullptr; }

private:
    void signalArrived();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tallyfern
