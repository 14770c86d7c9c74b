#include "TimeEntrySegment.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallyfern;

TEST(TimeEntrySegment, KeepsOnlyAPositiveDurationWhenBuilt)
{
    const Instant start = instantAt("2024-03-05T09:00:00Z");
    const std::pair<std::optional<qint64>, std::optional<qint64>> cases[] { { std::nullopt, std::nullopt },
        { 0, std::nullopt }, { -5, std::nullopt }, { 30, 30 } };
    for (const auto& [given, kept] : cases) {
        SCOPED_TRACE(given.value_or(-1000));
        EXPECT_EQ(TimeEntrySegment("s1", start, start, given).durationSeconds, kept);
    }
}

TEST(TimeEntrySegment, ElapsedSeconds)
{
    const Instant now = instantAt("2024-03-05T10:00:00Z");
    struct Case {
        const char* label;
        TimeEntrySegment segment;
        qint64 expected;
    };
    TimeEntrySegment negativeDuration("s", now, now);
    negativeDuration.durationSeconds = -7;
    const Case cases[] {
        { "open, rounded down", TimeEntrySegment("s", instantAt("2024-03-05T09:58:29.3Z")), 90 },
        { "open, started after now", TimeEntrySegment("s", instantAt("2024-03-05T10:00:00.5Z")), 0 },
        { "open, half a second before now", TimeEntrySegment("s", instantAt("2024-03-05T09:59:59.5Z")), 0 },
        { "ended: the duration wins over the instants",
            TimeEntrySegment("s", instantAt("2024-03-05T09:00:00Z"), instantAt("2024-03-05T09:05:00Z"), 120), 120 },
        { "ended without duration",
            TimeEntrySegment("s", instantAt("2024-03-05T09:00:00Z"), instantAt("2024-03-05T09:00:10.9Z")), 10 },
        { "ended before it started",
            TimeEntrySegment("s", instantAt("2024-03-05T09:05:00Z"), instantAt("2024-03-05T09:00:00Z")), 0 },
        { "ended with a negative duration", negativeDuration, 0 },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(testCase.segment.elapsed(now), testCase.expected);
    }

    // Instants too far apart for 64 bits hold at the largest count instead of wrapping.
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    const TimeEntrySegment distant("s", Instant::fromUnix(-largest / 2 - 10));
    EXPECT_EQ(distant.elapsed(Instant::fromUnix(largest / 2 + 10)), largest);
}

TEST(TimeEntrySegment, JsonKeepsTheDurationAsItArrives)
{
    const auto decoder = JsonDecoder::timeTracker();
    const auto segment = decoder.decode<TimeEntrySegment>(
        R"({"id": "s1", "startedAt": "2024-03-05T09:00:00Z", "endedAt": "2024-03-05T09:10:00Z", "durationSeconds": 0})");
    EXPECT_EQ(segment.durationSeconds, 0);
    EXPECT_EQ(segment.elapsed(instantAt("2024-03-05T12:00:00Z")), 0);
    EXPECT_EQ(decoder.decode<TimeEntrySegment>(JsonEncoder::timeTracker().encode(segment)), segment);

    const auto open = decoder.decode<TimeEntrySegment>(
        R"({"id": "s2", "startedAt": "2024-03-05T09:00:00Z", "endedAt": null, "durationSeconds": null})");
    EXPECT_EQ(open, TimeEntrySegment("s2", instantAt("2024-03-05T09:00:00Z")));
    EXPECT_EQ(JsonEncoder::timeTracker().encodeValue(open).toObject(),
        (QJsonObject { { "id", "s2" }, { "startedAt", "2024-03-05T09:00:00.000Z" } }));
}

TEST(TimeEntrySegment, RefusesBrokenRecords)
{
    const char* cases[] {
        R"({"startedAt": "2024-03-05T09:00:00Z"})",
        R"({"id": "s1"})",
        R"({"id": "s1", "startedAt": "later"})",
        R"({"id": "s1", "startedAt": "2024-03-05T09:00:00Z", "endedAt": true})",
        R"({"id": "s1", "startedAt": "2024-03-05T09:00:00Z", "durationSeconds": 1.5})",
        R"({"id": "s1", "startedAt": "2024-03-05T09:00:00Z", "durationSeconds": "60"})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_THROW(JsonDecoder::timeTracker().decode<TimeEntrySegment>(json), DecodingError);
    }
}
