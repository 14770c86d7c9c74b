#include "StartTimerRequest.h"
#include "ModelTestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const OrganizationTimeSettings kSingapore("Asia/Singapore", 1);

StartTimerRequest request(StartTimerRequest::Fields fields = {})
{
    fields.projectID = "p1";
    return StartTimerRequest(std::move(fields));
}

QJsonObject object(const char* json)
{
    return parseJson(json).toObject();
}

} // namespace

TEST(StartTimerRequest, ConstructorHoldsANegativeDurationAsZero)
{
    EXPECT_EQ(request({ .durationSeconds = -5 }).durationSeconds, 0);
    EXPECT_EQ(request({ .durationSeconds = 30 }).durationSeconds, 30);
    EXPECT_EQ(request().durationSeconds, std::nullopt);
}

TEST(StartTimerRequest, WritesTheBodyOfTheStartCall)
{
    struct Case {
        const char* label;
        StartTimerRequest value;
        const char* json;
    };
    const Case cases[] {
        { "empty note as null, no continue flag", request(), R"({"projectId":"p1","note":null,"billable":false})" },
        { "a blank note is a note", request({ .note = " ", .isBillable = true }),
            R"({"projectId":"p1","note":" ","billable":true})" },
        { "a clamped duration is written", request({ .durationSeconds = -5 }),
            R"({"projectId":"p1","note":null,"billable":false,"durationSeconds":0})" },
        { "work date as the organisation's day",
            request({ .workDate = instantAt("2024-03-10T17:30:00Z"), .continueExisting = true }),
            R"({"projectId":"p1","note":null,"billable":false,"workDate":"2024-03-11","continueExisting":true})" },
        { "everything",
            request({ .taskID = "t1",
                .note = "Review",
                .isBillable = true,
                .startedAt = instantAt("2024-03-10T09:00:00.5Z"),
                .title = "Sprint",
                .durationSeconds = 900 }),
            R"({"projectId":"p1","taskId":"t1","note":"Review","billable":true,)"
            R"("startedAt":"2024-03-10T09:00:00.500Z","title":"Sprint","durationSeconds":900})" },
    };
    const auto encoder = JsonEncoder::timeTracker(kSingapore);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(encoder.encodeValue(c.value).toObject(), object(c.json));
    }
    // Without settings the server default's zone decides the day.
    EXPECT_EQ(JsonEncoder::timeTracker()
                  .encodeValue(request({ .workDate = instantAt("2024-03-10T15:59:59Z") }))
                  .toObject()["workDate"],
        "2024-03-10");
}

TEST(StartTimerRequest, ReadsWithDefaultsAndOnlyAPositiveDuration)
{
    struct Case {
        const char* json;
        std::optional<StartTimerRequest> expected;
    };
    const Case cases[] {
        { R"({"projectId":"p1"})", request({ .isBillable = true }) },
        { R"({"projectId":"p1","note":null,"billable":null,"continueExisting":null,"durationSeconds":null})",
            request({ .isBillable = true }) },
        { R"({"projectId":"p1","billable":false,"durationSeconds":0})", request() },
        { R"({"projectId":"p1","billable":false,"durationSeconds":-5})", request() },
        { R"({"projectId":"p1","billable":false,"durationSeconds":60.0,"continueExisting":true})",
            request({ .durationSeconds = 60, .continueExisting = true }) },
        { R"({"projectId":"p1","billable":false,"workDate":"2024-03-11","taskId":"t1","title":"x","unknown":1})",
            request({ .taskID = "t1", .workDate = instantAt("2024-03-10T16:00:00Z"), .title = "x" }) },
        { R"({"taskId":"t1"})", std::nullopt },
        { R"({"projectId":null})", std::nullopt },
        { R"({"projectId":"p1","billable":"yes"})", std::nullopt },
        { R"({"projectId":"p1","billable":1})", std::nullopt },
        { R"({"projectId":"p1","durationSeconds":1.5})", std::nullopt },
        { R"({"projectId":"p1","note":7})", std::nullopt },
        { R"({"projectId":"p1","workDate":"soon"})", std::nullopt },
        { R"({"projectId":"p1","continueExisting":"true"})", std::nullopt },
    };
    const auto decoder = JsonDecoder::timeTracker(kSingapore);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.expected)
            EXPECT_EQ(decoder.decode<StartTimerRequest>(c.json), *c.expected);
        else
            EXPECT_THROW(decoder.decode<StartTimerRequest>(c.json), DecodingError);
    }
}

TEST(StartTimerRequest, RoundTripsWithTheOrganisationsCoder)
{
    const OrganizationTimeSettings plusEight("Etc/GMT-8", 0);
    const StartTimerRequest full = request({ .taskID = "t1",
        .note = "n",
        .isBillable = true,
        .startedAt = instantAt("2024-03-10T09:00:00.123Z"),
        .workDate = instantAt("2024-03-09T16:00:00Z"),
        .title = "T",
        .durationSeconds = 1,
        .continueExisting = true });
    for (const StartTimerRequest& value : { full, request() }) {
        EXPECT_EQ(JsonDecoder::timeTracker(plusEight).decode<StartTimerRequest>(
                      JsonEncoder::timeTracker(plusEight).encode(value)),
            value);
        // A request written by the platform's coder (instants as numbers) still reads its work date.
        EXPECT_EQ(
            JsonDecoder::platformDefault().decode<StartTimerRequest>(JsonEncoder::platformDefault().encode(value)),
            value);
    }
}
