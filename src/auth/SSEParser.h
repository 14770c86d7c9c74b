#pragma once

#include "ServerSentEvent.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tallyfern {

// The field rules of the server-sent-event format, applied line by line (lines without their line
// ends, blank ones included). Malformed lines never fail: they are ignored. A fresh parser starts
// every connection.
class SSEParser {
public:
    // An event whose data grows past this many characters is dropped whole: a stream that never
    // ends its event must not grow without bound. Tracker events are a few hundred characters.
    static constexpr qsizetype kMaxEventDataLength = qsizetype(16) * 1024 * 1024;

    // Takes one line; a blank line that ends an event with at least one "data" field dispatches it.
    std::optional<ServerSentEvent> feed(const QString& line);

    // The last valid "id" field; kept across events.
    const std::optional<QString>& lastEventID() const { return m_lastEventID; }
    // The last valid "retry" field in seconds; kept across events.
    std::optional<double> retryInterval() const { return m_retryInterval; }

private:
    std::optional<ServerSentEvent> dispatch();

    std::optional<QString> m_lastEventID;
    std::optional<double> m_retryInterval;
    QString m_eventType;
    QStringList m_dataLines;
    qsizetype m_dataLength = 0;
    bool m_hasData = false;
    bool m_dataTooLong = false;
};

} // namespace tallyfern
