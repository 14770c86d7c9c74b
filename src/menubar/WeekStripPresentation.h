#pragma once

#include "Instant.h"
#include "OrganizationCalendar.h"
#include "TimeEntry.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

// One day cell of the week strip as it shows now.
struct DayCellPresentation {
    // The cell's day start; the cell's identity.
    Instant day {};
    // The narrow weekday ("M") in the user's locale.
    QString weekdayLetter {};
    // The day's total, "1:05" or "1:05:09".
    QString durationText {};
    // "Monday, January 13, 2025" as the locale writes it.
    QString accessibleName {};
    bool selected = false;
    bool hovered = false;
    friend bool operator==(const DayCellPresentation&, const DayCellPresentation&) = default;
};

struct WeekStripInputs {
    std::vector<Instant> weekDays {};
    std::vector<TimeEntry> visibleWeekEntries {};
    Instant selectedDate {};
    std::optional<Instant> hoveredDay {};
    // The instant of the current one-second tick.
    Instant now {};
    bool showSeconds = false;
    QLocale locale {};
};

// Whole seconds tracked on the work day of `day` at `now`: the entries whose work date lies on
// that day, each measured at `now`.
qint64 weekStripTotalSeconds(
    const std::vector<TimeEntry>& visibleWeekEntries, const OrganizationCalendar& calendar, Instant day, Instant now);

std::vector<DayCellPresentation> presentWeekStrip(const WeekStripInputs& inputs, const OrganizationCalendar& calendar);

} // namespace tallyfern
