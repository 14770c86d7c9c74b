#include "WorkDatePicker.h"

#include <QCalendarWidget>
#include <QLocale>

namespace tallyfern {

namespace {

// The organisation numbers weekdays from Sunday (1) to Saturday (7); Qt from Monday (1) to
// Sunday (7).
Qt::DayOfWeek qtWeekday(int organisationWeekday)
{
    return static_cast<Qt::DayOfWeek>(organisationWeekday == 1 ? 7 : organisationWeekday - 1);
}

} // namespace

WorkDatePicker::WorkDatePicker(const OrganizationCalendar& calendar, QWidget* parent)
    : QDateEdit(parent)
    , m_calendar(calendar)
    , m_workDate(calendar.startOfDay(Instant {}))
{
    setCalendarPopup(true);
    setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    setAccessibleName(QStringLiteral("Work date"));
    // The week in the drop-down starts on the organisation's first weekday.
    calendarWidget()->setFirstDayOfWeek(qtWeekday(calendar.firstWeekday()));
    connect(this, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (m_setting)
            return;
        const std::optional<Instant> start = m_calendar.startOfDay(date);
        if (!start) {
            // A date the calendar cannot place: the picker goes back to the day it had.
            setWorkDate(m_workDate);
            return;
        }
        if (*start == m_workDate)
            return;
        m_workDate = *start;
        emit workDateChanged(m_workDate);
    });
}

void WorkDatePicker::setCalendar(const OrganizationCalendar& calendar)
{
    const QDate shown = date();
    m_calendar = calendar;
    calendarWidget()->setFirstDayOfWeek(qtWeekday(calendar.firstWeekday()));
    if (const std::optional<Instant> start = m_calendar.startOfDay(shown))
        m_workDate = *start;
}

void WorkDatePicker::setWorkDate(Instant workDate)
{
    m_workDate = m_calendar.startOfDay(workDate);
    m_setting = true;
    setDate(m_calendar.date(m_workDate));
    m_setting = false;
}

Instant WorkDatePicker::workDate() const
{
    return m_workDate;
}

} // namespace tallyfern
