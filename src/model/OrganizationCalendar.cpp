#include "OrganizationCalendar.h"

#include "CivilTime.h"

#include <QDateTime>

namespace tallyfern {

namespace {

// QDate has no year 0: the year before 1 is −1.
QDate toDate(const CivilDate& civil)
{
    return QDate(int(civil.year > 0 ? civil.year : civil.year - 1), civil.month, civil.day);
}

} // namespace

LocalDateTime OrganizationCalendar::localDateTime(Instant instant) const
{
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(instant.seconds(), QTimeZone::utc());
    const qint64 local = instant.seconds() + m_zone.offsetFromUtc(utc);
    const qint64 days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    const qint64 secondOfDay = local - days * 86400;
    const CivilDate civil = civilFromDays(days);
    return { toDate(civil), int(secondOfDay / 3600), int(secondOfDay / 60 % 60), int(secondOfDay % 60),
        instant.nanoseconds() };
}

std::optional<Instant> OrganizationCalendar::instant(
    const QDate& date, int hour, int minute, int second, qint64 nanosecond) const
{
    if (!date.isValid())
        return std::nullopt;
    const QDateTime local(date, QTime(hour, minute, second), m_zone);
    if (!local.isValid())
        return std::nullopt;
    return Instant::fromUnix(local.toSecsSinceEpoch(), nanosecond);
}

std::optional<Instant> OrganizationCalendar::startOfDay(const QDate& date) const
{
    if (!date.isValid())
        return std::nullopt;
    const QDateTime start = date.startOfDay(m_zone);
    if (!start.isValid())
        return std::nullopt;
    return Instant::fromUnix(start.toSecsSinceEpoch());
}

Instant OrganizationCalendar::startOfDay(Instant instant) const
{
    // Outside UTC the day that holds the first supported instant begins before it; such a day
    // starts at that instant.
    return startOfDay(date(instant)).value_or(instant).clampedToSupportedRange();
}

QDate OrganizationCalendar::startOfWeek(const QDate& date) const
{
    // Qt numbers Monday 1 ... Sunday 7; ours is Sunday 1 ... Saturday 7.
    const int weekday = date.dayOfWeek() % 7 + 1;
    const int back = (weekday - m_firstWeekday + 7) % 7;
    return date.addDays(-back);
}

Instant OrganizationCalendar::startOfWeek(Instant instant) const
{
    // A week whose first day lies before the supported range starts with the range.
    const std::optional<Instant> start = startOfDay(startOfWeek(date(instant)));
    return start ? start->clampedToSupportedRange() : startOfDay(instant);
}

bool OrganizationCalendar::isSameDay(Instant first, Instant second) const
{
    return date(first) == date(second);
}

std::optional<Instant> OrganizationCalendar::startOfDayAdding(Instant instant, int days) const
{
    // Counted on the local date, not in hours: a day of 23 or 25 hours is one day.
    const std::optional<Instant> start = startOfDay(date(instant).addDays(days));
    if (!start || !start->isInSupportedRange())
        return std::nullopt;
    return start;
}

} // namespace tallyfern
