#include "ServerTimer.h"
#include "ServerRecordTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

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

namespace {

const Instant kStart = instantAt("2024-03-05T01:00:00Z");

ServerTimer runningTimer(qint64 totalDurationSeconds, std::vector<ServerSegment> segments)
{
    return ServerTimer { .id = "t1",
        .projectID = "p1",
        .status = "running",
        .startedAt = kStart,
        .totalDurationSeconds = totalDurationSeconds,
        .workDate = kMarch5,
        .segments = std::move(segments) };
}

// Segment ids with their durations ("-" for none), to compare lists at a glance.
std::vector<std::string> describe(const std::vector<TimeEntrySegment>& segments)
{
    std::vector<std::string> result;
    for (const TimeEntrySegment& segment : segments) {
        result.push_back(segment.id.toStdString() + ":"
            + (segment.durationSeconds ? std::to_string(*segment.durationSeconds) : "-"));
    }
    return result;
}

} // namespace

TEST(ServerTimerConversion, PutsTheTimeCountedBeforeTheSegmentsFirst)
{
    const Instant closedStart = kStart.addSeconds(qint64(4000));
    const ServerSegment closed { "s1", 1, closedStart, closedStart.addSeconds(qint64(1200)), std::nullopt };
    const ServerSegment open { "s2", 2, closedStart.addSeconds(qint64(1500)), std::nullopt, std::nullopt };
    struct Case {
        const char* label;
        ServerTimer timer;
        std::optional<ServerSegment> including;
        std::vector<std::string> expected;
    };
    ServerTimer stopped = runningTimer(3600, { closed });
    stopped.status = "stopped";
    ServerTimer capitalised = runningTimer(3600, { closed });
    capitalised.status = "Stopped";
    const std::vector<Case> cases = {
        { "remainder of 2400", runningTimer(3600, { closed, open }), std::nullopt,
            { "t1-completed:2400", "s1:-", "s2:-" } },
        { "nothing left over", runningTimer(1200, { closed, open }), std::nullopt, { "s1:-", "s2:-" } },
        { "less than the segments", runningTimer(1000, { closed }), std::nullopt, { "s1:-" } },
        { "recorded durations count", runningTimer(100, { ServerSegment { "s1", 1, kStart, kStart, 60 } }),
            std::nullopt, { "t1-completed:40", "s1:60" } },
        { "no segments", runningTimer(90, {}), std::nullopt, { "t1-completed:90" } },
        { "an included segment is added and counted", runningTimer(3600, { open }), closed,
            { "t1-completed:2400", "s2:-", "s1:-" } },
        { "an included segment with a known id is dropped", runningTimer(3600, { closed }),
            ServerSegment { "s1", 9, kStart, kStart.addSeconds(qint64(3000)), std::nullopt },
            { "t1-completed:2400", "s1:-" } },
        { "stopped", stopped, open, { "s1:-", "s2:-" } },
        { "a status in other letters is not stopped", capitalised, std::nullopt, { "t1-completed:2400", "s1:-" } },
        { "absurd total", runningTimer(std::numeric_limits<qint64>::max(), {}), std::nullopt,
            { "t1-completed:" + std::to_string(std::numeric_limits<qint64>::max()) } },
        { "absurd negative total", runningTimer(std::numeric_limits<qint64>::min(), { closed }), std::nullopt,
            { "s1:-" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TimeEntry entry = c.timer.domainEntry(c.including);
        EXPECT_EQ(describe(entry.segments), c.expected);
    }

    const TimeEntry entry = runningTimer(3600, { closed, open }).domainEntry();
    EXPECT_EQ(entry.segments.front(),
        TimeEntrySegment("t1-completed", kStart, kStart.addSeconds(qint64(2400)), qint64(2400)));
    EXPECT_EQ(
        runningTimer(std::numeric_limits<qint64>::max(), {}).domainEntry().segments.front().endedAt, Instant::latest());
}

TEST(ServerTimerConversion, BuildsTheEntry)
{
    struct Case {
        const char* label;
        ServerTimer timer;
        TimeEntry expected;
    };
    const Instant end = kStart.addSeconds(qint64(600));
    const WorkItem item { WorkItem::Provider::other, "L-1", QUrl("https://linear.example/L-1"), std::nullopt };
    const std::vector<Case> cases = {
        { "a running timer without entry id",
            ServerTimer { .id = "t1",
                .projectID = "p1",
                .status = "running",
                .title = "Title",
                .startedAt = kStart,
                .stoppedAt = end,
                .totalDurationSeconds = -5,
                .workDate = kMarch5 },
            TimeEntry({ .id = "t1",
                .timerID = "t1",
                .projectID = "p1",
                .projectName = "Project",
                .clientName = "Client",
                .taskName = "General work",
                .note = "Title",
                .isBillable = true,
                .startedAt = kStart,
                .durationSeconds = 0,
                .workDate = kMarch5 }) },
        { "a stopped timer of an entry",
            ServerTimer { .offlineVersion = "v2",
                .id = "t1",
                .entryID = "e1",
                .projectID = "p1",
                .status = "stopped",
                .note = "Note",
                .billable = false,
                .startedAt = kStart,
                .stoppedAt = end,
                .totalDurationSeconds = 600,
                .workDate = kMarch5,
                .project = ServerReference { "p1", "Website" },
                .client = ServerReference { "c1", "Acme" },
                .task = ServerReference { "k1", "Design" },
                .workItem = item },
            TimeEntry({ .id = "e1",
                .timerID = "t1",
                .projectID = "p1",
                .projectName = "Website",
                .clientName = "Acme",
                .taskID = "k1",
                .taskName = "Design",
                .note = "Note",
                .startedAt = kStart,
                .endedAt = end,
                .durationSeconds = 600,
                .workDate = kMarch5,
                .workItem = item,
                .offlineVersion = "v2" }) },
        { "a stopped timer without stop time",
            ServerTimer { .id = "t1",
                .projectID = "p1",
                .taskID = "k1",
                .status = "stopped",
                .startedAt = kStart,
                .totalDurationSeconds = 600,
                .workDate = kMarch5 },
            TimeEntry({ .id = "t1",
                .timerID = "t1",
                .projectID = "p1",
                .projectName = "Project",
                .clientName = "Client",
                .taskID = "k1",
                .taskName = "Task",
                .isBillable = true,
                .startedAt = kStart,
                .durationSeconds = 600,
                .workDate = kMarch5 }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.timer.domainEntry(), c.expected);
    }
}
