#include "ServerTimer.h"
#include "ServerRecordTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const Instant kMarch5 = instantAt("2024-03-04T16:00:00Z"); // midnight at UTC+8
const Instant kOne = instantAt("2024-03-05T01:00:00Z");
const Instant kTwo = instantAt("2024-03-05T02:00:00Z");

const QJsonObject kMinimal
    = jsonObject(R"({"id": "t1", "projectId": "p1", "startedAt": "2024-03-05T01:00:00Z", "workDate": "2024-03-05"})");

} // namespace

TEST(ServerTimer, ReadsEveryMember)
{
    const ServerTimer timer = decodeServer<ServerTimer>(R"({
        "offlineVersion": "v3", "id": "t1", "entryId": "e1", "projectId": "p1", "taskId": "k1", "status": "stopped",
        "title": "Title", "note": "Note", "billable": false, "startedAt": "2024-03-05T09:00:00",
        "stoppedAt": "2024-03-05T02:00:00Z", "totalDurationSeconds": 3600, "workDate": "2024-03-05",
        "project": {"id": "p1", "name": "Website"}, "client": {"id": "c1", "name": "Acme"},
        "task": {"id": "k1", "name": "Design"},
        "segments": [{"id": "s1", "sequence": 1, "startedAt": "2024-03-05T01:00:00Z", "endedAt": "2024-03-05T02:00:00Z"}],
        "workItem": {"provider": "clickup", "id": "abc", "url": "https://app.clickup.example/t/abc", "title": "Fix"}})");
    EXPECT_EQ(timer,
        (ServerTimer { .offlineVersion = "v3",
            .id = "t1",
            .entryID = "e1",
            .projectID = "p1",
            .taskID = "k1",
            .status = "stopped",
            .title = "Title",
            .note = "Note",
            .billable = false,
            .startedAt = kOne,
            .stoppedAt = kTwo,
            .totalDurationSeconds = 3600,
            .workDate = kMarch5,
            .project = ServerReference { "p1", "Website" },
            .client = ServerReference { "c1", "Acme" },
            .task = ServerReference { "k1", "Design" },
            .segments = { ServerSegment { "s1", 1, kOne, kTwo, std::nullopt } },
            .workItem
            = WorkItem { WorkItem::Provider::clickup, "abc", QUrl("https://app.clickup.example/t/abc"), "Fix" } }));
}

TEST(ServerTimer, MinimalTimerTakesTheDefaults)
{
    EXPECT_EQ(decodeServer<ServerTimer>(kMinimal),
        (ServerTimer { .id = "t1",
            .projectID = "p1",
            .status = "running",
            .billable = true,
            .startedAt = kOne,
            .totalDurationSeconds = 0,
            .workDate = kMarch5 }));
}

TEST(ServerTimer, FallsBackToTheSnakeCaseSpellings)
{
    const ServerTimer timer = decodeServer<ServerTimer>(withMembers(kMinimal,
        { { "entry_id", "e1" }, { "projectId", QJsonValue::Null }, { "project_id", "p2" }, { "task_id", "k1" },
            { "stopped_at", "2024-03-05T02:00:00Z" }, { "total_duration_seconds", 90 },
            { "workDate", QJsonValue::Undefined }, { "work_date", "2024-03-05" }, { "billable", QJsonValue::Null },
            { "isBillable", false } }));
    EXPECT_EQ(timer.entryID, "e1");
    EXPECT_EQ(timer.projectID, "p2");
    EXPECT_EQ(timer.taskID, "k1");
    EXPECT_EQ(timer.stoppedAt, kTwo);
    EXPECT_EQ(timer.totalDurationSeconds, 90);
    EXPECT_EQ(timer.workDate, kMarch5);
    EXPECT_FALSE(timer.billable);
}

TEST(ServerTimer, RefusesWhatItCannotRead)
{
    struct Case {
        const char* label;
        JsonMembers changes;
    };
    const std::vector<Case> cases = {
        { "no id", { { "id", QJsonValue::Null } } },
        { "no project id", { { "projectId", QJsonValue::Undefined } } },
        { "no start", { { "startedAt", QJsonValue::Undefined } } },
        { "start only in snake case",
            { { "startedAt", QJsonValue::Undefined }, { "started_at", "2024-03-05T01:00:00Z" } } },
        { "unreadable start", { { "startedAt", "soon" } } },
        { "unreadable stop", { { "stoppedAt", "later" } } },
        { "no work date", { { "workDate", QJsonValue::Null } } },
        { "status as number", { { "status", 1 } } },
        { "offline version as number", { { "offlineVersion", 3 } } },
        { "fractional total", { { "totalDurationSeconds", 0.5 } } },
        { "reference without id", { { "project", jsonObject(R"({"name": "Website"})") } } },
        { "segments as object", { { "segments", QJsonObject() } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(decodeServer<ServerTimer>(withMembers(kMinimal, c.changes)), DecodingError);
    }
    // A work item that does not read is dropped instead.
    EXPECT_EQ(
        decodeServer<ServerTimer>(withMembers(kMinimal, { { "workItem", jsonObject(R"({"provider": "jira"})") } }))
            .workItem,
        std::nullopt);
}
