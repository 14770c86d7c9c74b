/*
 * Edits and projects the cached tracker snapshot. place() replaces earlier copies of an entry in
 * the week list, and stopped() closes an entry together with its open segments. projected()
 * rebuilds today's and the week's summaries from the week list, then shifts running start times
 * through displayEntry() for display. Every function works on copies, except place(), which edits
 * the snapshot it is given.
 */
#include "OfflineProjection.h"

#include "ElapsedSeconds.h"
#include "OrganizationTimeSettings.h"
#include "TimeTrackerDateCodec.h"
#include "WorkWeek.h"

#include <algorithm>
#include <iterator>

namespace tallyfern {

namespace {

std::vector<TimeEntry> forDisplay(const std::vector<TimeEntry>& entries, double offset)
{
    std::vector<TimeEntry> shown;
    shown.reserve(entries.size());
    for (const TimeEntry& entry : entries)
        shown.push_back(OfflineProjection::displayEntry(entry, offset));
    return shown;
}

// The totals of the entries whose work date lies in the week that holds `now`; none when the
// calendar cannot place that week.
TimeSummary weekSummary(const std::vector<TimeEntry>& entries, const OrganizationCalendar& calendar, Instant now)
{
    std::vector<TimeEntry> inWeek;
    // When the calendar cannot place the week, inWeek stays empty, so the summary is built from no
    // entries.
    if (const std::optional<WorkWeek> week = WorkWeek::holding(now, calendar)) {
        std::ranges::copy_if(entries, std::back_inserter(inWeek),
            [&](const TimeEntry& entry) { return week->contains(entry.workDate); });
    }
    return TimeSummary::from(inWeek, now);
}

} // namespace

void OfflineProjection::place(const TimeEntry& entry, TrackerSnapshot& snapshot)
{
    const bool running = entry.isRunning();
    const QString& key = entry.presentationID();
    // An earlier copy is removed when its id matches. When the new entry runs, any piece whose
    // timerID equals its presentationID is also removed. In every case, any piece with the same
    // presentationID and the same work date is removed.
    std::erase_if(snapshot.weekEntries, [&](const TimeEntry& earlier) {
        return earlier.id == entry.id || (running && earlier.timerID && *earlier.timerID == key)
            || (earlier.presentationID() == key && earlier.workDate == entry.workDate);
    });
    snapshot.weekEntries.insert(snapshot.weekEntries.begin(), entry);
    if (running)
        snapshot.current = entry;
    else
        snapshot.current.reset();
}

TimeEntry OfflineProjection::stopped(const TimeEntry& entry, Instant at)
{
    TimeEntry closed = entry;
    closed.endedAt = at;
    closed.durationSeconds = entry.elapsed(at);
    for (TimeEntrySegment& segment : closed.segments) {
        if (segment.endedAt)
            continue;
        segment.endedAt = at;
        // Set directly: the stored record keeps a 0 here rather than dropping the duration.
        segment.durationSeconds = elapsedSeconds(segment.startedAt, at);
    }
    return closed;
}

TimeEntry OfflineProjection::displayEntry(const TimeEntry& entry, double offset)
{
    if (!entry.isRunning())
        return entry;
    TimeEntry shown = entry;
    // Subtracting the offset (server minus local) turns a server-clock time into local time: with
    // an offset of 30, a start at 10:00:30 server time shows as 10:00:00.
    shown.startedAt = shown.startedAt.addSeconds(-offset);
    for (TimeEntrySegment& segment : shown.segments) {
        // Closed segments keep their stored times; only open segments are moved onto the local
        // clock.
        if (!segment.endedAt)
            segment.startedAt = segment.startedAt.addSeconds(-offset);
    }
    return shown;
}

TrackerSnapshot OfflineProjection::projected(const TrackerSnapshot& cached, Instant now, double offset)
{
    const OrganizationTimeSettings settings
        = cached.organizationTimeSettings.value_or(OrganizationTimeSettings::serverDefault());
    const OrganizationCalendar calendar = settings.calendar();
    const QDate today = calendar.date(now);

    std::vector<TimeEntry> todays;
    std::ranges::copy_if(cached.weekEntries, std::back_inserter(todays),
        [&](const TimeEntry& entry) { return calendar.date(entry.workDate) == today; });

    TrackerSnapshot projected = cached;
    projected.today = TimeSummary::from(todays, now);
    projected.week = weekSummary(cached.weekEntries, calendar, now);
    projected.todayWorkDate = TimeTrackerDateCodec::workDateString(now, settings.timeZone());
    if (cached.current)
        projected.current = displayEntry(*cached.current, offset);
    projected.todayEntries = forDisplay(todays, offset);
    projected.weekEntries = forDisplay(cached.weekEntries, offset);
    return projected;
}

} // namespace tallyfern
