#pragma once

#include "Instant.h"
#include "OrganizationCalendar.h"

#include <QLocale>
#include <QString>

namespace tallyfern {

// The short name of an earlier entry's day, as the start-day card names it: "Yesterday" for the
// day before `now`'s day, the full weekday for two to six days back, else the day and the
// abbreviated month as the locale writes them ("Jan 13", "13. Jan."). Days are those of the
// calendar, in its zone.
struct StartDayChoice {
    static QString label(Instant date, Instant now, const OrganizationCalendar& calendar, const QLocale& locale);
};

} // namespace tallyfern
