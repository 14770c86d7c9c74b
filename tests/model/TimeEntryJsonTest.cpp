#include "ModelTestSupport.h"
#include "TimeEntry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallyfern;

namespace {

// A fixed UTC+8 zone without daylight saving (the zone database writes the sign the other way).
const OrganizationTimeSettings kPlusEight(QStringLiteral("Etc/GMT-8"), 1);

TimeEntry decode(const QByteArray& json)
{
    return JsonDecoder::timeTracker(kPlusEight).decode<TimeEntry>(json);
}

TimeEntry roundTrip(const TimeEntry& entry)
{
    return JsonDecoder::timeTracker(kPlusEight).decode<TimeEntry>(JsonEncoder::timeTracker(kPlusEight).encode(entry));
}

} // namespace

TEST(TimeEntryJson, AnIdAloneReadsWithDefaultsAndIsMarked)
{
    const TimeEntry entry = decode(R"({"id": "e1"})");
    const Instant startOfDay = instantAt("1969-12-31T16:00:00Z");
    EXPECT_EQ(entry,
        TimeEntry({ .id = "e1",
            .projectName = "Project",
            .clientName = "Client",
            .taskName = "General work",
            .isBillable = true,
            .startedAt = startOfDay,
            .workDate = startOfDay,
            .hasUnresolvedSourceTimestamps = true }));
    EXPECT_FALSE(entry.isRunning());
    EXPECT_FALSE(entry.isEditable());
    // A coder without settings reads in Asia/Singapore, which was UTC+07:30 in 1970.
    EXPECT_EQ(
        JsonDecoder::timeTracker().decode<TimeEntry>(R"({"id": "e1"})").workDate, instantAt("1969-12-31T16:30:00Z"));
}

TEST(TimeEntryJson, ResolvesTheTimes)
{
    struct Case {
        const char* json;
        Instant startedAt;
        std::optional<Instant> endedAt;
        qint64 durationSeconds;
        Instant workDate;
        bool unresolved;
    };
    const Instant s = instantAt("2024-03-05T17:30:00Z"); // 01:30 on 6 March at UTC+8
    const Instant e = instantAt("2024-03-05T18:00:00Z");
    const Instant march6 = instantAt("2024-03-05T16:00:00Z");
    const Instant march5 = instantAt("2024-03-04T16:00:00Z");
    const Case cases[] {
        { R"({"id": "e1", "startedAt": "2024-03-05T17:30:00Z"})", s, std::nullopt, 0, march6, false },
        { R"({"id": "e1", "stoppedAt": "2024-03-05T18:00:00Z", "totalDurationSeconds": 600})",
            e.addSeconds(qint64(-600)), e, 600, march6, false },
        { R"({"id": "e1", "endedAt": "2024-03-05T18:00:00Z", "stoppedAt": "2024-03-05T19:00:00Z", "durationSeconds": 60})",
            e.addSeconds(qint64(-60)), e, 60, march6, false },
        { R"({"id": "e1", "endedAt": "2024-03-05T18:00:00Z", "stoppedAt": "never"})", e, e, 0, march6, false },
        { R"({"id": "e1", "endedAt": "2024-03-05T18:00:00Z", "durationSeconds": -5})", e, e, 0, march6, false },
        { R"({"id": "e1", "endedAt": "2024-03-05T18:00:00Z", "durationSeconds": null, "totalDurationSeconds": 300})",
            e.addSeconds(qint64(-300)), e, 300, march6, false },
        { R"({"id": "e1", "endedAt": "2024-03-05T18:00:00Z", "durationSeconds": 0, "totalDurationSeconds": 300})", e, e,
            0, march6, false },
        // The source texts: local times in the organisation's zone; unreadable ones mark the entry.
        { R"({"id": "e1", "startedAt": "2024-03-05T17:30:00Z", "sourceStartedAt": ""})", s, std::nullopt, 0, march6,
            true },
        { R"({"id": "e1", "startedAt": "2024-03-05T17:30:00Z", "sourceStartedAt": "2024-03-05T09:00:00"})", s,
            std::nullopt, 0, march6, false },
        { R"({"id": "e1", "source_started_at": "2024-03-05T09:00:00"})", instantAt("2024-03-05T01:00:00Z"),
            std::nullopt, 0, march5, false },
        { R"({"id": "e1", "sourceStartedAt": null, "source_started_at": " 2024-03-06T01:30:00 "})", s, std::nullopt, 0,
            march6, false },
        { R"({"id": "e1", "startedAt": "2024-03-05T17:30:00Z", "source_ended_at": "  "})", s, std::nullopt, 0, march6,
            true },
        { R"({"id": "e1", "sourceEndedAt": "2024-03-06T02:00:00+08:00", "durationSeconds": 600})",
            e.addSeconds(qint64(-600)), e, 600, march6, false },
        // The work date: as stated, else the day of the first of start, source start, end, source end.
        { R"({"id": "e1", "startedAt": "2024-03-05T17:30:00Z", "workDate": "2024-03-01"})", s, std::nullopt, 0,
            instantAt("2024-02-29T16:00:00Z"), false },
        { R"({"id": "e1", "sourceStartedAt": "2024-03-05T09:00:00", "endedAt": "2024-03-05T18:00:00Z"})",
            instantAt("2024-03-05T01:00:00Z"), e, 0, march5, false },
        { R"({"id": "e1", "sourceStartedAt": "soon", "workDate": "2024-03-06"})", march6, std::nullopt, 0, march6,
            true },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.json);
        const TimeEntry entry = decode(testCase.json);
        EXPECT_EQ(entry.startedAt, testCase.startedAt);
        EXPECT_EQ(entry.endedAt, testCase.endedAt);
        EXPECT_EQ(entry.durationSeconds, testCase.durationSeconds);
        EXPECT_EQ(entry.workDate, testCase.workDate);
        EXPECT_EQ(entry.hasUnresolvedSourceTimestamps, testCase.unresolved);
    }
}

TEST(TimeEntryJson, AnAbsurdDurationStopsAtTheFirstSupportedInstant)
{
    const TimeEntry entry
        = decode(R"({"id": "e1", "endedAt": "2024-03-05T18:00:00Z", "durationSeconds": 9223372036854775807})");
    EXPECT_EQ(entry.startedAt, Instant::fromUnix(Instant::kMinSeconds));
    EXPECT_EQ(entry.durationSeconds, std::numeric_limits<qint64>::max());
    EXPECT_EQ(roundTrip(entry), entry);
}

TEST(TimeEntryJson, NamesIdsAndFlags)
{
    struct Case {
        const char* json;
        std::optional<QString> timerID;
        QString projectID, projectName, clientName, taskID, taskName, note;
        bool isBillable;
    };
    const Case cases[] {
        { R"({"id": "e1", "timerId": null, "timer_id": "t7", "billable": false, "note": "Call"})", "t7", "", "Project",
            "Client", "", "General work", "Call", false },
        { R"({"id": "e1", "timerId": "t1", "timer_id": 5})", "t1", "", "Project", "Client", "", "General work", "",
            true },
        { R"({"id": "e1", "project": {"id": "p9", "name": "Alpha"}, "client": {"id": "c9", "name": "Acme"},
             "taskName": "Build", "task": null})",
            std::nullopt, "p9", "Alpha", "Acme", "", "Build", "", true },
        { R"({"id": "e1", "projectId": "p1", "project": {"id": "p9", "name": "Alpha"}, "taskName": "",
             "task": {"id": "t9", "name": "Design"}})",
            std::nullopt, "p1", "Alpha", "Client", "t9", "", "", true },
        // Snake-case spellings other than the timer id and the source times are not read.
        { R"({"id": "e1", "project_id": "p1", "task_name": "x", "is_billable": false, "offline_version": "v"})",
            std::nullopt, "", "Project", "Client", "", "General work", "", true },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.json);
        const TimeEntry entry = decode(testCase.json);
        EXPECT_EQ(entry.timerID, testCase.timerID);
        EXPECT_EQ(entry.projectID, testCase.projectID);
        EXPECT_EQ(entry.projectName, testCase.projectName);
        EXPECT_EQ(entry.clientName, testCase.clientName);
        EXPECT_EQ(entry.taskID, testCase.taskID);
        EXPECT_EQ(entry.taskName, testCase.taskName);
        EXPECT_EQ(entry.note, testCase.note);
        EXPECT_EQ(entry.isBillable, testCase.isBillable);
        EXPECT_FALSE(entry.offlineVersion);
    }
}

TEST(TimeEntryJson, AWorkItemThatDoesNotReadIsDropped)
{
    const std::pair<const char*, std::optional<WorkItem>> cases[] {
        { R"({"provider": "github", "id": "X-1", "url": "https://x.example/1"})",
            WorkItem { WorkItem::Provider::other, "X-1", QUrl("https://x.example/1"), std::nullopt } },
        { R"({"provider": "jira", "id": "X-1", "url": "not a url"})", std::nullopt },
        { R"({"provider": "jira", "url": "https://x.example/1"})", std::nullopt },
        { R"({"provider": 3, "id": "X-1", "url": "https://x.example/1"})", std::nullopt },
        { R"("https://x.example/1")", std::nullopt },
        { "null", std::nullopt },
    };
    for (const auto& [workItem, expected] : cases) {
        SCOPED_TRACE(workItem);
        const TimeEntry entry = decode(QByteArray(R"({"id": "e1", "startedAt": 0, "workItem": )") + workItem + "}");
        EXPECT_EQ(entry.workItem, expected);
        EXPECT_EQ(entry.id, "e1");
    }
}

TEST(TimeEntryJson, RefusesBrokenRecords)
{
    struct Case {
        const char* json;
        const char* path;
    };
    const Case cases[] {
        { R"({"timerId": "t1"})", "" },
        { R"({"id": null})", "" },
        { R"({"id": 5})", "id" },
        // The related objects are read first, so their failure is the one reported.
        { R"({"task": {"id": "t9"}})", "task" },
        { R"({"id": "e1", "client": {"name": "Acme"}})", "client" },
        { R"({"id": "e1", "project": "p1"})", "project" },
        { R"({"id": "e1", "note": 5})", "note" },
        { R"({"id": "e1", "billable": "false"})", "billable" },
        { R"({"id": "e1", "billable": 0})", "billable" },
        { R"({"id": "e1", "sourceStartedAt": 1709629200})", "sourceStartedAt" },
        { R"({"id": "e1", "timer_id": 5})", "timer_id" },
        { R"({"id": "e1", "startedAt": "soon"})", "startedAt" },
        { R"({"id": "e1", "stoppedAt": "later"})", "stoppedAt" },
        { R"({"id": "e1", "workDate": "05/03/2024"})", "workDate" },
        { R"({"id": "e1", "durationSeconds": 1.5})", "durationSeconds" },
        { R"({"id": "e1", "totalDurationSeconds": "60"})", "totalDurationSeconds" },
        { R"({"id": "e1", "segments": {}})", "segments" },
        { R"({"id": "e1", "segments": [{"id": "s1", "startedAt": "2024-03-05T09:00:00Z"}, {"id": "s2"}]})",
            "segments[1]" },
        { R"([])", "" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.json);
        try {
            decode(testCase.json);
            ADD_FAILURE() << "read without error";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.path(), QLatin1String(testCase.path));
        }
    }
}

TEST(TimeEntryJson, WhatIsWrittenReadsBack)
{
    TimeEntry entry({ .id = "e1",
        .timerID = "t1",
        .projectID = "p1",
        .projectName = "Website",
        .clientName = "Acme",
        .taskID = "t9",
        .taskName = "Design",
        .note = "Review",
        .isBillable = false,
        .startedAt = instantAt("2024-03-05T09:00:00.250Z"),
        .endedAt = instantAt("2024-03-05T10:00:00Z"),
        .durationSeconds = 3599,
        .workDate = instantAt("2024-03-04T16:00:00Z"),
        .segments
        = { TimeEntrySegment("s1", instantAt("2024-03-05T09:00:00.250Z"), instantAt("2024-03-05T10:00:00Z"), 3599) },
        .sourceStartedAt = "2024-03-05T17:00:00",
        .sourceEndedAt = "2024-03-05T18:00:00",
        .workItem = WorkItem { WorkItem::Provider::jira, "ABC-1", QUrl("https://x.example/ABC-1"), "Fix" },
        .offlineVersion = "v3" });
    EXPECT_EQ(roundTrip(entry), entry);

    // The platform's default form inside the sealed stores; whole seconds survive it exactly.
    entry.startedAt = instantAt("2024-03-05T09:00:00Z");
    entry.segments.clear();
    EXPECT_EQ(JsonDecoder::platformDefault().decode<TimeEntry>(JsonEncoder::platformDefault().encode(entry)), entry);

    // Empty texts are written as null and come back as their defaults.
    TimeEntry blank = entry;
    blank.note.clear();
    blank.taskName.clear();
    TimeEntry expected = blank;
    expected.taskName = QStringLiteral("General work");
    EXPECT_EQ(roundTrip(blank), expected);
}

TEST(TimeEntryJson, TheUnresolvedMarkSurvivesARoundTrip)
{
    const char* cases[] {
        R"({"id": "e1"})",
        R"({"id": "e1", "workDate": "2024-03-06", "durationSeconds": 60})",
        R"({"id": "e1", "startedAt": "2024-03-05T17:30:00Z", "sourceStartedAt": "yesterday"})",
        R"({"id": "e1", "startedAt": "2024-03-05T17:30:00Z", "sourceEndedAt": ""})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        const TimeEntry entry = decode(json);
        ASSERT_TRUE(entry.hasUnresolvedSourceTimestamps);
        const TimeEntry again = roundTrip(entry);
        EXPECT_TRUE(again.hasUnresolvedSourceTimestamps);
        EXPECT_FALSE(again.isRunning());
        EXPECT_EQ(again.elapsed(instantAt("2024-03-07T00:00:00Z")), entry.durationSeconds);
        EXPECT_EQ(again.startedAt, entry.startedAt);
        EXPECT_EQ(again.workDate, entry.workDate);
        EXPECT_EQ(roundTrip(again), again);
    }
    // An entry without source texts that is not marked writes none.
    EXPECT_FALSE(JsonEncoder::timeTracker()
                     .encodeValue(decode(R"({"id": "e1", "startedAt": 0})"))
                     .toObject()
                     .contains("sourceStartedAt"));
}

TEST(TimeEntryJson, TheMarkOfALocalTimeSkippedInTheOrganisationZoneSurvivesTheStores)
{
    // 02:30 does not exist in New York on 10 March 2024; in the zone of a reader without settings
    // (Singapore) it does.
    const TimeEntry entry = JsonDecoder::timeTracker(OrganizationTimeSettings(QStringLiteral("America/New_York"), 0))
                                .decode<TimeEntry>(R"({"id": "e1", "startedAt": "2024-03-10T07:00:00Z",
                                     "sourceStartedAt": "2024-03-10T02:30:00"})");
    ASSERT_TRUE(entry.hasUnresolvedSourceTimestamps);
    const std::pair<const char*, std::pair<JsonEncoder, JsonDecoder>> coders[] = {
        { "sealed store", { JsonEncoder::platformDefault(), JsonDecoder::platformDefault() } },
        { "plain pair", { JsonEncoder::timeTracker(), JsonDecoder::timeTracker() } },
    };
    for (const auto& [label, pair] : coders) {
        SCOPED_TRACE(label);
        const TimeEntry again = pair.second.decode<TimeEntry>(pair.first.encode(entry));
        EXPECT_EQ(again, entry);
        EXPECT_FALSE(again.isRunning());
        EXPECT_FALSE(again.isEditable());
    }
    // Entries that are not marked carry no mark.
    EXPECT_FALSE(JsonEncoder::platformDefault()
                     .encodeValue(decode(R"({"id": "e1", "startedAt": 0, "sourceStartedAt": "2024-03-10T02:30:00"})"))
                     .toObject()
                     .contains("hasUnresolvedSourceTimestamps"));
}

TEST(TimeEntryJson, AWorkDateBeforeTheFirstSupportedInstantIsHeldAtIt)
{
    // Midnight of the first day in Tokyo lies before 0001-01-01T00:00:00Z.
    const JsonDecoder tokyo = JsonDecoder::timeTracker(OrganizationTimeSettings(QStringLiteral("Asia/Tokyo"), 1));
    const TimeEntry entry = tokyo.decode<TimeEntry>(R"({"id": "e1", "startedAt": "0001-01-01T00:00:00Z"})");
    EXPECT_EQ(entry.workDate, Instant::earliest());
    EXPECT_EQ(JsonDecoder::platformDefault().decode<TimeEntry>(JsonEncoder::platformDefault().encode(entry)), entry);
    EXPECT_EQ(JsonDecoder::timeTracker().decode<TimeEntry>(JsonEncoder::timeTracker().encode(entry)), entry);
}
