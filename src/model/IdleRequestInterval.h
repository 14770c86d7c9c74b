#pragma once

#include "Instant.h"

namespace tallyfern {

// An idle period as the server will see it: both instants after a round trip through the wire
// date form, and the whole seconds between them.
struct IdleRequestInterval {
    // Throws DecodingError when an instant does not survive the wire form (outside the years the
    // date codec reads).
    IdleRequestInterval(Instant start, Instant end);

    Instant start;
    Instant end;
    // End minus start in whole milliseconds (each rounded half away from zero), divided by 1000
    // toward zero. Negative when the end lies before the start.
    qint64 seconds;
};

} // namespace tallyfern
