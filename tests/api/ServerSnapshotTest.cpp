#include "ServerSnapshot.h"
#include "ServerRecordTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

// Entry and timer objects as JSON text, to build answers from.
QByteArray entryJson(const char* id)
{
    return QByteArray(R"({"id": ")") + id + R"(", "projectId": "p1", "workDate": "2024-03-05"})";
}

QByteArray timerJson(const char* id)
{
    return QByteArray(R"({"id": ")") + id
        + R"(", "projectId": "p1", "workDate": "2024-03-05", "startedAt": "2024-03-05T01:00:00Z"})";
}

ServerSnapshot decodeSnapshot(const QByteArray& json)
{
    return JsonDecoder::timeTracker(plusEight()).decode<ServerSnapshot>(json);
}

std::vector<QString> idsOf(const std::vector<ServerEntry>& entries)
{
    std::vector<QString> ids;
    for (const ServerEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

using Ids = std::vector<QString>;

} // namespace

TEST(ServerSnapshot, AnEmptyObjectIsAnEmptyState)
{
    EXPECT_EQ(decodeSnapshot("{}"), ServerSnapshot {});
    EXPECT_THROW(decodeSnapshot("[]"), DecodingError);
    EXPECT_THROW(decodeSnapshot("null"), DecodingError);
}

TEST(ServerSnapshot, ReadsTheCurrentItemAsATimerElseAsAnEntry)
{
    struct Case {
        const char* label;
        QByteArray json;
        bool isTimer;
    };
    const std::vector<Case> cases = {
        { "timer", "{\"current\": " + timerJson("t1") + "}", true },
        { "timer under its older key", "{\"current\": null, \"timer\": " + timerJson("t1") + "}", true },
        { "stopped timer", R"({"current": {"id": "t1", "projectId": "p1", "workDate": "2024-03-05", "status": "stopped",
                              "startedAt": "2024-03-05T01:00:00Z", "stoppedAt": "2024-03-05T02:00:00Z"}})",
            true },
        { "no start time", "{\"current\": " + entryJson("t1") + "}", false },
        { "unreadable start time",
            R"({"current": {"id": "t1", "projectId": "p1", "workDate": "2024-03-05", "startedAt": "soon"}})", false },
        { "start time only in snake case",
            R"({"current": {"id": "t1", "projectId": "p1", "workDate": "2024-03-05", "started_at": 0}})", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ServerSnapshot snapshot = decodeSnapshot(c.json);
        ASSERT_TRUE(snapshot.current);
        EXPECT_EQ(std::holds_alternative<ServerTimer>(snapshot.current->value), c.isTimer);
    }
    // Neither a timer nor an entry: the entry's failure fails the answer.
    EXPECT_THROW(decodeSnapshot(R"({"current": {"id": "t1", "startedAt": "2024-03-05T01:00:00Z"}})"), DecodingError);
    EXPECT_THROW(decodeSnapshot(R"({"current": "t1"})"), DecodingError);
}

TEST(ServerSnapshot, TakesTheEntriesFromPeriodsBeforeTheLists)
{
    struct Case {
        const char* label;
        QByteArray json;
        Ids today;
        Ids week;
    };
    const QByteArray a = entryJson("a");
    const QByteArray b = entryJson("b");
    const QByteArray c = entryJson("c");
    const std::vector<Case> cases = {
        { "lists", "{\"todayEntries\": [" + a + "], \"weekEntries\": [" + a + ", " + b + "]}", { "a" }, { "a", "b" } },
        { "snake-case lists", "{\"todayEntries\": null, \"today_entries\": [" + a + "], \"week_entries\": [" + b + "]}",
            { "a" }, { "b" } },
        { "periods without entries win",
            "{\"today\": {}, \"week\": {}, \"todayEntries\": [" + a + "], \"weekEntries\": [" + b + "]}", {}, {} },
        { "periods",
            "{\"today\": {\"entries\": [" + a + "]}, \"week\": {\"entries\": [" + b + "]}, \"todayEntries\": [" + c
                + "]}",
            { "a" }, { "b" } },
        { "offline entries win",
            "{\"week\": {\"entries\": [" + b + "]}, \"weekEntries\": [" + c + "], \"offlineEntries\": []}", {}, {} },
        { "offline entries beside a list", "{\"weekEntries\": [" + b + "], \"offlineEntries\": [" + c + "]}", {},
            { "c" } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const ServerSnapshot snapshot = decodeSnapshot(test.json);
        EXPECT_EQ(idsOf(snapshot.todayEntries), test.today);
        EXPECT_EQ(idsOf(snapshot.weekEntries), test.week);
    }
}

TEST(ServerSnapshot, TakesTheTotalsFromPeriodsBeforeTheSummaries)
{
    const TimeSummary given(60, 30, 1);
    const ServerSnapshot fromKeys
        = decodeSnapshot(R"({"todaySummary": {"seconds": 60, "billableSeconds": 30, "entryCount": 1},
                             "weekSummary": {"durationSeconds": 60, "billable_seconds": 30, "entry_count": 1}})");
    EXPECT_EQ(fromKeys.today, given);
    EXPECT_EQ(fromKeys.week, given);

    // A period without totals leaves them to be counted, whatever the summary keys say.
    const ServerSnapshot fromPeriods = decodeSnapshot(R"({"today": {}, "todaySummary": {"seconds": 5},
        "week": {"summary": {"seconds": 60, "billableSeconds": 30, "entryCount": 1}}, "weekSummary": {"seconds": 5}})");
    EXPECT_EQ(fromPeriods.today, std::nullopt);
    EXPECT_EQ(fromPeriods.week, given);
    EXPECT_EQ(fromPeriods.weekSummaryEntries, std::nullopt);

    // The week's counted totals stay with the period's entries when "offlineEntries" replaces them.
    const ServerSnapshot offline = decodeSnapshot(
        "{\"week\": {\"entries\": [" + entryJson("b") + "]}, \"offlineEntries\": [" + entryJson("c") + "]}");
    EXPECT_EQ(offline.week, std::nullopt);
    ASSERT_TRUE(offline.weekSummaryEntries);
    EXPECT_EQ(idsOf(*offline.weekSummaryEntries), Ids { "b" });
}

TEST(ServerSnapshot, TakesTheWorkDatesFromPeriodsBeforeTheKeys)
{
    struct Case {
        const char* json;
        std::optional<QString> today;
        std::optional<QString> weekStart;
        std::optional<QString> weekEnd;
    };
    const std::vector<Case> cases = {
        { R"({"todayDate": "2024-03-05", "weekStart": "2024-03-04", "weekEnd": "2024-03-10"})", "2024-03-05",
            "2024-03-04", "2024-03-10" },
        { R"({"todayDate": null, "today_work_date": "x", "week_start": "y", "week_end": "z"})", "x", "y", "z" },
        // The keys are not looked at when the period has a value, so a number there does no harm.
        { R"({"today": {"workDate": "d"}, "todayDate": 5, "week": {"start": "s", "end": "e"}, "weekStart": 1, "weekEnd": 2})",
            "d", "s", "e" },
        { R"({"today": {"date": "d", "workDate": "w", "work_date": "x"}, "week": {"from": "f", "to": "t", "start": "s"}})",
            "d", "f", "t" },
        { R"({"today": {"work_date": "x"}, "week": {}, "weekStart": "ks", "week_end": "ke"})", "x", "ks", "ke" },
        { R"({"today": {}, "todayDate": "k"})", "k", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const ServerSnapshot snapshot = decodeSnapshot(c.json);
        EXPECT_EQ(snapshot.todayWorkDate, c.today);
        EXPECT_EQ(snapshot.weekStartWorkDate, c.weekStart);
        EXPECT_EQ(snapshot.weekEndWorkDate, c.weekEnd);
    }
    EXPECT_THROW(decodeSnapshot(R"({"todayDate": 5})"), DecodingError);
}

TEST(ServerSnapshot, ReadsTheSettingsUnderTheFirstKeyItHas)
{
    struct Case {
        const char* json;
        std::optional<OrganizationTimeSettings> expected;
    };
    const OrganizationTimeSettings berlin(QStringLiteral("Europe/Berlin"), 0);
    const std::vector<Case> cases = {
        { R"({"organizationSettings": {"timezone": "Europe/Berlin", "weekStartsOn": 0}})", berlin },
        { R"({"organization_settings": {"timeZone": "Europe/Berlin", "week_starts_on": 0}, "settings": {}})", berlin },
        { R"({"settings": {}})", OrganizationTimeSettings::serverDefault() },
        { R"({"organizationSettings": null, "settings": {"timezone": "Europe/Berlin"}})", std::nullopt },
        { R"({})", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeSnapshot(c.json).organizationTimeSettings, c.expected);
    }
    for (const char* json : { R"({"organizationSettings": "Europe/Berlin", "settings": {}})",
             R"({"settings": {"timezone": 1}})", R"({"organization_settings": []})" }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decodeSnapshot(json), DecodingError);
    }
}

TEST(ServerSnapshot, ReadsTheRemainingMembers)
{
    const ServerSnapshot snapshot = decodeSnapshot(R"({"offlineRevision": "rev-4", "serverDate": 1709604000,
        "assignments": [{"id": "a1", "projectId": "p1"}, {"projectId": "p2", "taskId": "k2"}]})");
    EXPECT_EQ(snapshot.offlineRevision, "rev-4");
    EXPECT_EQ(snapshot.serverDate, instantAt("2024-03-05T02:00:00Z"));
    ASSERT_EQ(snapshot.assignments.size(), 2u);
    EXPECT_EQ(snapshot.assignments[1].id, "p2:k2");

    EXPECT_EQ(decodeSnapshot(R"({"serverDate": null, "server_date": "2024-03-05T10:00:00"})").serverDate,
        instantAt("2024-03-05T02:00:00Z"));
}

TEST(ServerSnapshot, FailsOnAnyMalformedMember)
{
    const QByteArray a = entryJson("a");
    for (const QByteArray& json : std::vector<QByteArray> {
             "{\"today\": {\"entries\": [" + a + "]}, \"todayEntries\": \"none\"}",
             "{\"week\": {\"entries\": [" + a + "]}, \"weekEntries\": {}}",
             "{\"today\": {\"summary\": {}}, \"todaySummary\": []}",
             "{\"week\": {\"summary\": {}}, \"weekSummary\": {\"seconds\": \"1\"}}",
             R"({"offlineEntries": [{"id": "a"}]})",
             R"({"today": []})",
             R"({"week": {"entries": {}}})",
             R"({"today": {"date": 20240305}})",
             R"({"assignments": [{"id": 1}]})",
             R"({"offlineRevision": 41})",
             R"({"serverDate": "now"})",
             R"({"current": {"id": "t1", "projectId": "p1", "workDate": "2024-03-05", "task": {"id": "k1"}}})",
         }) {
        SCOPED_TRACE(json.constData());
        EXPECT_THROW(decodeSnapshot(json), DecodingError);
    }
}

namespace {

const Instant kNow = instantAt("2024-03-05T03:00:00Z");

ServerEntry stoppedEntry(const char* id, qint64 seconds, bool billable)
{
    const Instant start = instantAt("2024-03-05T01:00:00Z");
    return ServerEntry { .id = id,
        .projectID = "p1",
        .workDate = instantAt("2024-03-04T16:00:00Z"),
        .startedAt = start,
        .endedAt = start.addSeconds(seconds),
        .durationSeconds = seconds,
        .billable = billable };
}

// Runs since 02:00, one hour before kNow.
ServerEntry runningEntry(const char* id)
{
    return ServerEntry { .id = id,
        .timerID = "t1",
        .projectID = "p1",
        .workDate = instantAt("2024-03-04T16:00:00Z"),
        .startedAt = instantAt("2024-03-05T02:00:00Z") };
}

std::vector<QString> domainIDs(const std::vector<TimeEntry>& entries)
{
    std::vector<QString> ids;
    for (const TimeEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

} // namespace

TEST(ServerSnapshotConversion, AnEmptyStateIsDatedNow)
{
    const TrackerSnapshot snapshot = decodeSnapshot("{}").domainSnapshot(kNow);
    EXPECT_EQ(snapshot, (TrackerSnapshot { .serverDate = kNow }));
}

TEST(ServerSnapshotConversion, CopiesWhatTheServerGave)
{
    const ServerSnapshot server { .current
        = ServerCurrent { ServerTimer {
            .id = "t1", .projectID = "p1", .status = "running", .startedAt = kNow, .workDate = kNow } },
        .todayEntries = { runningEntry("a"), stoppedEntry("b", 60, true) },
        .weekEntries = { stoppedEntry("c", 60, true), runningEntry("a") },
        .today = TimeSummary(1, 2, 3),
        .week = TimeSummary(4, 5, 6),
        .weekSummaryEntries = std::vector<ServerEntry> { stoppedEntry("x", 60, true) },
        .serverDate = instantAt("2024-03-05T02:59:00Z"),
        .offlineRevision = "rev-1",
        .todayWorkDate = "2024-03-05",
        .weekStartWorkDate = "2024-03-04",
        .weekEndWorkDate = "2024-03-10",
        .organizationTimeSettings = plusEight() };
    const TrackerSnapshot snapshot = server.domainSnapshot(kNow);
    ASSERT_TRUE(snapshot.current);
    // A timer without an entry id is an entry with the timer's id as both ids.
    EXPECT_EQ(snapshot.current->id, "t1");
    EXPECT_EQ(snapshot.current->timerID, "t1");
    EXPECT_TRUE(snapshot.current->isRunning());
    EXPECT_EQ(domainIDs(snapshot.todayEntries), (std::vector<QString> { "a", "b" }));
    EXPECT_EQ(domainIDs(snapshot.weekEntries), (std::vector<QString> { "c", "a" }));
    EXPECT_EQ(snapshot.todayEntries[1], stoppedEntry("b", 60, true).domainEntry());
    EXPECT_EQ(snapshot.today, TimeSummary(1, 2, 3));
    EXPECT_EQ(snapshot.week, TimeSummary(4, 5, 6));
    EXPECT_EQ(snapshot.serverDate, instantAt("2024-03-05T02:59:00Z"));
    EXPECT_EQ(snapshot.offlineRevision, "rev-1");
    EXPECT_EQ(snapshot.todayWorkDate, "2024-03-05");
    EXPECT_EQ(snapshot.weekStartWorkDate, "2024-03-04");
    EXPECT_EQ(snapshot.weekEndWorkDate, "2024-03-10");
    EXPECT_EQ(snapshot.organizationTimeSettings, plusEight());

    const ServerSnapshot withEntry { .current = ServerCurrent { runningEntry("a") } };
    EXPECT_EQ(withEntry.domainSnapshot(kNow).current, runningEntry("a").domainEntry());
}

TEST(ServerSnapshotConversion, CountsTheTotalsTheServerDidNotGiveAtTheGivenTime)
{
    const ServerSnapshot server { .todayEntries = { runningEntry("a"), stoppedEntry("b", 60, false) },
        .weekEntries = { stoppedEntry("c", 600, true) } };
    const TrackerSnapshot snapshot = server.domainSnapshot(kNow);
    EXPECT_EQ(snapshot.today, TimeSummary(3660, 3600, 2));
    EXPECT_EQ(snapshot.week, TimeSummary(600, 600, 1));
    EXPECT_EQ(server.domainSnapshot(kNow.addSeconds(qint64(60))).today, TimeSummary(3720, 3660, 2));

    // The week period's own entries count when "offlineEntries" took their place.
    const ServerSnapshot offline = decodeSnapshot(
        "{\"week\": {\"entries\": [" + entryJson("b") + ", " + entryJson("c") + "]}, \"offlineEntries\": []}");
    EXPECT_TRUE(offline.domainSnapshot(kNow).weekEntries.empty());
    EXPECT_EQ(offline.domainSnapshot(kNow).week.entryCount(), 2);
}

TEST(ServerSnapshotConversion, OrdersTheAssignmentsStably)
{
    const auto assignment = [](const char* id, const char* project, bool favorite, std::optional<Instant> lastUsed) {
        return Assignment { .id = id,
            .projectID = id,
            .projectName = project,
            .clientName = "Client",
            .taskName = "General work",
            .isFavorite = favorite,
            .lastUsedAt = lastUsed };
    };
    const Instant earlier = instantAt("2024-03-01T00:00:00Z");
    const Instant later = instantAt("2024-03-02T00:00:00Z");
    const ServerSnapshot server { .assignments
        = { assignment("never-b", "beta", false, std::nullopt), assignment("twin-1", "Alpha", false, std::nullopt),
            assignment("earlier", "Zulu", false, earlier), assignment("twin-2", "alpha", false, std::nullopt),
            assignment("favourite", "Zulu", true, std::nullopt), assignment("later", "Zulu", false, later) } };
    std::vector<QString> ids;
    for (const Assignment& a : server.domainSnapshot(kNow).assignments)
        ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<QString> { "favourite", "later", "earlier", "twin-1", "twin-2", "never-b" }));
}
