/*
 * Builds the day and week lists and decides which of them an entry belongs to. `placing` drops
 * every entry matching the given one and, when asked, puts it back at the first match's place.
 * Membership compares the entry's "YYYY-MM-DD" work-date text with the loaded days when they are
 * known, and otherwise compares calendar dates with those of `now`.
 */
#include "EntryPlacement.h"

#include "OrganizationCalendar.h"
#include "TimeTrackerDateCodec.h"
#include "WorkWeek.h"

#include <algorithm>

namespace tallyfern {

namespace {

// For placement: the same id, or the same timer on the same work day.
bool matches(const TimeEntry& a, const TimeEntry& b)
{
    return a.id == b.id || (a.presentationID() == b.presentationID() && a.workDate == b.workDate);
}

} // namespace

std::vector<TimeEntry> placing(const TimeEntry& entry, const std::vector<TimeEntry>& list, bool include)
{
    const auto first = std::find_if(list.begin(), list.end(), [&](const TimeEntry& e) { return matches(e, entry); });
    // With list [A, B, C] and a match at B, position is 1: the copy is [A, C] and the entry goes
    // in at index 1, giving [A, entry, C]. With no match it goes in at index 0.
    const size_t position = first == list.end() ? 0 : size_t(first - list.begin());
    std::vector<TimeEntry> result;
    result.reserve(list.size() + 1);
    std::copy_if(
        list.begin(), list.end(), std::back_inserter(result), [&](const TimeEntry& e) { return !matches(e, entry); });
    // A replaced entry keeps its place, a new one goes first.
    if (include)
        result.insert(result.begin() + std::ptrdiff_t(std::min(position, result.size())), entry);
    return result;
}

QString workDateString(const TimeEntry& entry, const OrganizationTimeSettings& settings)
{
    return TimeTrackerDateCodec::workDateString(entry.workDate, settings.timeZone());
}

bool belongsToToday(const TimeEntry& entry, const LoadedDays& days, Instant now)
{
    // With a loaded today the text comparison decides alone; `now` is only used without it.
    if (days.today)
        return workDateString(entry, days.settings) == *days.today;
    const OrganizationCalendar calendar = days.settings.calendar();
    return calendar.date(entry.workDate) == calendar.date(now);
}

bool belongsToWeek(const TimeEntry& entry, const LoadedDays& days, Instant now)
{
    if (days.weekStart && days.weekEnd) {
        // Work-date texts are "YYYY-MM-DD", so text order is date order.
        const QString day = workDateString(entry, days.settings);
        return day >= *days.weekStart && day <= *days.weekEnd;
    }
    const std::optional<WorkWeek> week = WorkWeek::holding(now, days.settings.calendar());
    // When no week holds `now`, every entry counts as part of the week.
    return !week || week->contains(entry.workDate);
}

bool isSameWork(const TimeEntry& candidate, const TimeEntry& entry)
{
    return candidate.id != entry.id && candidate.projectID == entry.projectID && candidate.taskID == entry.taskID
        && candidate.note == entry.note && candidate.isBillable == entry.isBillable;
}

bool continuesExistingWork(Instant workDate, Instant now, const OrganizationCalendar& calendar)
{
    // Work dated on the same calendar day as `now` is not counted as continuing.
    return calendar.date(workDate) != calendar.date(now);
}

} // namespace tallyfern
