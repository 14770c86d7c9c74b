#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// Start a timer, or, with a duration, add a finished block of that many seconds. The JSON form
// is the body of the start call and what a queued start stores.
struct StartTimerRequest {
    // The values a request is built from (designated initialisers name them).
    struct Fields {
        QString projectID {};
        std::optional<QString> taskID {};
        QString note {};
        bool isBillable = false;
        std::optional<Instant> startedAt {};
        std::optional<Instant> workDate {};
        std::optional<QString> title {};
        std::optional<qint64> durationSeconds {};
        bool continueExisting = false;
    };

    // A negative duration is held as 0 (and stays present).
    explicit StartTimerRequest(Fields fields);

    QString projectID;
    std::optional<QString> taskID;
    // May be empty.
    QString note;
    bool isBillable;
    std::optional<Instant> startedAt;
    // Only its day in the organisation's zone is written.
    std::optional<Instant> workDate;
    std::optional<QString> title;
    std::optional<qint64> durationSeconds;
    bool continueExisting;

    // Reading takes only a positive "durationSeconds" (0 or less is no duration), a missing
    // "billable" as true and a missing "continueExisting" as false. "continueExisting" is written
    // only when true.
    static StartTimerRequest fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const StartTimerRequest&, const StartTimerRequest&) = default;
};

size_t qHash(const StartTimerRequest& value, size_t seed = 0);

} // namespace tallyfern
