#pragma once

#include "Instant.h"
#include "OrganizationTimeSettings.h"
#include "TimeEntry.h"

#include <QString>

#include <optional>
#include <vector>

// Pure rules of where an entry goes in the published day and week lists.

namespace tallyfern {

class OrganizationCalendar;

// `list` without the entries matching `entry` (same id, or same timer and work day), with `entry`
// at the first match's place (first when none matched) when `include` holds.
std::vector<TimeEntry> placing(const TimeEntry& entry, const std::vector<TimeEntry>& list, bool include);

// The entry's work day as "YYYY-MM-DD" in the organisation's zone.
QString workDateString(const TimeEntry& entry, const OrganizationTimeSettings& settings);

// The work days the lists were loaded for ("YYYY-MM-DD"), and the organisation's settings; without
// loaded days the rules fall back to the calendar days of `now`.
struct LoadedDays {
    std::optional<QString> today;
    std::optional<QString> weekStart;
    std::optional<QString> weekEnd;
    OrganizationTimeSettings settings;
};

bool belongsToToday(const TimeEntry& entry, const LoadedDays& days, Instant now);
// The week of `now` counts by the rule the offline layer's totals use: the next week's first day is
// not part of it.
bool belongsToWeek(const TimeEntry& entry, const LoadedDays& days, Instant now);

// Another entry than `entry` on the same project, task, note and billable flag.
bool isSameWork(const TimeEntry& candidate, const TimeEntry& entry);

// Starting on `workDate` continues existing work on another day than `now`'s.
bool continuesExistingWork(Instant workDate, Instant now, const OrganizationCalendar& calendar);

} // namespace tallyfern
