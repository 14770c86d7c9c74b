#include "ElapsedSeconds.h"

#include <limits>

namespace tallyfern {

qint64 elapsedSeconds(Instant from, Instant to)
{
    if (to <= from)
        return 0;
    qint64 seconds = 0;
    if (__builtin_sub_overflow(to.seconds(), from.seconds(), &seconds))
        return std::numeric_limits<qint64>::max();
    if (to.nanoseconds() < from.nanoseconds())
        --seconds;
    return seconds;
}

qint64 addElapsedSeconds(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::numeric_limits<qint64>::max();
    return sum;
}

} // namespace tallyfern
