#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// Change an existing entry's project, task, note, billable flag, length and work date.
struct TimeEntryPatchRequest {
    // The values a request is built from (designated initialisers name them).
    struct Fields {
        QString projectID {};
        std::optional<QString> taskID {};
        QString note {};
        bool isBillable = false;
        std::optional<qint64> durationSeconds {};
        Instant workDate {};
    };

    // A negative duration is held as 0 (and stays present).
    explicit TimeEntryPatchRequest(Fields fields);

    QString projectID;
    std::optional<QString> taskID;
    // May be empty.
    QString note;
    bool isBillable;
    std::optional<qint64> durationSeconds;
    // The start of the new work day.
    Instant workDate;

    // "workDate" is required; a present duration reads clamped at 0.
    static TimeEntryPatchRequest fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const TimeEntryPatchRequest&, const TimeEntryPatchRequest&) = default;
};

size_t qHash(const TimeEntryPatchRequest& value, size_t seed = 0);

} // namespace tallyfern
