#include "TimeSummary.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallyfern;

namespace tallyfern {

inline void PrintTo(const TimeSummary& value, std::ostream* out)
{
    printAsJson(value, out);
}

} // namespace tallyfern

namespace {

const Instant kNow = instantAt("2024-03-05T10:00:00Z");

TimeEntry entry(const char* id, bool billable, qint64 durationSeconds, std::optional<Instant> endedAt = kNow)
{
    return TimeEntry({ .id = QString::fromLatin1(id),
        .isBillable = billable,
        .startedAt = instantAt("2024-03-05T08:00:00Z"),
        .endedAt = endedAt,
        .durationSeconds = durationSeconds });
}

} // namespace

TEST(TimeSummary, ReadsTheFirstSpellingThatHoldsAValue)
{
    struct Case {
        const char* json;
        TimeSummary expected;
    };
    const Case cases[] {
        { R"({})", { 0, 0, 0 } },
        { R"({"seconds": 120, "billableSeconds": 60, "entryCount": 2})", { 120, 60, 2 } },
        { R"({"seconds": 0, "durationSeconds": 500})", { 0, 0, 0 } },
        { R"({"seconds": null, "durationSeconds": 500})", { 500, 0, 0 } },
        { R"({"seconds": -5, "durationSeconds": 500})", { 0, 0, 0 } },
        { R"({"billable_duration_seconds": 300})", { 0, 300, 0 } },
        { R"({"billableDurationSeconds": 200, "billable_duration_seconds": 300})", { 0, 200, 0 } },
        { R"({"billable_seconds": 100, "billableDurationSeconds": 200})", { 0, 100, 0 } },
        { R"({"billableSeconds": -20, "billable_seconds": 300})", { 0, 0, 0 } },
        { R"({"entry_count": 4})", { 0, 0, 4 } },
        { R"({"entryCount": null, "entry_count": 4})", { 0, 0, 4 } },
        // Whole numbers written as reals are integers; keys that are not read are not checked.
        { R"({"seconds": 5.0, "durationSeconds": "five", "entryCount": 1, "entry_count": []})", { 5, 0, 1 } },
        { R"({"seconds": 9007199254740992})", { 9007199254740992, 0, 0 } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.json);
        EXPECT_EQ(JsonDecoder::timeTracker().decode<TimeSummary>(testCase.json), testCase.expected);
    }
}

TEST(TimeSummary, AValueOfTheWrongTypeFailsTheRead)
{
    struct Case {
        const char* json;
        const char* path;
    };
    const Case cases[] {
        { R"({"entryCount": "4"})", "entryCount" },
        { R"({"seconds": 5.5})", "seconds" },
        { R"({"seconds": 1e300})", "seconds" },
        { R"({"durationSeconds": true})", "durationSeconds" },
        { R"({"billableSeconds": null, "billable_seconds": "300"})", "billable_seconds" },
        { R"({"billable_duration_seconds": {}})", "billable_duration_seconds" },
        { R"([1, 2, 3])", "" },
        { R"(42)", "" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.json);
        try {
            JsonDecoder::timeTracker().decode<TimeSummary>(testCase.json);
            ADD_FAILURE() << "read without error";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.path(), QLatin1String(testCase.path));
        }
    }
}

TEST(TimeSummary, WritesItsThreeKeysAndReadsThemBack)
{
    const TimeSummary summary(5400, 3600, 3);
    const QJsonObject written = JsonEncoder::timeTracker().encodeValue(summary).toObject();
    EXPECT_EQ(written, (QJsonObject { { "seconds", 5400 }, { "billableSeconds", 3600 }, { "entryCount", 3 } }));
    EXPECT_EQ(JsonDecoder::timeTracker().decodeValue<TimeSummary>(written), summary);
    EXPECT_EQ(
        JsonDecoder::platformDefault().decode<TimeSummary>(JsonEncoder::platformDefault().encode(summary)), summary);
}

TEST(TimeSummary, ClampsAndDerivesTexts)
{
    struct Case {
        TimeSummary summary;
        qint64 seconds, billableSeconds, entryCount, nonBillable;
        const char* hoursText;
    };
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    const Case cases[] {
        { { 5400, 3600, 3 }, 5400, 3600, 3, 1800, "1h 30m" },
        { { 100, 250, 1 }, 100, 250, 1, 0, "1m" },
        { { -1, -2, -3 }, 0, 0, 0, 0, "0m" },
        { { min, min, min }, 0, 0, 0, 0, "0m" },
        { { max, 0, max }, max, 0, max, max, nullptr },
        { { 7259, 7259, 1 }, 7259, 7259, 1, 0, "2h" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.seconds);
        EXPECT_EQ(testCase.summary.seconds(), testCase.seconds);
        EXPECT_EQ(testCase.summary.billableSeconds(), testCase.billableSeconds);
        EXPECT_EQ(testCase.summary.entryCount(), testCase.entryCount);
        EXPECT_EQ(testCase.summary.nonBillableSeconds(), testCase.nonBillable);
        if (testCase.hoursText) {
            EXPECT_EQ(testCase.summary.hoursText(), QLatin1String(testCase.hoursText));
        }
    }
    EXPECT_EQ(TimeSummary(), TimeSummary(0, 0, 0));
    EXPECT_NE(qHash(TimeSummary(1, 2, 3)), qHash(TimeSummary(3, 2, 1)));
}

TEST(TimeSummary, FromEntriesAtAnInstant)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    TimeEntry running = entry("r", false, 0, std::nullopt);
    running.startedAt = kNow.addSeconds(qint64(-120));
    TimeEntry unresolved = entry("u", true, 45, std::nullopt);
    unresolved.hasUnresolvedSourceTimestamps = true;
    TimeEntry negative = entry("n", true, 0);
    negative.durationSeconds = -500;

    struct Case {
        const char* label;
        std::vector<TimeEntry> entries;
        TimeSummary expected;
    };
    const Case cases[] {
        { "none", {}, { 0, 0, 0 } },
        { "stopped billable and running non-billable", { entry("a", true, 600), running }, { 720, 600, 2 } },
        { "zero-length entries still count", { entry("a", false, 0), entry("b", true, 0) }, { 0, 0, 2 } },
        { "an unresolved entry counts its stored seconds", { unresolved }, { 45, 45, 1 } },
        { "a negative duration counts as nothing", { entry("a", true, 30), negative }, { 30, 30, 2 } },
        { "sums hold at the largest value", { entry("a", true, max), entry("b", true, max), entry("c", false, 1) },
            { max, max, 3 } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(TimeSummary::from(testCase.entries, kNow), testCase.expected);
    }
    // A running entry's live time follows the instant asked about.
    EXPECT_EQ(TimeSummary::from({ running }, kNow.addSeconds(qint64(60))), TimeSummary(180, 0, 1));
    EXPECT_EQ(TimeSummary::from({ running }, kNow.addSeconds(qint64(-600))), TimeSummary(0, 0, 1));
}
