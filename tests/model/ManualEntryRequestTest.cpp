#include "ManualEntryRequest.h"
#include "ModelTestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const OrganizationTimeSettings kSingapore("Asia/Singapore", 1);

ManualEntryRequest request(ManualEntryRequest::Fields fields = {})
{
    fields.projectID = "p";
    return ManualEntryRequest(std::move(fields));
}

} // namespace

TEST(ManualEntryRequest, WritesTheDurationAlwaysAndNeverTheLegacyPair)
{
    EXPECT_EQ(request({ .durationSeconds = -30 }).durationSeconds, 0);
    const auto encoder = JsonEncoder::timeTracker(kSingapore);
    EXPECT_EQ(encoder.encodeValue(request()).toObject(),
        parseJson(R"({"projectId":"p","note":null,"billable":false,"durationSeconds":0})").toObject());
    const ManualEntryRequest full = request({ .taskID = "t",
        .note = "n",
        .isBillable = true,
        .durationSeconds = 5400,
        .workDate = instantAt("2024-03-10T16:00:00Z"),
        .title = "T" });
    EXPECT_EQ(encoder.encodeValue(full).toObject(),
        parseJson(R"({"projectId":"p","taskId":"t","note":"n","billable":true,"workDate":"2024-03-11",)"
                  R"("title":"T","durationSeconds":5400})")
            .toObject());
    EXPECT_EQ(JsonDecoder::timeTracker(kSingapore).decode<ManualEntryRequest>(encoder.encode(full)), full);
}

TEST(ManualEntryRequest, ReadsTheOlderFormWithAStartAndAnEnd)
{
    struct Case {
        const char* label;
        const char* members;
        qint64 durationSeconds;
        std::optional<Instant> workDate;
    };
    const Instant tenthOfMarch = instantAt("2024-03-09T16:00:00Z");
    const Case cases[] {
        { "start and end", R"("startedAt":"2024-03-10T09:00:00Z","endedAt":"2024-03-10T10:30:30.600Z")", 5430,
            tenthOfMarch },
        { "end before start", R"("startedAt":"2024-03-10T09:00:00Z","endedAt":"2024-03-10T08:00:00Z")", 0,
            tenthOfMarch },
        { "a duration wins",
            R"("startedAt":"2024-03-10T09:00:00Z","endedAt":"2024-03-10T10:30:00Z","durationSeconds":60)", 60,
            tenthOfMarch },
        { "only the end: its day", R"("endedAt":"2024-03-10T20:00:00Z")", 0, instantAt("2024-03-10T16:00:00Z") },
        { "a stated work date wins", R"("startedAt":"2024-03-10T09:00:00Z","workDate":"2024-03-01")", 0,
            instantAt("2024-02-29T16:00:00Z") },
        { "negative duration", R"("durationSeconds":-7)", 0, std::nullopt },
        { "nothing", R"("note":null)", 0, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto read = JsonDecoder::timeTracker(kSingapore)
                              .decode<ManualEntryRequest>(QByteArray(R"({"projectId":"p",)") + c.members + "}");
        EXPECT_EQ(read.durationSeconds, c.durationSeconds);
        EXPECT_EQ(read.workDate, c.workDate);
        EXPECT_TRUE(read.isBillable);
        EXPECT_EQ(read.note, QString());
    }
    // The day of the legacy start is taken in the reading coder's zone.
    const auto utc = JsonDecoder::timeTracker({ "UTC", 1 })
                         .decode<ManualEntryRequest>(R"({"projectId":"p","startedAt":"2024-03-10T20:00:00Z"})");
    EXPECT_EQ(utc.workDate, instantAt("2024-03-10T00:00:00Z"));

    for (const char* json : { R"({"note":"n"})", R"({"projectId":"p","startedAt":"later"})",
             R"({"projectId":"p","endedAt":5,"startedAt":true})", R"({"projectId":"p","durationSeconds":"60"})" }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(JsonDecoder::timeTracker().decode<ManualEntryRequest>(json), DecodingError);
    }
}

TEST(ManualEntryRequest, ResolvedWorkDateFallsBackToTodayInTheGivenCalendar)
{
    const Instant now = instantAt("2024-03-10T17:30:00Z");
    EXPECT_EQ(request().resolvedWorkDate(now), instantAt("2024-03-10T16:00:00Z"));
    EXPECT_EQ(request().resolvedWorkDate(now, { "UTC", 1 }), instantAt("2024-03-10T00:00:00Z"));
    const Instant chosen = instantAt("2024-01-01T00:00:00Z");
    EXPECT_EQ(request({ .workDate = chosen }).resolvedWorkDate(now, { "UTC", 1 }), chosen);
}
