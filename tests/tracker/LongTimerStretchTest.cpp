/*
 * Tests the pieces that identify and store a long-timer stretch. The identity is the entry id, a
 * colon and the start as Unix seconds in the shortest decimal that reads back exactly, always with
 * a fractional part. The start is the first segment of an entry that has no end. The settings key
 * escapes the owner id.
 */
#include "LongTimerStretch.h"

#include "TimeEntry.h"

#include <gtest/gtest.h>

namespace tallyfern {
namespace {

struct IdentityCase {
    Instant start;
    const char* expected;
};

TEST(LongTimerStretch, IdentityIsTheShortestRoundTripDecimalAlwaysWithAFraction)
{
    const IdentityCase cases[] = {
        { Instant::fromUnix(1'700'000'000), "E-1:1700000000.0" },
        { Instant::fromUnix(1'700'000'000, 250'000'000), "E-1:1700000000.25" },
        { Instant::fromUnix(1'700'000'000, 100'000'000), "E-1:1700000000.1" },
        { Instant::fromUnix(0), "E-1:0.0" },
        { Instant::fromUnix(-5, 500'000'000), "E-1:-4.5" },
        // Far-future starts stay in fixed notation.
        { Instant::fromUnix(253'402'300'799), "E-1:253402300799.0" },
    };
    for (const IdentityCase& item : cases) {
        const QString identity = LongTimerStretch::identity(QStringLiteral("E-1"), item.start);
        EXPECT_EQ(identity, QString::fromLatin1(item.expected));
        // The text reads back to the very double it was written from.
        EXPECT_EQ(identity.section(QLatin1Char(':'), 1).toDouble(), item.start.unixSeconds());
    }
}

TEST(LongTimerStretch, StartIsTheFirstSegmentWithoutAnEnd)
{
    const Instant base = Instant::fromUnix(1'700'000'000);
    TimeEntry entry({ .id = QStringLiteral("E-1"), .startedAt = base });
    // An entry with no segments has no open stretch.
    EXPECT_EQ(LongTimerStretch::start(entry), std::nullopt);

    entry.segments = {
        TimeEntrySegment(QStringLiteral("s1"), base, base.addSeconds(qint64(60))),
        TimeEntrySegment(QStringLiteral("s2"), base.addSeconds(qint64(120))),
        TimeEntrySegment(QStringLiteral("s3"), base.addSeconds(qint64(180))),
    };
    // s1 has ended, so the first open segment is s2 at base + 120; s3 is also open but comes
    // later.
    EXPECT_EQ(LongTimerStretch::start(entry), base.addSeconds(qint64(120)));

    // Keeping only s1 leaves no open segment, so there is again no start.
    entry.segments.erase(entry.segments.begin() + 1, entry.segments.end());
    EXPECT_EQ(LongTimerStretch::start(entry), std::nullopt);
    EXPECT_EQ(LongTimerStretch::key(QStringLiteral("owner")), QStringLiteral("long-timer-stretch:owner"));
    // A slash in the owner id is written as %2F in the key.
    EXPECT_EQ(LongTimerStretch::key(QStringLiteral("a/b")), QStringLiteral("long-timer-stretch:a%2Fb"));
}

} // namespace
} // namespace tallyfern
