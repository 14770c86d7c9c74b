#pragma once

#include "Instant.h"
#include "OrganizationCalendar.h"

#include <QDateEdit>

#include <optional>

namespace tallyfern {

// A compact date-only picker for a work date, with a calendar that drops down. The work date is
// the start of a day in the organisation calendar; the picker shows and edits that day in the
// organisation calendar, never in the computer's own zone, so the day shown is the day the time
// counts for wherever the computer is.
class WorkDatePicker : public QDateEdit {
    Q_OBJECT

public:
    WorkDatePicker(const OrganizationCalendar& calendar, QWidget* parent = nullptr);

    // The calendar the day is read in; the day shown stays the same date.
    void setCalendar(const OrganizationCalendar& calendar);
    const OrganizationCalendar& calendar() const { return m_calendar; }

    // Shows the day that holds `workDate` in the organisation calendar.
    void setWorkDate(Instant workDate);
    // The start of the shown day in the organisation calendar.
    Instant workDate() const;

signals:
    // The user picked another day: its start in the organisation calendar.
    void workDateChanged(Instant workDate);

private:
    void styleCalendar();

    OrganizationCalendar m_calendar;
    Instant m_workDate;
    bool m_setting = false;
};

} // namespace tallyfern
