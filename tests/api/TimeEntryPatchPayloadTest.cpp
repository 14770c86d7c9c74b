#include "TimeEntryPatchPayload.h"
#include "ServerRecordTestSupport.h"
#include "TimeEntryPatchRequest.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(TimeEntryPatchPayload, WritesTheEditWithTheWorkDayInTheOrganisationsZone)
{
    struct Case {
        const char* label;
        TimeEntryPatchRequest request;
        const char* zone;
        const char* expected;
    };
    // Midnight of 5 March in Berlin is 23:00 on 4 March UTC.
    const Instant berlinMidnight = instantAt("2024-03-04T23:00:00Z");
    const std::vector<Case> cases = {
        { "empty note, no duration",
            TimeEntryPatchRequest({ .projectID = "p1", .isBillable = true, .workDate = berlinMidnight }),
            "Asia/Singapore", R"({"billable":true,"note":"","projectId":"p1","workDate":"2024-03-05"})" },
        { "every member",
            TimeEntryPatchRequest({ .projectID = "p1",
                .taskID = "k1",
                .note = "Calls",
                .durationSeconds = 0,
                .workDate = berlinMidnight }),
            "America/Los_Angeles",
            R"({"billable":false,"durationSeconds":0,"note":"Calls","projectId":"p1","taskId":"k1","workDate":"2024-03-04"})" },
        { "unknown zone",
            TimeEntryPatchRequest({ .projectID = "p1", .durationSeconds = 90, .workDate = berlinMidnight }),
            "Mars/Olympus_Mons",
            R"({"billable":false,"durationSeconds":90,"note":"","projectId":"p1","workDate":"2024-03-05"})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const OrganizationTimeSettings settings(QString::fromLatin1(c.zone), 1);
        EXPECT_EQ(JsonEncoder::timeTracker(settings).encode(TimeEntryPatchPayload(c.request, settings)), c.expected);
    }
}
