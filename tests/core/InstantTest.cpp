#include "Instant.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallyfern;

namespace {

constexpr qint64 kMax64 = std::numeric_limits<qint64>::max();
constexpr qint64 kMin64 = std::numeric_limits<qint64>::min();

} // namespace

TEST(Instant, ArithmeticStopsAtTheEndsOfTheSupportedRange)
{
    const Instant now = Instant::fromUnix(1'709'629'200, 250'000'000);
    struct Case {
        const char* label;
        Instant result;
        Instant expected;
    };
    const Case cases[] = {
        { "plain addition", now.addSeconds(qint64(60)), Instant::fromUnix(1'709'629'260, 250'000'000) },
        { "plain subtraction", now.subtractSeconds(60), Instant::fromUnix(1'709'629'140, 250'000'000) },
        { "nanoseconds carry", now.addNanoseconds(-500'000'000), Instant::fromUnix(1'709'629'199, 750'000'000) },
        { "fractional seconds", now.addSeconds(-0.5), Instant::fromUnix(1'709'629'199, 750'000'000) },
        { "largest count", now.addSeconds(kMax64), Instant::latest() },
        { "smallest count", now.addSeconds(kMin64), Instant::earliest() },
        { "subtracting the smallest count", now.subtractSeconds(kMin64), Instant::latest() },
        { "subtracting the largest count", now.subtractSeconds(kMax64), Instant::earliest() },
        { "largest nanoseconds", Instant::latest().addNanoseconds(kMax64), Instant::latest() },
        { "one nanosecond past the end", Instant::latest().addNanoseconds(1), Instant::latest() },
        { "one nanosecond before the start", Instant::earliest().addNanoseconds(-1), Instant::earliest() },
        { "huge double", now.addSeconds(1e300), Instant::latest() },
        { "huge negative double", now.addSeconds(-1e300), Instant::earliest() },
        { "not a number", now.addSeconds(std::numeric_limits<double>::quiet_NaN()), now },
        { "from beyond the range", Instant::fromUnix(Instant::kMaxSeconds + 100).subtractSeconds(10),
            Instant::latest() },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(test.result, test.expected);
        EXPECT_TRUE(test.result.isInSupportedRange());
    }
}

TEST(Instant, NumbersOfSecondsOutsideTheRangeAreRefused)
{
    EXPECT_EQ(Instant::fromUnixSeconds(double(Instant::kMinSeconds)), Instant::earliest());
    EXPECT_EQ(Instant::fromUnixSeconds(double(Instant::kMinSeconds) - 1), std::nullopt);
    EXPECT_EQ(Instant::fromUnixSeconds(double(Instant::kMaxSeconds) + 1), std::nullopt);
    EXPECT_EQ(Instant::fromReferenceSeconds(double(Instant::kMaxSeconds - Instant::kReferenceOffset)),
        Instant::fromUnix(Instant::kMaxSeconds));
    EXPECT_EQ(
        Instant::fromReferenceSeconds(double(Instant::kMaxSeconds - Instant::kReferenceOffset + 1)), std::nullopt);
    EXPECT_EQ(Instant::fromUnixSeconds(std::numeric_limits<double>::infinity()), std::nullopt);
}
