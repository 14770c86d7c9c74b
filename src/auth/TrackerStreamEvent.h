#pragma once

#include "ServerSentEvent.h"

#include <QJsonValue>
#include <QString>

#include <optional>
#include <variant>

namespace tallyfern {

// What an event of the service's stream tells the client. The `at` texts are the server's
// timestamps, kept as written. Reading never fails: data that is no JSON object reads as an empty
// one, and a member of another type than expected is absent.
struct TrackerStreamEvent {
    // The stream is live.
    struct Ready {
        qint64 version = 1;
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    // A user's timer changed.
    struct Timer {
        std::optional<QString> userID;
        std::optional<QString> timerID;
        std::optional<QString> at;
        friend bool operator==(const Timer&, const Timer&) = default;
    };
    // A user's time entry changed; `workDate` is its work day as the server wrote it.
    struct Entry {
        std::optional<QString> userID;
        std::optional<QString> entryID;
        std::optional<QString> workDate;
        std::optional<QString> at;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // The assignments changed.
    struct Assignments {
        std::optional<QString> at;
        friend bool operator==(const Assignments&, const Assignments&) = default;
    };

    using Case = std::variant<Ready, Timer, Entry, Assignments>;
    Case value;

    // The tracker event of a dispatched event; none for a type the client does not know
    // ("message" included). Types compare exactly.
    static std::optional<TrackerStreamEvent> from(const ServerSentEvent& event);
    // A text member: a JSON string as it stands, a number in its shortest decimal form (ids sent
    // as numbers arrive as their digits), a Boolean as "1" or "0"; none for anything else.
    static std::optional<QString> string(const QJsonValue& value);

    friend bool operator==(const TrackerStreamEvent&, const TrackerStreamEvent&) = default;
};

} // namespace tallyfern
