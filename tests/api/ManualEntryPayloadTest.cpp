#include "ManualEntryPayload.h"
#include "ManualEntryRequest.h"
#include "ServerRecordTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const OrganizationTimeSettings kSingapore(QStringLiteral("Asia/Singapore"), 1);
const Instant kNow = instantAt("2024-03-05T23:30:00Z"); // 07:30 on 6 March in Singapore

QByteArray bytes(
    const ManualEntryRequest& request, const OrganizationTimeSettings& settings = kSingapore, Instant now = kNow)
{
    return JsonEncoder::timeTracker(settings).encode(ManualEntryPayload(request, settings, now));
}

} // namespace

TEST(ManualEntryPayload, WritesOnlyTheMembersItHas)
{
    EXPECT_EQ(bytes(ManualEntryRequest({ .projectID = "p1", .isBillable = true, .durationSeconds = 1800 })),
        R"({"billable":true,"durationSeconds":1800,"projectId":"p1","workDate":"2024-03-06"})");
    EXPECT_EQ(bytes(ManualEntryRequest({ .projectID = "p1",
                  .taskID = "",
                  .note = "  ",
                  .durationSeconds = 60,
                  .workDate = instantAt("2024-03-03T16:00:00Z"),
                  .title = "Review" })),
        R"({"billable":false,"durationSeconds":60,"note":"  ","projectId":"p1","taskId":"",)"
        R"("title":"Review","workDate":"2024-03-04"})");
}

TEST(ManualEntryPayload, WritesTheWorkDayInTheOrganisationsZone)
{
    struct Case {
        const char* label;
        std::optional<Instant> workDate;
        const char* zone;
        const char* expected;
    };
    // Midnight of 5 March in Berlin is 23:00 on 4 March UTC.
    const Instant berlinMidnight = instantAt("2024-03-04T23:00:00Z");
    const std::vector<Case> cases = {
        { "today, the next day in UTC terms", std::nullopt, "Asia/Singapore", "2024-03-06" },
        { "today in an organisation behind UTC", std::nullopt, "America/Los_Angeles", "2024-03-05" },
        { "a user's midnight, later in Singapore", berlinMidnight, "Asia/Singapore", "2024-03-05" },
        { "a user's midnight, earlier in Los Angeles", berlinMidnight, "America/Los_Angeles", "2024-03-04" },
        { "an unknown zone is Singapore's", berlinMidnight, "Mars/Olympus_Mons", "2024-03-05" },
        { "an unknown zone is Singapore's, today too", std::nullopt, "Mars/Olympus_Mons", "2024-03-06" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const OrganizationTimeSettings settings(QString::fromLatin1(c.zone), 1);
        const ManualEntryPayload payload(
            ManualEntryRequest({ .projectID = "p1", .workDate = c.workDate }), settings, kNow);
        EXPECT_EQ(payload.workDate, c.expected);
    }
}
