#include "WorkWeek.h"

#include "OrganizationCalendar.h"

namespace tallyfern {

std::optional<WorkWeek> WorkWeek::holding(Instant moment, const OrganizationCalendar& calendar)
{
    const QDate firstDay = calendar.startOfWeek(calendar.date(moment));
    const std::optional<Instant> start = calendar.startOfDay(firstDay);
    const std::optional<Instant> end = calendar.startOfDay(firstDay.addDays(7));
    if (!start || !end)
        return std::nullopt;
    return WorkWeek { *start, *end };
}

} // namespace tallyfern
