#include "MenuBarDateLabel.h"

#include "LocaleDateFormat.h"

namespace tallyfern {

QString MenuBarDateLabel::title(Instant date, Instant now, const OrganizationCalendar& calendar, const QLocale& locale)
{
    // "Today, " stays English in every locale; only the date part follows the locale.
    if (calendar.isSameDay(date, now))
        return QStringLiteral("Today, ")
            + LocaleDateFormat::shared(QStringLiteral("dMMM"), locale, calendar.timeZone()).format(date);
    return LocaleDateFormat::shared(QStringLiteral("EEEEdMMM"), locale, calendar.timeZone()).format(date);
}

} // namespace tallyfern
