#include "WeekStripPresentation.h"

#include "DurationFormatter.h"
#include "LocaleDateFormat.h"

namespace tallyfern {

qint64 weekStripTotalSeconds(
    const std::vector<TimeEntry>& visibleWeekEntries, const OrganizationCalendar& calendar, Instant day, Instant now)
{
    qint64 total = 0;
    for (const TimeEntry& entry : visibleWeekEntries) {
        // The work date decides the day, not the start instant.
        if (calendar.isSameDay(entry.workDate, day))
            total += entry.elapsed(now);
    }
    return total;
}

std::vector<DayCellPresentation> presentWeekStrip(const WeekStripInputs& inputs, const OrganizationCalendar& calendar)
{
    // The letters follow the user's locale, the days the organisation's calendar and zone.
    const LocaleDateFormat& letter
        = LocaleDateFormat::shared(QStringLiteral("EEEEE"), inputs.locale, calendar.timeZone());
    const LocaleDateFormat& fullDate
        = LocaleDateFormat::shared(QStringLiteral("yMMMMEEEEd"), inputs.locale, calendar.timeZone());
    std::vector<DayCellPresentation> cells;
    cells.reserve(inputs.weekDays.size());
    for (const Instant day : inputs.weekDays) {
        cells.push_back(DayCellPresentation {
            .day = day,
            .weekdayLetter = letter.format(day),
            .durationText = DurationFormatter::shortClock(
                weekStripTotalSeconds(inputs.visibleWeekEntries, calendar, day, inputs.now), inputs.showSeconds),
            .accessibleName = fullDate.format(day),
            .selected = calendar.isSameDay(day, inputs.selectedDate),
            .hovered = inputs.hoveredDay == day,
        });
    }
    return cells;
}

} // namespace tallyfern
