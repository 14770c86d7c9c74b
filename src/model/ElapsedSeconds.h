#pragma once

#include "Instant.h"

namespace tallyfern {

// Whole seconds from `from` to `to`, rounded down (towards the past) and never below 0. Instants
// too far apart for 64 bits give the largest value rather than wrapping.
qint64 elapsedSeconds(Instant from, Instant to);

// The sum of two non-negative second counts, held at the largest value instead of wrapping.
qint64 addElapsedSeconds(qint64 a, qint64 b);

} // namespace tallyfern
