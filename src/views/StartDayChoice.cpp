#include "StartDayChoice.h"

#include "LocaleDateFormat.h"

namespace tallyfern {

QString StartDayChoice::label(Instant date, Instant now, const OrganizationCalendar& calendar, const QLocale& locale)
{
    // Count calendar days between the two day starts, not 24-hour spans: a day with a
    // daylight-saving change is 23 or 25 hours long and still one day.
    const QDate day = calendar.date(calendar.startOfDay(date));
    const QDate today = calendar.date(calendar.startOfDay(now));
    const qint64 daysBack = day.isValid() && today.isValid() ? day.daysTo(today) : 0;
    // "Yesterday" stays English in every locale; only the date forms follow the locale.
    if (daysBack == 1)
        return QStringLiteral("Yesterday");
    if (daysBack >= 2 && daysBack <= 6)
        return LocaleDateFormat::shared(QStringLiteral("EEEE"), locale, calendar.timeZone()).format(date);
    return LocaleDateFormat::shared(QStringLiteral("dMMM"), locale, calendar.timeZone()).format(date);
}

} // namespace tallyfern
