/*
 * Checks OfflineProjection's four functions on hand-built snapshots. place puts one entry into a
 * snapshot's week list and current timer, and stopped closes an entry at a given instant.
 * displayEntry moves a running entry's start times back by a clock offset. projected derives the
 * day's and week's lists and totals from cached week entries in the organisation's time zone.
 * Entries come from small helpers that work from a work date, so each expected number can be
 * traced to seconds.
 */
#include "OfflineProjection.h"
#include "../model/ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace tallyfern {

// Google Test finds this overload by argument-dependent lookup, so it has to sit in TimeSummary's
// namespace; failing comparisons of summaries then print JSON.
inline void PrintTo(const TimeSummary& value, std::ostream* out)
{
    printAsJson(value, out);
}

} // namespace tallyfern

namespace {

// Tokyo has no daylight saving, and weeks starting on Sunday differ from the server default.
const OrganizationTimeSettings kTokyoSunday(QStringLiteral("Asia/Tokyo"), 0);

// Midnight of the ISO date in `zone`; the codec's optional is dereferenced directly, so only dates
// it accepts are passed here.
Instant workDay(const char* date, const QTimeZone& zone)
{
    return *TimeTrackerDateCodec::workDate(QString::fromLatin1(date), zone);
}

// Starts one hour into its work date and lasts `seconds`: with 300 it runs from workDate + 3600 to
// workDate + 3900 with durationSeconds 300, so totals read straight off the arguments.
TimeEntry finished(
    const char* id, std::optional<QString> timerID, Instant workDate, qint64 seconds, bool billable = false)
{
    return TimeEntry({ .id = QString::fromLatin1(id),
        .timerID = std::move(timerID),
        .isBillable = billable,
        .startedAt = workDate.addSeconds(qint64(3600)),
        .endedAt = workDate.addSeconds(qint64(3600) + seconds),
        .durationSeconds = seconds,
        .workDate = workDate });
}

// No end and no duration, only one open segment starting with the entry, which is the shape
// stopped and displayEntry act on.
TimeEntry running(const char* id, std::optional<QString> timerID, Instant startedAt, Instant workDate)
{
    return TimeEntry({ .id = QString::fromLatin1(id),
        .timerID = std::move(timerID),
        .startedAt = startedAt,
        .workDate = workDate,
        .segments = { TimeEntrySegment("open", startedAt) } });
}

// Keeps list order, so comparisons also check where place put each entry.
std::vector<QString> ids(const std::vector<TimeEntry>& entries)
{
    std::vector<QString> result;
    for (const TimeEntry& entry : entries)
        result.push_back(entry.id);
    return result;
}

} // namespace

TEST(OfflineProjectionPlace, RunningEntriesBecomeCurrentAndStoppedOnesEndIt)
{
    const Instant day = workDay("2024-03-05", kTokyoSunday.timeZone());
    TrackerSnapshot snapshot;
    snapshot.current = running("other", "t-other", day.addSeconds(qint64(60)), day);
    snapshot.weekEntries = { *snapshot.current };

    // A stopped entry ends whatever ran, even another timer.
    OfflineProjection::place(finished("e1", "t1", day, 300), snapshot);
    EXPECT_FALSE(snapshot.current);
    // The placed entry goes to the front, and the previously running 'other' stays listed behind
    // it.
    EXPECT_EQ(ids(snapshot.weekEntries), (std::vector<QString> { "e1", "other" }));

    const TimeEntry started = running("e2", std::nullopt, day.addSeconds(qint64(900)), day);
    OfflineProjection::place(started, snapshot);
    EXPECT_EQ(snapshot.current, started);
    // Placed twice: once, at the front.
    OfflineProjection::place(finished("e1", "t1", day, 400), snapshot);
    // The second e1 replaces the first instead of joining it, the running e2 stays listed, and the
    // 400 s below shows that the newer copy won.
    EXPECT_EQ(ids(snapshot.weekEntries), (std::vector<QString> { "e1", "e2", "other" }));
    EXPECT_EQ(snapshot.weekEntries.front().durationSeconds, 400);
}

TEST(OfflineProjectionPlace, ARunningTimerReplacesAllItsPiecesAStoppedOneOnlyThatDays)
{
    const QTimeZone zone = kTokyoSunday.timeZone();
    const Instant monday = workDay("2024-03-04", zone);
    const Instant tuesday = workDay("2024-03-05", zone);
    const std::vector<TimeEntry> week {
        finished("piece-mon", "t1", monday, 100),
        finished("piece-tue", "t1", tuesday, 200),
        // Its id is the timer's id but it has no timer id: only the same-day rule reaches it.
        finished("t1", std::nullopt, monday, 50),
        finished("unrelated", "t2", tuesday, 300),
    };

    TrackerSnapshot resumed { .weekEntries = week };
    OfflineProjection::place(running("local", "t1", tuesday.addSeconds(qint64(7200)), tuesday), resumed);
    // A running t1 on Tuesday removes both t1 pieces, Monday's too, but not the entry whose id is
    // "t1": this rule matches timer ids only.
    EXPECT_EQ(ids(resumed.weekEntries), (std::vector<QString> { "local", "t1", "unrelated" }));

    TrackerSnapshot stopped { .weekEntries = week };
    OfflineProjection::place(finished("closed", "t1", tuesday, 250), stopped);
    // A stopped t1 on Tuesday removes piece-tue only; Monday's piece and the entry "t1" stay.
    EXPECT_EQ(ids(stopped.weekEntries), (std::vector<QString> { "closed", "piece-mon", "t1", "unrelated" }));

    // Without a timer id the entry's own id is its timer key.
    TrackerSnapshot byId { .weekEntries = week };
    OfflineProjection::place(finished("t1-new", "t1", monday, 10), byId);
    // On Monday the same-day rule removes piece-mon and the entry "t1", while Tuesday's piece
    // stays.
    EXPECT_EQ(ids(byId.weekEntries), (std::vector<QString> { "t1-new", "piece-tue", "unrelated" }));
}

TEST(OfflineProjectionStopped, CountsWhatWasTrackedAndClosesOpenSegments)
{
    const Instant resumedAt = instantAt("2024-03-05T10:00:00Z");
    TimeEntry resumed = running("e1", "t1", instantAt("2024-03-05T08:00:00Z"), workDay("2024-03-05", QTimeZone::utc()));
    resumed.durationSeconds = 600;
    // 600 s already sit in the closed carrier segment, and the open segment starts at resumedAt,
    // as after a resume.
    resumed.segments = { TimeEntrySegment("carrier", resumedAt, resumedAt, 600), TimeEntrySegment("open", resumedAt) };

    // 90.75 s into the open segment: the end keeps the fraction, the segment records whole seconds
    // (90), and the total is 600 + 90 = 690.
    const TimeEntry closed = OfflineProjection::stopped(resumed, resumedAt.addSeconds(90.75));
    EXPECT_EQ(closed.endedAt, resumedAt.addSeconds(90.75));
    EXPECT_EQ(closed.durationSeconds, 690);
    ASSERT_EQ(closed.segments.size(), 2u);
    EXPECT_EQ(closed.segments[0], resumed.segments[0]);
    EXPECT_EQ(closed.segments[1].endedAt, resumedAt.addSeconds(90.75));
    EXPECT_EQ(closed.segments[1].durationSeconds, 90);

    // A time before the open segment began: 0, kept as a recorded 0 rather than dropped.
    const TimeEntry early = OfflineProjection::stopped(resumed, resumedAt.addSeconds(qint64(-30)));
    EXPECT_EQ(early.segments[1].durationSeconds, std::optional<qint64>(0));
    // The total stays at the carrier's 600; nothing is subtracted.
    EXPECT_EQ(early.durationSeconds, 600);

    // Without segments: whole seconds since the start.
    const TimeEntry bare({ .id = "e2", .startedAt = resumedAt });
    // 59.9 s truncates to 59 and is not rounded to 60.
    EXPECT_EQ(OfflineProjection::stopped(bare, resumedAt.addSeconds(59.9)).durationSeconds, 59);

    // An entry that is not running keeps its own duration.
    TimeEntry unresolved({ .id = "e3", .startedAt = resumedAt, .durationSeconds = 42 });
    unresolved.hasUnresolvedSourceTimestamps = true;
    // 1000 s after the start would give 1000; the flag keeps the stored 42.
    EXPECT_EQ(OfflineProjection::stopped(unresolved, resumedAt.addSeconds(qint64(1000))).durationSeconds, 42);
}

TEST(OfflineProjectionDisplayEntry, MovesOnlyRunningStartTimes)
{
    const Instant start = instantAt("2024-03-05T08:00:00Z");
    const Instant resumedAt = instantAt("2024-03-05T09:00:00Z");
    TimeEntry entry = running("e1", "t1", start, workDay("2024-03-05", QTimeZone::utc()));
    entry.segments = { TimeEntrySegment("carrier", resumedAt, resumedAt, 600), TimeEntrySegment("open", resumedAt) };

    // Both the entry's start and the open segment's start move back by 30.5 s, fraction kept; the
    // carrier segment does not move.
    const TimeEntry shown = OfflineProjection::displayEntry(entry, 30.5);
    EXPECT_EQ(shown.startedAt, start.addSeconds(-30.5));
    EXPECT_EQ(shown.segments[0], entry.segments[0]);
    EXPECT_EQ(shown.segments[1].startedAt, resumedAt.addSeconds(-30.5));
    // Work date and duration stay, so a shown entry keeps its day and totals do not change.
    EXPECT_EQ(shown.workDate, entry.workDate);
    EXPECT_EQ(shown.durationSeconds, entry.durationSeconds);

    const TimeEntry stopped = OfflineProjection::stopped(entry, resumedAt.addSeconds(qint64(60)));
    EXPECT_EQ(OfflineProjection::displayEntry(stopped, 30), stopped);
    TimeEntry unresolved = entry;
    unresolved.hasUnresolvedSourceTimestamps = true;
    // An entry flagged with unresolved source timestamps is also returned as it is, though it
    // still runs.
    EXPECT_EQ(OfflineProjection::displayEntry(unresolved, 30), unresolved);
}

TEST(OfflineProjectionProjected, FollowsTheDayOfTheOrganisationsZone)
{
    const QTimeZone zone = kTokyoSunday.timeZone();
    const Instant tuesday = workDay("2024-03-05", zone);
    const Instant wednesday = workDay("2024-03-06", zone);
    // todayWorkDate holds a non-date, so the expectations show that projected recomputes it.
    TrackerSnapshot cached { .offlineRevision = "rev",
        .weekEntries = { finished("tue", "t1", tuesday, 600, true), finished("wed", "t2", wednesday, 120) },
        .todayWorkDate = "stale",
        .organizationTimeSettings = kTokyoSunday };

    // In UTC both moments fall on 5 March; in Tokyo the second one is Wednesday.
    const TrackerSnapshot late = OfflineProjection::projected(cached, instantAt("2024-03-05T14:59:59Z"), 0);
    EXPECT_EQ(ids(late.todayEntries), (std::vector<QString> { "tue" }));
    // 14:59:59 UTC is 23:59:59 Tuesday in Tokyo (UTC+9): only "tue" counts, 600 s, all billable,
    // one entry.
    EXPECT_EQ(late.today, TimeSummary(600, 600, 1));
    EXPECT_EQ(late.todayWorkDate, QStringLiteral("2024-03-05"));

    const TrackerSnapshot next = OfflineProjection::projected(cached, instantAt("2024-03-05T15:00:00Z"), 0);
    EXPECT_EQ(ids(next.todayEntries), (std::vector<QString> { "wed" }));
    // "wed" is not billable, giving 120, 0, 1; the week adds both days to 720, 600, 2.
    EXPECT_EQ(next.today, TimeSummary(120, 0, 1));
    EXPECT_EQ(next.todayWorkDate, QStringLiteral("2024-03-06"));
    EXPECT_EQ(next.week, TimeSummary(720, 600, 2));
    EXPECT_EQ(next.offlineRevision, cached.offlineRevision);
}

TEST(OfflineProjectionProjected, CountsOnlyTheWeekThatHoldsNow)
{
    struct Case {
        const char* name;
        // None: the server default.
        std::optional<OrganizationTimeSettings> settings;
        const char* now;
        // Work dates, in the settings' zone, of entries of 60, 600, 6000 and 60000 seconds.
        const char* dates[4];
        TimeSummary week;
    };
    const OrganizationTimeSettings berlinMonday(QStringLiteral("Europe/Berlin"), 1);
    // With entries of 60, 600, 6000 and 60000 s, each total shows which dates fell in the week:
    // 6600 is the second and third, 60000 the fourth alone.
    const Case cases[] {
        // Saturday 23:59 in Tokyo: the week runs Sunday 3 to Saturday 9 March.
        { "last minute of the week", kTokyoSunday, "2024-03-09T14:59:00Z",
            { "2024-03-02", "2024-03-03", "2024-03-09", "2024-03-10" }, TimeSummary(6600, 0, 2) },
        // One minute later it is Sunday 10 March in Tokyo, still Saturday in UTC.
        { "first minute of the next", kTokyoSunday, "2024-03-09T15:00:00Z",
            { "2024-03-02", "2024-03-03", "2024-03-09", "2024-03-10" }, TimeSummary(60000, 0, 1) },
        // Daylight saving begins on Sunday 31 March: that week is an hour short, and the next
        // Monday's entry is not part of it.
        { "week with a daylight-saving change", berlinMonday, "2024-03-31T21:30:00Z",
            { "2024-03-24", "2024-03-25", "2024-03-31", "2024-04-01" }, TimeSummary(6600, 0, 2) },
        // Without settings: Singapore, weeks from Monday.
        { "server default", std::nullopt, "2024-03-10T15:59:00Z",
            { "2024-03-03", "2024-03-04", "2024-03-10", "2024-03-11" }, TimeSummary(6600, 0, 2) },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Work dates are built in the zone projected uses, the server default included, so the
        // midnights match.
        const QTimeZone zone = testCase.settings.value_or(OrganizationTimeSettings::serverDefault()).timeZone();
        TrackerSnapshot cached;
        const qint64 seconds[] { 60, 600, 6000, 60000 };
        for (int i = 0; i < 4; ++i) {
            const std::string id = std::to_string(i);
            cached.weekEntries.push_back(
                finished(id.c_str(), std::nullopt, workDay(testCase.dates[i], zone), seconds[i]));
        }
        // Empty in the last case, so projected must fall back to the server default itself.
        cached.organizationTimeSettings = testCase.settings;

        // In the Berlin case 21:30 UTC is 23:30 Sunday 31 March in summer time, the last hour of
        // the week from Monday 25th.
        const TrackerSnapshot projected = OfflineProjection::projected(cached, instantAt(testCase.now), 0);
        EXPECT_EQ(projected.week, testCase.week);
        // Entries of other weeks stay listed.
        EXPECT_EQ(projected.weekEntries, cached.weekEntries);
    }
}

TEST(OfflineProjectionProjected, CountsRunningTimeOnTheServerClockAndShowsItOnThisComputers)
{
    const QTimeZone zone = kTokyoSunday.timeZone();
    const Instant today = workDay("2024-03-05", zone);
    const Instant now = instantAt("2024-03-05T03:00:00Z");
    const TimeEntry current = running("e1", "t1", now.addSeconds(qint64(-1800)), today);
    const TrackerSnapshot cached { .current = current,
        .todayEntries = { finished("from-the-server", std::nullopt, today, 5) },
        .weekEntries = { current, finished("done", std::nullopt, today, 200) },
        .organizationTimeSettings = kTokyoSunday };

    // 45 s is this computer's clock offset; it moves start times for display only.
    const TrackerSnapshot projected = OfflineProjection::projected(cached, now, 45);
    // The day's list comes from the week's, not from the cached day's list.
    EXPECT_EQ(ids(projected.todayEntries), (std::vector<QString> { "e1", "done" }));
    // 1800 s running plus the 200 s "done" is 2000: running time counts from the unshifted start
    // (shifted it would be 2045), and the cached day's 5 s entry is ignored.
    EXPECT_EQ(projected.today, TimeSummary(2000, 0, 2));
    EXPECT_EQ(projected.week, TimeSummary(2000, 0, 2));
    // Every copy of the running entry, in current, the day's list and the week's, moves by the
    // same 45 s.
    const Instant shownStart = current.startedAt.addSeconds(qint64(-45));
    EXPECT_EQ(projected.current->startedAt, shownStart);
    EXPECT_EQ(projected.current->segments[0].startedAt, shownStart);
    EXPECT_EQ(projected.todayEntries[0].startedAt, shownStart);
    EXPECT_EQ(projected.weekEntries[0].startedAt, shownStart);
    EXPECT_EQ(projected.weekEntries[1], cached.weekEntries[1]);
}
