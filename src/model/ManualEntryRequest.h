#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;
class OrganizationTimeSettings;

// Create a finished entry of a given length on a work date.
struct ManualEntryRequest {
    // The values a request is built from (designated initialisers name them).
    struct Fields {
        QString projectID {};
        std::optional<QString> taskID {};
        QString note {};
        bool isBillable = false;
        qint64 durationSeconds = 0;
        std::optional<Instant> workDate {};
        std::optional<QString> title {};
    };

    // A negative duration is held as 0.
    explicit ManualEntryRequest(Fields fields);

    QString projectID;
    std::optional<QString> taskID;
    // May be empty.
    QString note;
    bool isBillable;
    // Never negative.
    qint64 durationSeconds;
    // The start of the work day; absent means today.
    std::optional<Instant> workDate;
    std::optional<QString> title;

    // `workDate`, else the start of `now`'s day in the server-default organisation calendar.
    Instant resolvedWorkDate(Instant now) const;
    // `workDate`, else the start of `now`'s day in the calendar of `settings`.
    Instant resolvedWorkDate(Instant now, const OrganizationTimeSettings& settings) const;

    // Also reads the older stored form with "startedAt" and "endedAt" instead of a duration; a
    // present "durationSeconds" wins over that pair. Never writes the pair.
    static ManualEntryRequest fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const ManualEntryRequest&, const ManualEntryRequest&) = default;
};

size_t qHash(const ManualEntryRequest& value, size_t seed = 0);

} // namespace tallyfern
