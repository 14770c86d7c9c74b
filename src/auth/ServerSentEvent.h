#pragma once

#include <QString>

#include <optional>

namespace tallyfern {

// One event of a text/event-stream body, as the parser dispatches it.
struct ServerSentEvent {
    // The last valid "id" the stream sent, up to this event.
    std::optional<QString> lastEventID;
    // The "event" field, or "message" when none was given or it was empty.
    QString eventType;
    // The "data" fields, joined by "\n".
    QString data;

    friend bool operator==(const ServerSentEvent&, const ServerSentEvent&) = default;
};

} // namespace tallyfern
