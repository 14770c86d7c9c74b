#include "ServerEntry.h"
#include "ServerRecordTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallyfern;

namespace {

const Instant kMarch5 = instantAt("2024-03-04T16:00:00Z"); // midnight at UTC+8
const Instant kOne = instantAt("2024-03-05T01:00:00Z");
const Instant kTwo = instantAt("2024-03-05T02:00:00Z");

const QJsonObject kMinimal = jsonObject(R"({"id": "e1", "projectId": "p1", "workDate": "2024-03-05"})");

} // namespace

TEST(ServerEntry, ReadsEveryMember)
{
    const ServerEntry entry = decodeServer<ServerEntry>(R"({
        "id": "e1", "timerId": "t1", "projectId": "p1", "taskId": "k1", "workDate": "2024-03-05",
        "startedAt": "2024-03-05T01:00:00Z", "endedAt": "2024-03-05T10:00:00", "durationSeconds": 3600,
        "title": "Title", "note": "Note", "billable": false,
        "project": {"id": "p1", "name": "Website"}, "client": {"id": "c1", "name": "Acme"},
        "task": {"id": "k1", "name": "Design"},
        "segments": [{"id": "s1", "startedAt": "2024-03-05T01:00:00Z"}],
        "sourceStartedAt": "2024-03-05T09:00:00", "sourceEndedAt": "2024-03-05T02:00:00Z",
        "workItem": {"provider": "jira", "id": "KEY-1", "url": "https://jira.example/browse/KEY-1"}})");
    EXPECT_EQ(entry,
        (ServerEntry { .id = "e1",
            .timerID = "t1",
            .projectID = "p1",
            .taskID = "k1",
            .workDate = kMarch5,
            .startedAt = kOne,
            .endedAt = kTwo,
            .durationSeconds = 3600,
            .title = "Title",
            .note = "Note",
            .billable = false,
            .project = ServerReference { "p1", "Website" },
            .client = ServerReference { "c1", "Acme" },
            .task = ServerReference { "k1", "Design" },
            .segments = { ServerSegment { "s1", 0, kOne, std::nullopt, std::nullopt } },
            .sourceStartedAt = "2024-03-05T09:00:00",
            .sourceEndedAt = "2024-03-05T02:00:00Z",
            .hasUnresolvedSourceTimestamps = false,
            .workItem = WorkItem {
                WorkItem::Provider::jira, "KEY-1", QUrl("https://jira.example/browse/KEY-1"), std::nullopt } }));
}

TEST(ServerEntry, MinimalEntryTakesTheDefaults)
{
    const ServerEntry entry = decodeServer<ServerEntry>(kMinimal);
    EXPECT_EQ(entry, (ServerEntry { .id = "e1", .projectID = "p1", .workDate = kMarch5 }));
    EXPECT_TRUE(entry.billable);
    EXPECT_FALSE(entry.startedAt);
}

TEST(ServerEntry, FallsBackToTheSnakeCaseSpellings)
{
    const ServerEntry entry = decodeServer<ServerEntry>(R"({
        "id": "e1", "timerId": null, "timer_id": "t1", "projectId": null, "project_id": "p1", "task_id": "k1",
        "work_date": "2024-03-05", "started_at": "2024-03-05T01:00:00Z", "ended_at": "2024-03-05T02:00:00Z",
        "duration_seconds": 3600, "source_started_at": "2024-03-05T01:00:00Z",
        "source_ended_at": "2024-03-05T02:00:00Z", "billable": null, "isBillable": false})");
    EXPECT_EQ(entry.timerID, "t1");
    EXPECT_EQ(entry.projectID, "p1");
    EXPECT_EQ(entry.taskID, "k1");
    EXPECT_EQ(entry.workDate, kMarch5);
    EXPECT_EQ(entry.startedAt, kOne);
    EXPECT_EQ(entry.endedAt, kTwo);
    EXPECT_EQ(entry.durationSeconds, 3600);
    EXPECT_EQ(entry.sourceStartedAt, "2024-03-05T01:00:00Z");
    EXPECT_EQ(entry.sourceEndedAt, "2024-03-05T02:00:00Z");
    EXPECT_FALSE(entry.billable);

    // The camelCase member wins when both are there.
    const ServerEntry both = decodeServer<ServerEntry>(
        withMembers(kMinimal, { { "project_id", "p2" }, { "durationSeconds", 5 }, { "duration_seconds", 6 } }));
    EXPECT_EQ(both.projectID, "p1");
    EXPECT_EQ(both.durationSeconds, 5);
}

TEST(ServerEntry, TakesItsTimesFromThreeSourcesAndMarksUnreadableSourceTimes)
{
    struct Case {
        const char* label;
        QJsonObject changes;
        std::optional<Instant> startedAt;
        std::optional<Instant> endedAt;
        bool unresolved;
    };
    const auto members = [](const char* json) { return jsonObject(json); };
    const std::vector<Case> cases = {
        { "no time at all", members("{}"), std::nullopt, std::nullopt, false },
        { "unreadable start, readable source",
            members(R"({"startedAt": "soon", "sourceStartedAt": "2024-03-05T09:00:00"})"), kOne, std::nullopt, false },
        { "start of the wrong type is passed over",
            members(R"({"startedAt": {"at": 1}, "started_at": "2024-03-05T01:00:00Z"})"), kOne, std::nullopt, false },
        { "start wins over source",
            members(R"({"startedAt": "2024-03-05T02:00:00Z", "sourceStartedAt": "2024-03-05T09:00:00"})"), kTwo,
            std::nullopt, false },
        { "unreadable source start", members(R"({"startedAt": "2024-03-05T01:00:00Z", "sourceStartedAt": "9 am"})"),
            kOne, std::nullopt, true },
        { "empty source end", members(R"({"sourceEndedAt": ""})"), std::nullopt, std::nullopt, true },
        { "blank source end", members(R"({"endedAt": "2024-03-05T02:00:00Z", "sourceEndedAt": " \n "})"), std::nullopt,
            kTwo, true },
        { "null source times", members(R"({"sourceStartedAt": null, "source_ended_at": null})"), std::nullopt,
            std::nullopt, false },
        { "end from source, snake case",
            members(R"({"endedAt": false, "ended_at": "x", "source_ended_at": " 2024-03-05T10:00:00 "})"), std::nullopt,
            kTwo, false },
        { "end as seconds since 1970", members(R"({"endedAt": 1709604000})"), std::nullopt, kTwo, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QJsonObject json = kMinimal;
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
            json.insert(it.key(), it.value());
        const ServerEntry entry = decodeServer<ServerEntry>(json);
        EXPECT_EQ(entry.startedAt, c.startedAt);
        EXPECT_EQ(entry.endedAt, c.endedAt);
        EXPECT_EQ(entry.hasUnresolvedSourceTimestamps, c.unresolved);
    }
}

TEST(ServerEntry, ChoosesItsSegments)
{
    struct Case {
        const char* json;
        std::vector<const char*> ids;
    };
    const std::vector<Case> cases = {
        { R"({"timing": {"segments": []}, "segments": [{"id": "s", "startedAt": 0}]})", {} },
        { R"({"timing": {"segments": [{"id": "t", "startedAt": 0}]}, "timerSegments": [{"id": "ts", "startedAt": 0}]})",
            { "t" } },
        // The list under "segments" is not even looked at: its bad element does no harm.
        { R"({"timing": {}, "timerSegments": [{"id": "ts", "startedAt": 0}], "segments": [{"id": 1}]})", { "ts" } },
        { R"({"timing": null, "timerSegments": null, "segments": [{"id": "s", "startedAt": 0}]})", { "s" } },
        { R"({"timing": {"segments": null, "other": 1}})", {} },
        { R"({})", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        QJsonObject json = kMinimal;
        const QJsonObject changes = jsonObject(c.json);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            json.insert(it.key(), it.value());
        std::vector<QString> ids;
        for (const ServerSegment& segment : decodeServer<ServerEntry>(json).segments)
            ids.push_back(segment.id);
        EXPECT_EQ(ids, std::vector<QString>(c.ids.begin(), c.ids.end()));
    }
}

TEST(ServerEntry, DropsAWorkItemThatDoesNotRead)
{
    const auto workItem = [](const char* json) {
        return decodeServer<ServerEntry>(withMembers(kMinimal, { { "workItem", jsonObject(json) } })).workItem;
    };
    EXPECT_EQ(workItem(R"({"provider": "jira", "id": "KEY-1"})"), std::nullopt);
    EXPECT_EQ(workItem(R"({"provider": "linear", "id": "L-1", "url": "https://linear.example/L-1"})"),
        (WorkItem { WorkItem::Provider::other, "L-1", QUrl("https://linear.example/L-1"), std::nullopt }));
    EXPECT_EQ(decodeServer<ServerEntry>(withMembers(kMinimal, { { "workItem", "KEY-1" } })).workItem, std::nullopt);
}

TEST(ServerEntry, RefusesMissingOrMistypedMembers)
{
    struct Case {
        const char* label;
        JsonMembers changes;
    };
    const std::vector<Case> cases = {
        { "no id", { { "id", QJsonValue::Undefined } } },
        { "numeric id", { { "id", 12 } } },
        { "no project id", { { "projectId", QJsonValue::Null } } },
        { "numeric project id", { { "projectId", 12 }, { "project_id", "p1" } } },
        { "no work date", { { "workDate", QJsonValue::Undefined } } },
        { "unreadable work date", { { "workDate", "Tuesday" } } },
        { "unreadable snake-case work date", { { "workDate", QJsonValue::Null }, { "work_date", true } } },
        { "fractional duration", { { "durationSeconds", 1.5 } } },
        { "duration as text", { { "durationSeconds", "60" } } },
        { "billable as text", { { "billable", "true" } } },
        { "title as number", { { "title", 1 } } },
        { "project id as number", { { "project", jsonObject(R"({"id": 1, "name": "Website"})") } } },
        { "task without name", { { "task", jsonObject(R"({"id": "k1"})") } } },
        { "client as text", { { "client", "Acme" } } },
        { "timing as list", { { "timing", QJsonArray() } } },
        { "timing segments as object", { { "timing", jsonObject(R"({"segments": {}})") } } },
        { "timer segments as text", { { "timerSegments", "none" } } },
        { "segments as object", { { "segments", QJsonObject() } } },
        { "segment without start", { { "segments", QJsonArray { jsonObject(R"({"id": "s1"})") } } } },
        { "source start as number", { { "sourceStartedAt", 1709600400 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(decodeServer<ServerEntry>(withMembers(kMinimal, c.changes)), DecodingError);
    }
    EXPECT_THROW(decodeServer<ServerEntry>("[]"), DecodingError);
}

TEST(ServerEntryConversion, FillsNamesNoteAndTimesWithTheirDefaults)
{
    struct Case {
        const char* label;
        ServerEntry entry;
        TimeEntry expected;
    };
    const Instant day = kMarch5;
    const ServerReference design { "k9", "Design" };
    const std::vector<Case> cases = {
        { "no task, no names, no note, no times",
            ServerEntry { .id = "e1", .projectID = "p1", .workDate = day, .durationSeconds = 1800 },
            TimeEntry({ .id = "e1",
                .projectID = "p1",
                .projectName = "Project",
                .clientName = "Client",
                .taskName = "General work",
                .isBillable = true,
                .startedAt = day,
                .endedAt = day.addSeconds(qint64(1800)),
                .durationSeconds = 1800,
                .workDate = day }) },
        { "a timer's entry without times runs",
            ServerEntry { .id = "e1", .timerID = "t1", .projectID = "p1", .workDate = day, .durationSeconds = 1800 },
            TimeEntry({ .id = "e1",
                .timerID = "t1",
                .projectID = "p1",
                .projectName = "Project",
                .clientName = "Client",
                .taskName = "General work",
                .isBillable = true,
                .startedAt = day,
                .durationSeconds = 1800,
                .workDate = day }) },
        { "an unnamed task, the title as note, the start before the end",
            ServerEntry { .id = "e1",
                .projectID = "p1",
                .taskID = "k1",
                .workDate = day,
                .endedAt = kTwo,
                .durationSeconds = 600,
                .title = "Title",
                .billable = false },
            TimeEntry({ .id = "e1",
                .projectID = "p1",
                .projectName = "Project",
                .clientName = "Client",
                .taskID = "k1",
                .taskName = "Task",
                .note = "Title",
                .startedAt = kTwo.addSeconds(qint64(-600)),
                .endedAt = kTwo,
                .durationSeconds = 600,
                .workDate = day }) },
        { "the task reference, the note before the title, a negative duration",
            ServerEntry { .id = "e1",
                .projectID = "p1",
                .workDate = day,
                .startedAt = kOne,
                .durationSeconds = -60,
                .title = "Title",
                .note = "Note",
                .project = ServerReference { "p1", "Website" },
                .client = ServerReference { "c1", "Acme" },
                .task = design },
            TimeEntry({ .id = "e1",
                .projectID = "p1",
                .projectName = "Website",
                .clientName = "Acme",
                .taskID = "k9",
                .taskName = "Design",
                .note = "Note",
                .isBillable = true,
                .startedAt = kOne,
                .endedAt = kOne.addSeconds(qint64(-60)),
                .durationSeconds = 0,
                .workDate = day }) },
        { "the task id before the reference's",
            ServerEntry { .id = "e1",
                .projectID = "p1",
                .taskID = "k1",
                .workDate = day,
                .startedAt = kOne,
                .endedAt = kTwo,
                .task = design },
            TimeEntry({ .id = "e1",
                .projectID = "p1",
                .projectName = "Project",
                .clientName = "Client",
                .taskID = "k1",
                .taskName = "Design",
                .isBillable = true,
                .startedAt = kOne,
                .endedAt = kTwo,
                .workDate = day }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.entry.domainEntry(), c.expected);
    }
}

TEST(ServerEntryConversion, CarriesTheSegmentsSourcesAndWorkItem)
{
    const WorkItem item { WorkItem::Provider::jira, "KEY-1", QUrl("https://jira.example/browse/KEY-1"), std::nullopt };
    const ServerEntry entry { .id = "e1",
        .projectID = "p1",
        .workDate = kMarch5,
        .startedAt = kOne,
        .endedAt = kTwo,
        .durationSeconds = 3600,
        .segments = { ServerSegment { "s2", 2, kOne, kTwo, 0 }, ServerSegment { "s1", 1, kOne, kTwo, 30 },
            ServerSegment { "s3", 3, kTwo, std::nullopt, -5 } },
        .sourceStartedAt = "9 am",
        .sourceEndedAt = "2024-03-05T02:00:00Z",
        .hasUnresolvedSourceTimestamps = true,
        .workItem = item };
    const TimeEntry converted = entry.domainEntry();
    // In the order received; durations of 0 or less are none.
    EXPECT_EQ(converted.segments,
        (std::vector<TimeEntrySegment> { TimeEntrySegment("s2", kOne, kTwo, std::nullopt),
            TimeEntrySegment("s1", kOne, kTwo, 30), TimeEntrySegment("s3", kTwo) }));
    EXPECT_FALSE(converted.segments[0].durationSeconds);
    EXPECT_EQ(converted.sourceStartedAt, "9 am");
    EXPECT_EQ(converted.sourceEndedAt, "2024-03-05T02:00:00Z");
    EXPECT_TRUE(converted.hasUnresolvedSourceTimestamps);
    EXPECT_EQ(converted.workItem, item);
    EXPECT_EQ(converted.offlineVersion, std::nullopt);
}

TEST(ServerEntryConversion, AbsurdDurationsStayInTheSupportedYears)
{
    constexpr qint64 huge = std::numeric_limits<qint64>::max();
    constexpr qint64 hugeNegative = std::numeric_limits<qint64>::min();
    const Instant first = Instant::earliest();
    const Instant last = Instant::latest();

    const TimeEntry beforeEnd
        = ServerEntry { .id = "e1", .projectID = "p1", .workDate = kMarch5, .endedAt = kTwo, .durationSeconds = huge }
              .domainEntry();
    EXPECT_EQ(beforeEnd.startedAt, first);
    EXPECT_EQ(beforeEnd.durationSeconds, huge);

    const TimeEntry negative = ServerEntry { .id = "e1",
        .projectID = "p1",
        .workDate = kMarch5,
        .endedAt = kTwo,
        .durationSeconds = hugeNegative }
                                   .domainEntry();
    EXPECT_EQ(negative.startedAt, last);
    EXPECT_EQ(negative.durationSeconds, 0);

    const TimeEntry afterStart
        = ServerEntry { .id = "e1", .projectID = "p1", .workDate = kMarch5, .durationSeconds = huge }.domainEntry();
    EXPECT_EQ(afterStart.endedAt, last);
}
