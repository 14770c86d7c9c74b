#pragma once

#include "Assignment.h"
#include "FormPanel.h"
#include "Instant.h"
#include "NoteDurationRow.h"
#include "OrganizationCalendar.h"

#include <QString>

#include <functional>
#include <vector>

class QPlainTextEdit;

namespace tallyfern {

class DurationReading;
class DurationTextField;
class DurationWarning;
class FormFooter;
class FormHeader;
class ProjectTaskPicker;
class RunningDurationDisplay;
class VioletCheckBox;

// The panel of a form on one time entry's fields, as the entry composer and the entry editor show
// it: the header (title, close button), then the fields 18 pixels in from the sides, 14 apart and
// 16 above the footer (the project-and-task picker, the note and duration row, the duration's
// reading, the billable box and the duration warning, then any rows of the form's own), then the
// footer with the work date and the form's action.
//
// It knows no model: the form decides what the fields show, when they are enabled and what its
// action does. The chosen assignment and the work date are the form's own state and live here: a
// choice in the picker or in the date picker changes them, then is announced.
class EntryFormPanel : public FormPanel {
    Q_OBJECT

public:
    static constexpr int sideInset = 18;

    struct Shape {
        int width = 0;
        QString title {};
        // Shown in the header before the close button; taken over. None: nothing there.
        QWidget* headerAccessory = nullptr;
        NoteDurationRow::Shape row {};
        // The warning goes under the billable box rather than between the reading and the box.
        bool warningUnderBillable = false;
    };

    // Starts with `assignmentID` chosen and `workDate` shown. `showSeconds` gives the user's
    // preference whenever the typed duration is tidied.
    EntryFormPanel(const Shape& shape, const OrganizationCalendar& calendar, QString assignmentID, Instant workDate,
        std::function<bool()> showSeconds, QWidget* parent = nullptr);

    const QString& assignmentID() const { return m_assignmentID; }
    Instant workDate() const { return m_workDate; }

    FormHeader* header() const { return m_header; }
    ProjectTaskPicker* picker() const { return m_picker; }
    NoteDurationRow* noteDurationRow() const { return m_row; }
    QPlainTextEdit* noteField() const { return m_note; }
    DurationTextField* durationField() const { return m_duration; }
    RunningDurationDisplay* runningDisplay() const { return m_running; }
    DurationReading* reading() const { return m_reading; }
    DurationWarning* warning() const { return m_warning; }
    VioletCheckBox* billableBox() const { return m_billable; }
    FormFooter* footer() const { return m_footer; }

signals:
    // The user picked another assignment, or another work date; `assignmentID()` and `workDate()`
    // already hold it.
    void assignmentChosen();
    void workDateChosen();

protected:
    // Adds a row of the form's own under the fields (above the footer).
    void addFieldRow(QWidget* row);
    // Shows `options` in the picker, with the chosen assignment; the same again changes nothing.
    void showAssignments(const std::vector<Assignment>& options);
    // The picker, note, duration, billable box and date picker; not the action.
    void setFieldsEnabled(bool enabled);
    // Should the organisation's calendar change, the day on screen stays and the work date becomes
    // its start in the new calendar.
    void followCalendar(const OrganizationCalendar& calendar);
    void showAction(const QString& title, bool enabled);

private:
    QString m_assignmentID;
    Instant m_workDate;

    FormHeader* m_header = nullptr;
    ProjectTaskPicker* m_picker = nullptr;
    NoteDurationRow* m_row = nullptr;
    QPlainTextEdit* m_note = nullptr;
    DurationTextField* m_duration = nullptr;
    RunningDurationDisplay* m_running = nullptr;
    DurationReading* m_reading = nullptr;
    DurationWarning* m_warning = nullptr;
    VioletCheckBox* m_billable = nullptr;
    QVBoxLayout* m_fields = nullptr;
    FormFooter* m_footer = nullptr;
};

} // namespace tallyfern
