#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

class JsonReader;

// One timed stretch of a server timer or entry; open while `endedAt` is absent.
struct ServerSegment {
    QString id {};
    // As the server numbers it; 0 when it gives none. Not used to order anything.
    qint64 sequence = 0;
    Instant startedAt {};
    std::optional<Instant> endedAt {};
    std::optional<qint64> durationSeconds {};

    // "id" and "startedAt" are required; "startedAt" has no other spelling.
    static ServerSegment fromJson(const JsonReader& reader);

    friend bool operator==(const ServerSegment&, const ServerSegment&) = default;
};

} // namespace tallyfern
