/*
 * Tests how the model keeps its time entries. They cover placing an entry into a list, applying
 * running and stopped entries, removing entries, refusing stale response contexts, deciding
 * whether an entry belongs to today and to the week by the organisation's zone and the server's
 * date texts, finding today's entry for the same work, and building the pending-start placeholder.
 * Each test seeds state through the probe's writer, calls a model member through the probe, and
 * then reads model->state(). The fixture pins the fake clock at kNow and stores the Kiritimati
 * settings right after build(), so every date expectation below depends on that zone.
 */
#include "TrackerAppModel.h"

#include "CanonicalUuid.h"
#include "OrganizationTimeSettings.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tallyfern;

namespace {

using Probe = TrackerAppModelProbe;

// Parses ISO-8601 text through QDateTime. Every instant in this file is written with a trailing Z,
// so the texts are read as UTC.
Instant at(const char* iso)
{
    return Instant::fromDateTime(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate));
}

// The organisation keeps time in Kiritimati (UTC+14): its days begin at 10:00 UTC the day
// before, so a UTC or a server-default calendar puts many instants on another day.
const QString kZone = QStringLiteral("Pacific/Kiritimati");
// Thursday 14 March 2024, 00:30 there; still Wednesday in UTC.
const Instant kNow = at("2024-03-13T10:30:00Z");
// Starts of days there.
const Instant kToday = at("2024-03-13T10:00:00Z");
// 10:00 UTC on 12 March plus 14 hours is 00:00 on Wednesday 13 March there.
const Instant kYesterday = at("2024-03-12T10:00:00Z");
// Monday 11 March, the first day of the week; Monday 18 March, the first of the next.
const Instant kWeekStart = at("2024-03-10T10:00:00Z");
// Seven days after kWeekStart, which is 604800 seconds later, and so the first instant that the
// current week excludes.
const Instant kNextWeekStart = at("2024-03-17T10:00:00Z");

// Builds a stopped half-hour entry. Every entry from this helper shares project p1, task t1, note
// "Planning" and the billable flag, so entries differ only by id, timer, start and work date. The
// work date is set apart from startedAt, which lets the tests file an entry under a day its start
// does not fall on. The default start, 11:00 UTC on 13 March, is 01:00 on 14 March there.
TimeEntry finished(
    const QString& id, std::optional<QString> timerID, Instant workDate, Instant startedAt = at("2024-03-13T11:00:00Z"))
{
    return TimeEntry({ .id = id,
        .timerID = std::move(timerID),
        .projectID = QStringLiteral("p1"),
        .taskID = QStringLiteral("t1"),
        .note = QStringLiteral("Planning"),
        .isBillable = true,
        .startedAt = startedAt,
        .endedAt = startedAt.addSeconds(qint64(1800)),
        .durationSeconds = 1800,
        .workDate = workDate });
}

// Builds a running entry: no end and no duration. It started at 10:20 UTC, ten minutes before
// kNow, and by default it is filed under today there.
TimeEntry running(const QString& id, std::optional<QString> timerID, Instant workDate = kToday)
{
    return TimeEntry({ .id = id,
        .timerID = std::move(timerID),
        .projectID = QStringLiteral("p1"),
        .taskID = QStringLiteral("t1"),
        .note = QStringLiteral("Planning"),
        .isBillable = true,
        .startedAt = kNow.addSeconds(qint64(-600)),
        .workDate = workDate });
}

// Reduces entries to their ids in order. When an assertion on order fails, the message is easier
// to read than a comparison of whole entries.
std::vector<QString> ids(const std::vector<TimeEntry>& entries)
{
    std::vector<QString> result;
    for (const TimeEntry& entry : entries)
        result.push_back(entry.id);
    return result;
}

// The assignment id joins project and task with a colon, for example "p1:t1", or "p1:" for an
// empty task.
Assignment assignment(const QString& projectID, const QString& taskID, const QString& projectName,
    const QString& clientName, const QString& taskName)
{
    return Assignment { .id = projectID + QLatin1Char(':') + taskID,
        .projectID = projectID,
        .projectName = projectName,
        .clientName = clientName,
        .taskID = taskID,
        .taskName = taskName };
}

// The fixture holds a built model whose organisation keeps Kiritimati time.
class TrackerAppModelEntriesTest : public TrackerAppModelTestBed {
protected:
    // These fields are set in the constructor, so they are already in place when SetUp runs
    // build(). Pinning the clock at kNow makes every "today" and "this week" decision below fixed.
    TrackerAppModelEntriesTest()
    {
        observesSystemEvents = false;
        clock.setNow(kNow);
    }

    // build() must run before the writer is used, because the writer and the probes work on the
    // model it creates.
    void SetUp() override
    {
        TrackerAppModelTestBed::SetUp();
        build();
        TrackerAppModelProbe::writer(*model).setOrganizationTimeSettings(OrganizationTimeSettings(kZone, 1));
        // Every later expectation about days and weeks assumes this zone, so the fixture stops if
        // the stored zone reports another id.
        ASSERT_EQ(model->state().organizationTimeSettings.timeZone().id(), kZone.toLatin1());
    }

    // Passing the model's current context lets apply and removeEntry accept their changes.
    // AStaleContextChangesNothing shows that an older context, or one naming another owner, is
    // refused.
    ResponseContext context() const { return Probe::responseContext(*model); }
};

// The table defines how placing matches an entry against list elements. An element matches on the
// same id, or on the same timer together with the same work date, or when it has no timer and its
// id equals the entry's timer. With include true, the entry takes the place of the first match.
// Without include, the matches are removed and nothing is added.
TEST_F(TrackerAppModelEntriesTest, PlacingReplacesMatchesInPlaceAndPutsNewEntriesFirst)
{
    const TimeEntry a = finished(QStringLiteral("a"), QStringLiteral("timer-a"), kToday);
    const TimeEntry b = finished(QStringLiteral("b"), std::nullopt, kToday);
    const TimeEntry c = finished(QStringLiteral("c"), QStringLiteral("timer-c"), kYesterday);
    // d shares timer-a and the work day with a, so onA matches both a and d.
    const TimeEntry d = finished(QStringLiteral("d"), QStringLiteral("timer-a"), kToday);
    // bLater has b's id but another work day and start. A match by id ignores the work date.
    const TimeEntry bLater = finished(QStringLiteral("b"), std::nullopt, kYesterday, at("2024-03-12T12:00:00Z"));
    const TimeEntry cStored = finished(QStringLiteral("c-stored"), QStringLiteral("timer-c"), kYesterday);
    // The timer of onB is "b", which is the id of b, and b has no timer.
    const TimeEntry onB = finished(QStringLiteral("on-b"), QStringLiteral("b"), kToday);
    const TimeEntry aYesterday = finished(QStringLiteral("a-yesterday"), QStringLiteral("timer-a"), kYesterday);
    const TimeEntry fresh = finished(QStringLiteral("fresh"), std::nullopt, kToday);
    const TimeEntry onA = finished(QStringLiteral("on-a"), QStringLiteral("timer-a"), kToday);

    struct Case {
        std::string name;
        std::vector<TimeEntry> list;
        TimeEntry entry;
        bool include;
        std::vector<TimeEntry> expected;
    };
    const std::vector<Case> cases = {
        { "the same id keeps its place", { a, b, c }, bLater, true, { a, bLater, c } },
        { "the same timer on the same work day", { a, b, c }, cStored, true, { a, b, cStored } },
        { "an element without a timer is keyed by its id", { a, b, c }, onB, true, { a, onB, c } },
        { "the same timer on another work day is new", { a, b, c }, aYesterday, true, { aYesterday, a, b, c } },
        { "a new entry goes first", { a, b, c }, fresh, true, { fresh, a, b, c } },
        { "an empty list", {}, fresh, true, { fresh } },
        { "not included: matches go", { a, b, c }, bLater, false, { a, c } },
        { "not included and new: nothing changes", { a, b, c }, fresh, false, { a, b, c } },
        { "several matches: all go, the first one's place is kept", { b, a, c, d }, onA, true, { b, onA, c } },
        { "several matches, not included", { b, a, c, d }, onA, false, { b, c } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected lists show that the other elements keep their relative order. For example,
        // {b, a, c, d} with onA becomes {b, onA, c}: a is replaced and d is dropped.
        const std::vector<TimeEntry> result = Probe::placing(c.entry, c.list, c.include);
        EXPECT_EQ(ids(result), ids(c.expected));
        // The ids alone cannot show that bLater replaced b, since both share an id, so whole
        // entries are compared as well.
        EXPECT_EQ(result, c.expected);
    }
}

// A running entry becomes the current entry. Listed stopped entries sharing its timer stay where
// they are.
TEST_F(TrackerAppModelEntriesTest, ARunningEntryBecomesTheCurrentEntryAndLeavesTheLists)
{
    const TimeEntry listed = finished(QStringLiteral("a"), QStringLiteral("timer-a"), kToday);
    TrackerAppModelProbe::writer(*model).setTodayEntries({ listed });
    TrackerAppModelProbe::writer(*model).setWeekEntries({ listed });
    // A prompt of another entry no longer fits.
    TrackerAppModelProbe::writer(*model).setIdlePrompt(
        IdlePrompt(FakeUuidSource::nth(80), QStringLiteral("old"), 400, kNow));
    // started shares timer-a with listed, yet both lists keep "a".
    const TimeEntry started = running(QStringLiteral("r"), QStringLiteral("timer-a"));

    // apply returns true because the context is current.
    EXPECT_TRUE(Probe::apply(*model, started, context()));

    EXPECT_EQ(model->state().currentEntry, started);
    EXPECT_EQ(ids(model->state().todayEntries), std::vector<QString> { QStringLiteral("a") });
    EXPECT_EQ(ids(model->state().weekEntries), std::vector<QString> { QStringLiteral("a") });
    // The seeded prompt names "old", not the started entry, and applying the started entry clears
    // it.
    EXPECT_FALSE(model->state().idlePrompt);
}

// A stopped record clears the current entry when its id equals the current entry's id, or when its
// timer equals that entry's timer. When the current entry has no timer, it also clears when the
// record's timer equals the current entry's id. The current entry must still be running for any of
// this to apply. The pending stop, together with its date, goes only when its id is the cleared
// entry's id.
TEST_F(TrackerAppModelEntriesTest, TheStoppedRecordOfTheCurrentEntryClearsItAndItsPendingStop)
{
    struct Case {
        std::string name;
        TimeEntry current;
        QString pendingStopID;
        TimeEntry applied;
        bool currentCleared;
        bool pendingStopCleared;
    };
    const std::vector<Case> cases = {
        { "the same id", running(QStringLiteral("run-1"), QStringLiteral("timer-1")), QStringLiteral("run-1"),
            finished(QStringLiteral("run-1"), QStringLiteral("timer-1"), kToday), true, true },
        { "the timer of the running entry", running(QStringLiteral("run-1"), QStringLiteral("timer-1")),
            QStringLiteral("run-1"), finished(QStringLiteral("srv-5"), QStringLiteral("timer-1"), kToday), true, true },
        { "the id of a running entry without a timer", running(QStringLiteral("run-1"), std::nullopt),
            QStringLiteral("run-1"), finished(QStringLiteral("srv-5"), QStringLiteral("run-1"), kToday), true, true },
        { "a pending stop of another entry stays", running(QStringLiteral("run-1"), QStringLiteral("timer-1")),
            QStringLiteral("run-0"), finished(QStringLiteral("srv-5"), QStringLiteral("timer-1"), kToday), true,
            false },
        { "another timer is no record of it", running(QStringLiteral("run-1"), QStringLiteral("timer-1")),
            QStringLiteral("run-1"), finished(QStringLiteral("srv-5"), QStringLiteral("timer-2"), kToday), false,
            false },
        { "a stopped current entry's timer is not matched",
            finished(QStringLiteral("run-1"), QStringLiteral("timer-1"), kToday), QStringLiteral("run-1"),
            finished(QStringLiteral("srv-5"), QStringLiteral("timer-1"), kYesterday), false, false },
    };
    // older sits in both lists, so each case can show where the applied record is inserted.
    const TimeEntry older = finished(QStringLiteral("older"), std::nullopt, kToday);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every field is written again in each case, so no case inherits state from the one
        // before.
        TrackerAppModelProbe::writer(*model).setCurrentEntry(c.current);
        TrackerAppModelProbe::writer(*model).setPendingStopEntryID(c.pendingStopID);
        // The date is seeded so the test can check that it clears together with the pending stop
        // id.
        Probe::setPendingStopDate(*model, kNow);
        TrackerAppModelProbe::writer(*model).setTodayEntries({ older });
        TrackerAppModelProbe::writer(*model).setWeekEntries({ older });

        EXPECT_TRUE(Probe::apply(*model, c.applied, context()));

        EXPECT_EQ(model->state().currentEntry.has_value(), !c.currentCleared);
        EXPECT_EQ(model->state().pendingStopEntryID.has_value(), !c.pendingStopCleared);
        EXPECT_EQ(Probe::pendingStopDate(*model).has_value(), !c.pendingStopCleared);
        // The record enters the today list ahead of older only when it is filed under today. In
        // the last case it is filed under yesterday and so stays out.
        const bool today = c.applied.workDate == kToday;
        EXPECT_EQ(ids(model->state().todayEntries),
            (today ? std::vector { c.applied.id, older.id } : std::vector { older.id }));
        // Both kToday and kYesterday fall in this week, so every applied record enters the week
        // list first.
        EXPECT_EQ(ids(model->state().weekEntries), (std::vector { c.applied.id, older.id }));
    }
}

// Applying a stopped entry replaces the listed entry with the same id in the lists its work date
// belongs to, and removes it from the others.
TEST_F(TrackerAppModelEntriesTest, AStoppedEntryEntersOnlyTheListsItBelongsTo)
{
    const TimeEntry listed = finished(QStringLiteral("a"), QStringLiteral("timer-a"), kToday);
    const TimeEntry other = finished(QStringLiteral("o"), std::nullopt, kYesterday);
    struct Case {
        std::string name;
        Instant workDate;
        std::vector<QString> today;
        std::vector<QString> week;
    };
    const std::vector<Case> cases = {
        { "today", kToday, { "a", "o" }, { "a", "o" } },
        { "earlier this week", kYesterday, { "o" }, { "a", "o" } },
        { "last month", at("2024-02-13T10:00:00Z"), { "o" }, { "o" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackerAppModelProbe::writer(*model).setTodayEntries({ listed, other });
        TrackerAppModelProbe::writer(*model).setWeekEntries({ listed, other });
        // The applied entry has the same id and timer as listed. "a" either keeps its place or
        // leaves the list, while "o" is left alone.
        EXPECT_TRUE(
            Probe::apply(*model, finished(QStringLiteral("a"), QStringLiteral("timer-a"), c.workDate), context()));
        EXPECT_EQ(ids(model->state().todayEntries), c.today);
        EXPECT_EQ(ids(model->state().weekEntries), c.week);
    }
}

// Removing by id clears the current entry when the ids match and drops every copy from both lists.
TEST_F(TrackerAppModelEntriesTest, RemovingTakesTheEntryOutOfTheCurrentEntryAndBothLists)
{
    const TimeEntry a = finished(QStringLiteral("a"), std::nullopt, kToday);
    const TimeEntry b = finished(QStringLiteral("b"), std::nullopt, kToday);
    const TimeEntry c = finished(QStringLiteral("c"), std::nullopt, kYesterday);
    const TimeEntry current = running(QStringLiteral("b"), QStringLiteral("timer-b"));
    const IdlePrompt prompt(FakeUuidSource::nth(80), QStringLiteral("b"), 400, kNow);
    TrackerAppModelProbe::writer(*model).setCurrentEntry(current);
    TrackerAppModelProbe::writer(*model).setPendingStopEntryID(QStringLiteral("b"));
    TrackerAppModelProbe::writer(*model).setIdlePrompt(prompt);
    // b appears twice in the today list so the test can show that every copy goes.
    TrackerAppModelProbe::writer(*model).setTodayEntries({ a, b, b });
    TrackerAppModelProbe::writer(*model).setWeekEntries({ c, b, a });

    // An id that is nowhere changes nothing.
    EXPECT_TRUE(Probe::removeEntry(*model, QStringLiteral("x"), context()));
    EXPECT_EQ(model->state().currentEntry, current);
    EXPECT_EQ(ids(model->state().todayEntries), (std::vector<QString> { "a", "b", "b" }));
    EXPECT_EQ(ids(model->state().weekEntries), (std::vector<QString> { "c", "b", "a" }));

    // current has id "b" although its timer differs, so matching is by id.
    EXPECT_TRUE(Probe::removeEntry(*model, QStringLiteral("b"), context()));
    EXPECT_FALSE(model->state().currentEntry);
    EXPECT_EQ(ids(model->state().todayEntries), std::vector<QString> { "a" });
    EXPECT_EQ(ids(model->state().weekEntries), (std::vector<QString> { "c", "a" }));
    // The stop marker and the idle prompt are other members' business.
    EXPECT_EQ(model->state().pendingStopEntryID, QStringLiteral("b"));
    EXPECT_EQ(model->state().idlePrompt, prompt);
}

TEST_F(TrackerAppModelEntriesTest, AStaleContextChangesNothing)
{
    const TimeEntry current = running(QStringLiteral("run-1"), QStringLiteral("timer-1"));
    const TimeEntry listed = finished(QStringLiteral("a"), std::nullopt, kToday);
    TrackerAppModelProbe::writer(*model).setCurrentEntry(current);
    TrackerAppModelProbe::writer(*model).setPendingStopEntryID(current.id);
    TrackerAppModelProbe::writer(*model).setTodayEntries({ listed });
    TrackerAppModelProbe::writer(*model).setWeekEntries({ listed });
    // This context is taken before the invalidation below, so it carries the old generation.
    const ResponseContext beforeSignOut = context();
    Probe::invalidateAsyncResponses(*model);
    // This context has the current generation but names another owner, so it is refused on the
    // owner alone.
    const ResponseContext ofAnotherOwner { context().generation, QStringLiteral("user-7") };
    // changes counts the state changes the model publishes. An unchanged count shows that the
    // refused calls published nothing.
    const int published = changes;

    // Each call returns false for both contexts, whether it would have added, started or removed
    // an entry.
    for (const ResponseContext& stale : { beforeSignOut, ofAnotherOwner }) {
        EXPECT_FALSE(Probe::apply(*model, finished(QStringLiteral("srv-5"), QStringLiteral("timer-1"), kToday), stale));
        EXPECT_FALSE(Probe::apply(*model, running(QStringLiteral("r"), std::nullopt), stale));
        EXPECT_FALSE(Probe::removeEntry(*model, listed.id, stale));
        EXPECT_FALSE(Probe::removeEntry(*model, current.id, stale));
    }

    EXPECT_EQ(changes, published);
    EXPECT_EQ(model->state().currentEntry, current);
    EXPECT_EQ(model->state().pendingStopEntryID, current.id);
    EXPECT_EQ(ids(model->state().todayEntries), std::vector<QString> { "a" });
    EXPECT_EQ(ids(model->state().weekEntries), std::vector<QString> { "a" });
}

// Membership is decided in one of three ways. With no server texts, today is the calendar day
// there and the week runs from Monday 00:00 there up to, but not including, the next Monday. A
// server today text is compared with the entry's work date there. When both server week bounds are
// given, the week includes both end days; with only one bound, the calendar week is used and the
// single bound is ignored.
TEST_F(TrackerAppModelEntriesTest, TodayAndTheWeekFollowTheOrganisationsZoneAndTheServersDates)
{
    struct Case {
        std::string name;
        std::optional<QString> today;
        std::optional<QString> weekStart;
        std::optional<QString> weekEnd;
        Instant workDate;
        bool inToday;
        bool inWeek;
    };
    // An empty optional stands for a date text the server did not send.
    const std::optional<QString> none;
    const QString monday = QStringLiteral("2024-03-11");
    const QString sunday = QStringLiteral("2024-03-17");
    // Worked example: 09:59 UTC on 13 March is 23:59 on Wednesday 13 March there. It is not today,
    // the 14th, but it is inside the week that began on 11 March.
    const std::vector<Case> cases = {
        // By the clock, in the organisation's calendar.
        { "today there", none, none, none, kToday, true, true },
        { "a minute before midnight there, the same UTC day", none, none, none, at("2024-03-13T09:59:00Z"), false,
            true },
        { "the week's first midnight there", none, none, none, kWeekStart, false, true },
        { "a minute before the week there", none, none, none, at("2024-03-10T09:59:00Z"), false, false },
        { "the week's last minute there", none, none, none, at("2024-03-17T09:59:00Z"), false, true },
        // The next week's first day belongs to that week alone, as in the offline layer's totals.
        { "the next week's first midnight", none, none, none, kNextWeekStart, false, false },
        { "a minute into the next week", none, none, none, at("2024-03-17T10:01:00Z"), false, false },
        // By the server's texts, compared with the work day there.
        { "the server's today", QStringLiteral("2024-03-14"), monday, sunday, kToday, true, true },
        { "the server still on the day before", QStringLiteral("2024-03-13"), monday, sunday, kToday, false, true },
        { "the day before, as the server sees it", QStringLiteral("2024-03-13"), monday, sunday, kYesterday, true,
            true },
        { "the server's first day", none, monday, sunday, kWeekStart, false, true },
        { "the server's last day", none, monday, sunday, at("2024-03-16T10:00:00Z"), false, true },
        { "the day after the server's week", none, monday, sunday, kNextWeekStart, false, false },
        { "the day before the server's week", none, monday, sunday, at("2024-03-09T10:00:00Z"), false, false },
        // One bound alone: the calendar's week.
        { "only a start", none, QStringLiteral("2024-03-18"), none, kWeekStart, false, true },
        { "only a start, next week's midnight", none, monday, none, kNextWeekStart, false, false },
        { "only an end", none, none, QStringLiteral("2024-03-01"), kToday, true, true },
        { "only an end, before the week", none, none, sunday, at("2024-03-09T10:00:00Z"), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites all three texts, so a bound left over from an earlier case cannot
        // leak into the next.
        TrackerAppModelProbe::writer(*model).setTodayWorkDate(c.today);
        TrackerAppModelProbe::writer(*model).setWeekStartWorkDate(c.weekStart);
        TrackerAppModelProbe::writer(*model).setWeekEndWorkDate(c.weekEnd);
        const TimeEntry entry = finished(QStringLiteral("e"), std::nullopt, c.workDate);
        EXPECT_EQ(Probe::belongsToToday(*model, entry), c.inToday);
        EXPECT_EQ(Probe::belongsToWeek(*model, entry), c.inWeek);
    }
    // kToday is 10:00 UTC on 13 March, plus 14 hours is 00:00 on 14 March there, so the date text
    // is that day and not the UTC one.
    EXPECT_EQ(Probe::workDateString(*model, finished(QStringLiteral("e"), std::nullopt, kToday)),
        QStringLiteral("2024-03-14"));
}

// continuesExistingWork compares the calendar days of its first two instants in the organisation's
// zone, not their UTC days.
TEST_F(TrackerAppModelEntriesTest, ContinuingExistingWorkMeansAnotherDayInTheCalendar)
{
    // The calendar is built from the same settings the fixture stores, but apart from the model.
    const OrganizationCalendar calendar = OrganizationTimeSettings(kZone, 1).calendar();
    // kToday is 00:00 on 14 March there and kNow is 00:30 the same day, so it is the same day and
    // false.
    EXPECT_FALSE(continuesExistingWork(kToday, kNow, calendar));
    // The same UTC day, another day there.
    EXPECT_TRUE(continuesExistingWork(at("2024-03-13T09:59:59Z"), kNow, calendar));
    // Another UTC day, the same day there.
    EXPECT_FALSE(continuesExistingWork(kYesterday, at("2024-03-13T09:00:00Z"), calendar));
}

// An entry counts as the same work when it has another id and the same project id, task id, note
// (compared case-sensitively) and billable flag. Names and dates do not count.
TEST_F(TrackerAppModelEntriesTest, SameWorkIsTheSameProjectTaskNoteAndBillableFlagUnderAnotherID)
{
    const TimeEntry given = finished(QStringLiteral("given"), std::nullopt, kToday);
    // Copies the given entry's fields under another id and applies one change. Each case then
    // differs from the given entry in exactly the field its name mentions.
    const auto variant = [&](const QString& id, auto change) {
        TimeEntry entry = finished(id, std::nullopt, kToday);
        change(entry);
        return entry;
    };
    struct Case {
        std::string name;
        TimeEntry listed;
        bool same;
    };
    const std::vector<Case> cases = {
        { "all equal", variant(QStringLiteral("e"), [](TimeEntry&) {}), true },
        { "the entry itself", variant(QStringLiteral("given"), [](TimeEntry&) {}), false },
        { "another project", variant(QStringLiteral("e"), [](TimeEntry& e) { e.projectID = QStringLiteral("p2"); }),
            false },
        { "another task", variant(QStringLiteral("e"), [](TimeEntry& e) { e.taskID = QString(); }), false },
        { "the note in other case",
            variant(QStringLiteral("e"), [](TimeEntry& e) { e.note = QStringLiteral("planning"); }), false },
        { "not billable", variant(QStringLiteral("e"), [](TimeEntry& e) { e.isBillable = false; }), false },
        { "other names and times",
            variant(QStringLiteral("e"),
                [](TimeEntry& e) {
                    e.projectName = QStringLiteral("Renamed");
                    e.workDate = kYesterday;
                }),
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list holds only the candidate, so the lookup returns either that entry or nothing.
        TrackerAppModelProbe::writer(*model).setTodayEntries({ c.listed });
        const std::optional<TimeEntry> found = TrackerAppModelProbe::todayEntryForSameWork(*model, given);
        EXPECT_EQ(found.has_value(), c.same);
        // The dereference is guarded so that a wrong has_value result reports as a failure and
        // does not crash.
        if (c.same && found) {
            EXPECT_EQ(*found, c.listed);
        }
    }
}

// A running current entry filed under today, with another id and the same work, wins over the
// list. Otherwise the listed match with the latest start wins, and among equal starts the first
// one listed wins.
TEST_F(TrackerAppModelEntriesTest, TheRunningEntryOfTodayComesFirstThenTheLatestStart)
{
    const TimeEntry given = finished(QStringLiteral("given"), std::nullopt, kToday);
    const TimeEntry early = finished(QStringLiteral("early"), std::nullopt, kToday, at("2024-03-13T10:10:00Z"));
    const TimeEntry late = finished(QStringLiteral("late"), std::nullopt, kToday, at("2024-03-13T10:20:00Z"));
    const TimeEntry lateToo = finished(QStringLiteral("late-too"), std::nullopt, kToday, at("2024-03-13T10:20:00Z"));
    // The given entry is listed too, but its own id rules it out.
    TrackerAppModelProbe::writer(*model).setTodayEntries({ early, late, lateToo, given });

    // The latest start wins; of equal starts the first listed.
    EXPECT_EQ(TrackerAppModelProbe::todayEntryForSameWork(*model, given)->id, QStringLiteral("late"));

    const TimeEntry runningToday = running(QStringLiteral("run"), QStringLiteral("timer-run"));
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningToday);
    // The helpers give runningToday the same project, task, note and billable flag as given, so it
    // counts as the same work and is returned whole.
    EXPECT_EQ(TrackerAppModelProbe::todayEntryForSameWork(*model, given), runningToday);

    // Not of today, not running, or the given entry itself: the list decides.
    for (const TimeEntry& current : { running(QStringLiteral("run"), std::nullopt, kYesterday),
             finished(QStringLiteral("run"), std::nullopt, kToday, at("2024-03-13T10:25:00Z")),
             running(QStringLiteral("given"), std::nullopt) }) {
        SCOPED_TRACE(current.id.toStdString());
        TrackerAppModelProbe::writer(*model).setCurrentEntry(current);
        EXPECT_EQ(TrackerAppModelProbe::todayEntryForSameWork(*model, given)->id, QStringLiteral("late"));
    }

    // The listed entries are not tested against today again.
    const TimeEntry stale = finished(QStringLiteral("stale"), std::nullopt, kYesterday, at("2024-03-13T10:29:00Z"));
    TrackerAppModelProbe::writer(*model).setTodayEntries({ late, stale });
    EXPECT_EQ(TrackerAppModelProbe::todayEntryForSameWork(*model, given)->id, QStringLiteral("stale"));

    TrackerAppModelProbe::writer(*model).setCurrentEntry(std::nullopt);
    // With only the given entry listed and no current entry, there is nothing else to match.
    TrackerAppModelProbe::writer(*model).setTodayEntries({ given });
    EXPECT_FALSE(TrackerAppModelProbe::todayEntryForSameWork(*model, given));
}

// This fixture adds a fixed queued-action id and a request builder for starting a timer.
class TrackerAppModelPendingStartTest : public TrackerAppModelEntriesTest {
protected:
    // Lower-case letters in its text: the placeholder's id takes the upper-case form.
    const QUuid actionID = QUuid::fromString(QStringLiteral("a0b1c2d3-e4f5-4a6b-8c7d-9e0f1a2b3c4d"));
    // The placeholder id is "pending-start-" followed by the action id's text in upper case. It is
    // written out here so the tests check the case conversion as well.
    const QString placeholderID = QStringLiteral("pending-start-A0B1C2D3-E4F5-4A6B-8C7D-9E0F1A2B3C4D");

    // The queued action carries only its id and a creation time equal to kNow. Its other fields
    // keep their defaults.
    QueuedAction action() const
    {
        QueuedAction result;
        result.id = actionID;
        result.createdAt = kNow;
        return result;
    }

    // The optional start, work date and duration default to absent, and the cases below show how
    // each absence is filled.
    static StartTimerRequest request(const QString& projectID, std::optional<QString> taskID,
        std::optional<qint64> durationSeconds = std::nullopt, std::optional<Instant> startedAt = std::nullopt,
        std::optional<Instant> workDate = std::nullopt)
    {
        return StartTimerRequest({ .projectID = projectID,
            .taskID = std::move(taskID),
            .note = QStringLiteral("Planning"),
            .isBillable = true,
            .startedAt = startedAt,
            .workDate = workDate,
            .durationSeconds = durationSeconds });
    }
};

// Names come from the assignment for p1 and t1. A typed duration becomes a closed seed segment
// ahead of the live one.
TEST_F(TrackerAppModelPendingStartTest, APlaceholderWithATypedDurationShowsItAheadOfTheRunningTime)
{
    TrackerAppModelProbe::writer(*model).setAssignments({ assignment(QStringLiteral("p1"), QStringLiteral("t1"),
        QStringLiteral("Design"), QStringLiteral("Acme"), QStringLiteral("Review")) });

    // The live segment takes the next fake UUID handed out, so the count is read before the call.
    const quint64 uuidsBefore = uuids.count();
    // 5400 seconds is an hour and a half already worked.
    Probe::setPendingStart(*model, action(), request(QStringLiteral("p1"), QStringLiteral("t1"), 5400));

    const TimeEntry expected({ .id = placeholderID,
        .projectID = QStringLiteral("p1"),
        .projectName = QStringLiteral("Design"),
        .clientName = QStringLiteral("Acme"),
        .taskID = QStringLiteral("t1"),
        .taskName = QStringLiteral("Review"),
        .note = QStringLiteral("Planning"),
        .isBillable = true,
        .startedAt = kNow,
        .durationSeconds = 5400,
        .workDate = kToday,
        .segments = { TimeEntrySegment(placeholderID + QStringLiteral("-seed"), kNow, kNow, 5400),
            TimeEntrySegment(canonicalUuidText(FakeUuidSource::nth(uuidsBefore + 1)), kNow) } });
    EXPECT_EQ(model->state().pendingStartActionID, actionID);
    EXPECT_TRUE(model->isPendingStart());
    ASSERT_TRUE(model->state().currentEntry);
    EXPECT_EQ(*model->state().currentEntry, expected);
    EXPECT_TRUE(model->state().currentEntry->isRunning());
    // Elapsed time is the seed's 5400 seconds plus the open segment's running time. A minute later
    // that gives 5400 + 60 = 5460.
    EXPECT_EQ(model->state().currentEntry->elapsed(kNow), 5400);
    EXPECT_EQ(model->state().currentEntry->elapsed(kNow.addSeconds(qint64(60))), 5460);
}

// An explicit start also sets the work date, taken as that start's day there. An explicit work
// date is kept as given.
TEST_F(TrackerAppModelPendingStartTest, ThePlaceholdersStartWorkDateAndSegmentsFollowTheRequest)
{
    const Instant lastWeek = at("2024-03-05T10:00:00Z");
    // 23:30 on Wednesday 13 March there.
    const Instant lateLastNight = at("2024-03-13T09:30:00Z");
    struct Case {
        std::string name;
        StartTimerRequest request;
        Instant startedAt;
        Instant workDate;
        qint64 duration;
    };
    const std::vector<Case> cases = {
        { "nothing given", request("p1", "t1"), kNow, kToday, 0 },
        { "a duration of 0", request("p1", "t1", 0), kNow, kToday, 0 },
        { "a start of the day before there", request("p1", "t1", std::nullopt, lateLastNight), lateLastNight,
            kYesterday, 0 },
        { "a work date", request("p1", "t1", 60, std::nullopt, lastWeek), kNow, lastWeek, 60 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is read again in each case because every placeholder takes a new UUID for its
        // live segment.
        const quint64 uuidsBefore = uuids.count();
        Probe::setPendingStart(*model, action(), c.request);
        ASSERT_TRUE(model->state().currentEntry);
        const TimeEntry& placeholder = *model->state().currentEntry;
        EXPECT_EQ(placeholder.startedAt, c.startedAt);
        EXPECT_EQ(placeholder.workDate, c.workDate);
        EXPECT_EQ(placeholder.durationSeconds, c.duration);
        const TimeEntrySegment live(canonicalUuidText(FakeUuidSource::nth(uuidsBefore + 1)), c.startedAt);
        // A duration of 0 or none adds no seed segment, leaving only the open one.
        if (c.duration == 0)
            EXPECT_EQ(placeholder.segments, std::vector { live });
        else
            EXPECT_EQ(placeholder.segments,
                (std::vector {
                    TimeEntrySegment(placeholderID + QStringLiteral("-seed"), c.startedAt, c.startedAt, c.duration),
                    live }));
    }
}

// Names come from the first assignment in list order that matches both project and task. Without a
// match, they come from the selected assignment; without a selection, from fixed texts. The
// placeholder always keeps the request's project id.
TEST_F(TrackerAppModelPendingStartTest, ThePlaceholdersNamesComeFromTheAssignmentTheSelectionOrFixedTexts)
{
    const Assignment general = assignment(
        QStringLiteral("p1"), QString(), QStringLiteral("Design"), QStringLiteral("Acme"), QStringLiteral("General"));
    const Assignment review = assignment(QStringLiteral("p1"), QStringLiteral("t1"), QStringLiteral("Design"),
        QStringLiteral("Acme"), QStringLiteral("Review"));
    const Assignment reviewCopy = assignment(QStringLiteral("p1"), QStringLiteral("t1"), QStringLiteral("Design (old)"),
        QStringLiteral("Acme Ltd"), QStringLiteral("Review (old)"));
    const Assignment selected = assignment(QStringLiteral("p9"), QStringLiteral("t9"), QStringLiteral("Other"),
        QStringLiteral("Globex"), QStringLiteral("Support"));
    struct Case {
        std::string name;
        StartTimerRequest request;
        std::optional<Assignment> selection;
        QString taskID;
        std::vector<QString> names;
    };
    const std::vector<Case> cases = {
        { "the first matching assignment", request("p1", "t1"), selected, "t1", { "Design", "Acme", "Review" } },
        { "no task matches the empty task", request("p1", std::nullopt), selected, "",
            { "Design", "Acme", "General" } },
        { "no match: the selection", request("p2", "t1"), selected, "t1", { "Other", "Globex", "Support" } },
        { "neither", request("p2", "t1"), std::nullopt, "t1", { "Selected project", "Client", "General work" } },
    };
    // review comes before reviewCopy, so the first match wins over a later duplicate with other
    // names.
    TrackerAppModelProbe::writer(*model).setAssignments({ general, review, reviewCopy });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection is changed through the public setter, and each case sets it again.
        model->setSelectedAssignment(c.selection);
        Probe::setPendingStart(*model, action(), c.request);
        ASSERT_TRUE(model->state().currentEntry);
        const TimeEntry& placeholder = *model->state().currentEntry;
        // In the "no match: the selection" case the names are taken from p9, yet the project id
        // stays p2 from the request.
        EXPECT_EQ(placeholder.projectID, c.request.projectID);
        EXPECT_EQ(placeholder.taskID, c.taskID);
        EXPECT_EQ((std::vector { placeholder.projectName, placeholder.clientName, placeholder.taskName }), c.names);
    }
}

// Clearing with an id that is not the pending start's own leaves everything alone. With its own
// id, the marker goes, and the current entry goes only while it is still the placeholder.
TEST_F(TrackerAppModelPendingStartTest, ClearingAPendingStartTouchesOnlyItsOwnMarkerAndPlaceholder)
{
    const QUuid otherID = FakeUuidSource::nth(70);
    const TimeEntry serverEntry = running(QStringLiteral("srv-1"), QStringLiteral("timer-1"));
    struct Case {
        std::string name;
        bool pending;
        bool placeholderShown;
        QUuid cleared;
        bool markerKept;
        bool currentKept;
    };
    const std::vector<Case> cases = {
        { "its own start", true, true, actionID, false, false },
        { "another start", true, true, otherID, true, true },
        { "the server's entry already shown", true, false, actionID, false, true },
        { "no start pending", false, true, actionID, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case begins with a new pending start, which overwrites the previous case's marker
        // and placeholder.
        Probe::setPendingStart(*model, action(), request("p1", "t1"));
        if (!c.placeholderShown)
            TrackerAppModelProbe::writer(*model).setCurrentEntry(serverEntry);
        if (!c.pending)
            TrackerAppModelProbe::writer(*model).setPendingStartActionID(std::nullopt);
        // The current entry is copied before clearing so that "kept" can be checked against
        // exactly what was shown.
        const std::optional<TimeEntry> current = model->state().currentEntry;

        Probe::clearPendingStart(*model, c.cleared);

        EXPECT_EQ(model->state().pendingStartActionID, c.markerKept ? std::optional(actionID) : std::nullopt);
        EXPECT_EQ(model->state().currentEntry, c.currentKept ? current : std::nullopt);
    }
}

} // namespace
