#include "TimeEntryPatchRequest.h"
#include "ModelTestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const OrganizationTimeSettings kPlusEight("Etc/GMT-8", 1);
const Instant kDay = instantAt("2024-03-10T16:00:00Z"); // 11 March at +8

TimeEntryPatchRequest patch(std::optional<qint64> durationSeconds, QString note = {})
{
    return TimeEntryPatchRequest({ .projectID = "p",
        .taskID = "t",
        .note = std::move(note),
        .durationSeconds = durationSeconds,
        .workDate = kDay });
}

} // namespace

TEST(TimeEntryPatchRequest, WritesTheWorkDateAlwaysAndADurationWhenPresent)
{
    EXPECT_EQ(patch(-3).durationSeconds, 0);
    const auto encoder = JsonEncoder::timeTracker(kPlusEight);
    EXPECT_EQ(encoder.encodeValue(patch(0)).toObject(),
        parseJson(R"({"projectId":"p","taskId":"t","note":null,"billable":false,"durationSeconds":0,)"
                  R"("workDate":"2024-03-11"})")
            .toObject());
    const QJsonObject bare = encoder.encodeValue(patch(std::nullopt, "x")).toObject();
    EXPECT_FALSE(bare.contains("durationSeconds"));
    EXPECT_EQ(bare["note"], "x");
    for (const auto& value : { patch(0), patch(std::nullopt, "x"), patch(7200) })
        EXPECT_EQ(JsonDecoder::timeTracker(kPlusEight).decode<TimeEntryPatchRequest>(encoder.encode(value)), value);
}

TEST(TimeEntryPatchRequest, ReadsAClampedDurationAndRequiresTheWorkDate)
{
    const auto decoder = JsonDecoder::timeTracker(kPlusEight);
    const auto read
        = decoder.decode<TimeEntryPatchRequest>(R"({"projectId":"p","durationSeconds":-3,"workDate":"2024-03-11"})");
    EXPECT_EQ(read.durationSeconds, 0);
    EXPECT_EQ(read.workDate, kDay);
    EXPECT_TRUE(read.isBillable);
    EXPECT_EQ(read.taskID, std::nullopt);
    EXPECT_EQ(
        decoder.decode<TimeEntryPatchRequest>(R"({"projectId":"p","durationSeconds":null,"workDate":"2024-03-11"})")
            .durationSeconds,
        std::nullopt);
    for (const char* json : { R"({"projectId":"p"})", R"({"projectId":"p","workDate":null})",
             R"({"workDate":"2024-03-11"})", R"({"projectId":"p","workDate":"2024-13-45x"})",
             R"({"projectId":"p","workDate":"2024-03-11","taskId":1})" }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decoder.decode<TimeEntryPatchRequest>(json), DecodingError);
    }
}
