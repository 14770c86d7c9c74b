#pragma once

#include "Instant.h"

#include <QDate>
#include <QTimeZone>

#include <optional>

namespace tallyfern {

// Local date and time of an instant in a zone.
struct LocalDateTime {
    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    qint64 nanosecond = 0;
};

// A Gregorian calendar in one time zone with a chosen first weekday, in the numbering where 1 is
// Sunday and 7 is Saturday. The minimum number of days in the first week is always 1.
class OrganizationCalendar {
public:
    OrganizationCalendar(const QTimeZone& zone, int firstWeekday)
        : m_zone(zone)
        , m_firstWeekday(firstWeekday)
    { }

    const QTimeZone& timeZone() const { return m_zone; }
    int firstWeekday() const { return m_firstWeekday; }
    int minimumDaysInFirstWeek() const { return 1; }

    LocalDateTime localDateTime(Instant instant) const;
    QDate date(Instant instant) const { return localDateTime(instant).date; }
    // The instant of a local date and time; absent when the date is invalid. A time skipped by a
    // daylight-saving change resolves the way the zone database does (callers that must refuse
    // it compare the fields of the result).
    std::optional<Instant> instant(const QDate& date, int hour, int minute, int second, qint64 nanosecond = 0) const;
    // The first instant of a day (midnight, or the first existing time when midnight is skipped).
    std::optional<Instant> startOfDay(const QDate& date) const;
    // The start of the day that holds `instant`, held within the supported range of instants.
    Instant startOfDay(Instant instant) const;
    // The first day of the week that holds `date`.
    QDate startOfWeek(const QDate& date) const;
    // The start of the first day of the week that holds `instant`.
    Instant startOfWeek(Instant instant) const;
    // Whether two instants fall on one day.
    bool isSameDay(Instant first, Instant second) const;
    // The start of the day `days` days after (before, when negative) the day that holds
    // `instant`, counted in days of the calendar, so months and years carry over and a
    // daylight-saving day counts as one; absent outside the supported range.
    std::optional<Instant> startOfDayAdding(Instant instant, int days) const;

private:
    QTimeZone m_zone;
    int m_firstWeekday;
};

} // namespace tallyfern
