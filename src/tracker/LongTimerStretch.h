#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

struct TimeEntry;

// A running entry's current stretch of uninterrupted timing, as the long-running-timer reminder
// knows it: the first segment without an end. Its identity names the stretch across launches, so
// that one stretch is reminded about (or settled by an idle decision) only once per computer.
namespace LongTimerStretch {

// The settings key under which the handled stretch of the owner `ownerID` is kept (the owner id
// escaped, so that it cannot reach another group of the settings store).
QString key(const QString& ownerID);

// The start of the entry's first segment without an end; none when every segment has ended.
std::optional<Instant> start(const TimeEntry& entry);

// `entryID`, a colon, and the stretch start as seconds since 1970: the shortest decimal that
// reads back to the same double, never in exponent form and always with a fraction
// ("1700000000.0", "1700000000.25").
QString identity(const QString& entryID, Instant start);

} // namespace LongTimerStretch

} // namespace tallyfern
