#include "IdleRequestInterval.h"

#include "DecodingError.h"
#include "TimeTrackerDateCodec.h"

namespace tallyfern {

namespace {

Instant throughWireForm(Instant instant)
{
    // The writer's arithmetic assumes the years it can name; anything else cannot be read back.
    if (!instant.isInSupportedRange())
        throw DecodingError::dataCorrupted(TimeTrackerDateCodec::decodeErrorDescription());
    return TimeTrackerDateCodec::decode(TimeTrackerDateCodec::encode(instant), JsonContext {});
}

qint64 roundedMilliseconds(Instant instant)
{
    const qint64 rest = instant.nanoseconds() % 1'000'000;
    qint64 milliseconds = instant.seconds() * 1000 + instant.nanoseconds() / 1'000'000;
    // The value is `milliseconds` + rest/1e6; a half rounds away from zero.
    if (rest > 500'000 || (rest == 500'000 && milliseconds >= 0))
        ++milliseconds;
    return milliseconds;
}

} // namespace

IdleRequestInterval::IdleRequestInterval(Instant start, Instant end)
    : start(throughWireForm(start))
    , end(throughWireForm(end))
    , seconds((roundedMilliseconds(this->end) - roundedMilliseconds(this->start)) / 1000)
{ }

} // namespace tallyfern
