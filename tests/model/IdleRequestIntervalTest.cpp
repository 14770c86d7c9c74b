#include "IdleRequestInterval.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallyfern;

TEST(IdleRequestInterval, CountsWholeSecondsOfTheWireInstants)
{
    struct Case {
        const char* label;
        Instant start;
        Instant end;
        Instant wireStart;
        qint64 seconds;
    };
    const Instant ten = instantAt("2024-03-05T10:00:00Z");
    const Case cases[] {
        { "just under 90 s", ten, instantAt("2024-03-05T10:01:29.999Z"), ten, 89 },
        { "end before start", instantAt("2024-03-05T10:01:29.999Z"), ten, instantAt("2024-03-05T10:01:29.999Z"), -89 },
        { "same instant", ten, ten, ten, 0 },
        { "sub-millisecond parts are dropped by the wire form", ten.addNanoseconds(999'999),
            instantAt("2024-03-05T10:00:01Z").addNanoseconds(-1), ten, 0 },
        { "before 1970", instantAt("1969-12-31T23:59:58.500Z"), instantAt("1970-01-01T00:00:00.400Z"),
            instantAt("1969-12-31T23:59:58.500Z"), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const IdleRequestInterval interval(c.start, c.end);
        EXPECT_EQ(interval.start, c.wireStart);
        EXPECT_EQ(interval.seconds, c.seconds);
    }
}

TEST(IdleRequestInterval, RefusesInstantsTheWireFormCannotCarry)
{
    const Instant fine = instantAt("2024-03-05T10:00:00Z");
    for (const Instant absurd : { Instant::fromUnix(Instant::kMaxSeconds + 1),
             Instant::fromUnix(Instant::kMinSeconds - 1), Instant::fromUnix(std::numeric_limits<qint64>::min()) }) {
        EXPECT_THROW(IdleRequestInterval(fine, absurd), DecodingError);
        EXPECT_THROW(IdleRequestInterval(absurd, fine), DecodingError);
    }
}
