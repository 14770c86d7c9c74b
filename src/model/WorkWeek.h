#pragma once

#include "Instant.h"

#include <optional>

namespace tallyfern {

class OrganizationCalendar;

// The week of an organisation's calendar that holds a moment, as a half-open span: from the start
// of its first day up to the start of the next week's first day, which belongs to that next week
// alone. The application model and the offline layer count a work date in the week by this one
// rule, so that an entry never shows in a week whose total leaves it out.
struct WorkWeek {
    Instant start;
    // The first moment of the next week; not part of this one.
    Instant end;

    // None when the calendar cannot place either end (a date beyond its range).
    static std::optional<WorkWeek> holding(Instant moment, const OrganizationCalendar& calendar);

    bool contains(Instant workDate) const { return workDate >= start && workDate < end; }
};

} // namespace tallyfern
