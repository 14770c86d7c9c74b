#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// One timed stretch of a time entry; open while `endedAt` is absent.
struct TimeEntrySegment {
    // Keeps `durationSeconds` only when it is above 0.
    TimeEntrySegment(QString id, Instant startedAt, std::optional<Instant> endedAt = std::nullopt,
        std::optional<qint64> durationSeconds = std::nullopt);

    QString id;
    Instant startedAt;
    std::optional<Instant> endedAt;
    // The recorded length; for an ended stretch it wins over the two instants.
    std::optional<qint64> durationSeconds;

    // Whole seconds of the stretch as of `now`, never below 0.
    qint64 elapsed(Instant now) const;

    // Reading keeps the duration as it arrives (0 stays 0).
    static TimeEntrySegment fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const TimeEntrySegment&, const TimeEntrySegment&) = default;
};

size_t qHash(const TimeEntrySegment& value, size_t seed = 0);

} // namespace tallyfern
