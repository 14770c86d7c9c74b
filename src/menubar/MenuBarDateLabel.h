#pragma once

#include "Instant.h"
#include "OrganizationCalendar.h"

#include <QLocale>
#include <QString>

namespace tallyfern {

// The day header's title: "Today, " and the day and abbreviated month when `date` is on the day
// of `now`, else the full weekday, the day and the abbreviated month; the fields arranged as the
// locale writes them, in the calendar's zone ("Today, Jan 13", "Monday, Jan 13").
struct MenuBarDateLabel {
    static QString title(Instant date, Instant now, const OrganizationCalendar& calendar, const QLocale& locale);
};

} // namespace tallyfern
