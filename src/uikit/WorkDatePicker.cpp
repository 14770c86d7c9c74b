#include "WorkDatePicker.h"

#include "SymbolImage.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QTextCharFormat>
#include <QToolButton>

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
    styleCalendar();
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

void WorkDatePicker::styleCalendar()
{
    QCalendarWidget* drop = calendarWidget();
    // Weekends are days like any other for work time, not red.
    const QTextCharFormat weekday = drop->weekdayTextFormat(Qt::Monday);
    drop->setWeekdayTextFormat(Qt::Saturday, weekday);
    drop->setWeekdayTextFormat(Qt::Sunday, weekday);
    // The month arrows in the application's own symbols, on the violet bar, rather than the icon
    // theme's.
    const std::pair<const char*, const char*> arrows[] = {
        { "qt_calendar_prevmonth", "chevron.left" },
        { "qt_calendar_nextmonth", "chevron.right" },
    };
    for (const auto& [name, symbol] : arrows) {
        if (auto* button = drop->findChild<QToolButton*>(QLatin1String(name)))
            button->setIcon(SymbolImage::icon(QLatin1String(symbol), Qt::white, 14));
    }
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
