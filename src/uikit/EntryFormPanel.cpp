/*
 * Builds a time entry form's panel top to bottom in the column that FormPanel provides: the
 * header, then a nested layout of fields, then the footer. The constructor seeds the chosen
 * assignment and the work date, and two connections keep them current as the user picks in the
 * picker or the date picker. Each connection stores the new value before it emits its signal. The
 * protected helpers let the owning form fill the picker, toggle the fields and the action, and
 * follow calendar changes.
 */
#include "EntryFormPanel.h"

#include "DurationReading.h"
#include "DurationTextField.h"
#include "DurationWarning.h"
#include "FormFooter.h"
#include "FormHeader.h"
#include "ProjectTaskPicker.h"
#include "VioletCheckBox.h"
#include "WorkDatePicker.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallyfern {

namespace {

// Room between the last field row and the footer's divider.
constexpr int bottomInset = 16;
constexpr int rowSpacing = 14;

} // namespace

EntryFormPanel::EntryFormPanel(const Shape& shape, const OrganizationCalendar& calendar, QString assignmentID,
    Instant workDate, std::function<bool()> showSeconds, QWidget* parent)
    : FormPanel(shape.width, parent)
    , m_assignmentID(std::move(assignmentID))
    , m_workDate(workDate)
{
    QVBoxLayout* column = FormPanel::column();

    m_header = new FormHeader(shape.title, this);
    if (shape.headerAccessory)
        m_header->setAccessory(shape.headerAccessory);
    column->addWidget(m_header);

    // The fields get a layout of their own so the side insets apply to them but not to the
    // full-width header and footer, and so addFieldRow can append rows after construction.
    m_fields = new QVBoxLayout;
    m_fields->setContentsMargins(sideInset, 0, sideInset, bottomInset);
    m_fields->setSpacing(rowSpacing);
    // Starts with no options but with the initial assignment chosen; showAssignments supplies the
    // options later.
    m_picker = new ProjectTaskPicker({}, m_assignmentID, this);
    connect(m_picker, &ProjectTaskPicker::selectionChanged, this, [this](const QString& id) {
        // Stored before emitting, so a slot that reads assignmentID() already sees the new choice.
        m_assignmentID = id;
        emit assignmentChosen();
    });
    m_fields->addWidget(m_picker);

    // The row creates the note field, the duration field and the running display; the panel keeps
    // pointers to them for its accessors and for setFieldsEnabled.
    m_row = new NoteDurationRow(shape.row, std::move(showSeconds), this);
    m_note = m_row->noteField();
    m_duration = m_row->durationField();
    m_running = m_row->runningDisplay();
    m_fields->addWidget(m_row);

    m_reading = new DurationReading(this);
    m_fields->addWidget(m_reading);
    // One warning is created on either branch, hidden until the form shows it; the flag only
    // decides whether it sits above or below the billable box.
    const auto addWarning = [this] {
        m_warning = new DurationWarning(this);
        m_warning->hide();
        m_fields->addWidget(m_warning);
    };
    if (!shape.warningUnderBillable)
        addWarning();
    m_billable = new VioletCheckBox(QStringLiteral("Billable"), this);
    m_fields->addWidget(m_billable, 0, Qt::AlignLeading);
    if (shape.warningUnderBillable)
        addWarning();
    column->addLayout(m_fields);

    m_footer = new FormFooter(calendar, this);
    // Set before the connection is made, so showing the initial date cannot emit workDateChosen.
    m_footer->datePicker()->setWorkDate(m_workDate);
    connect(m_footer->datePicker(), &WorkDatePicker::workDateChanged, this, [this](Instant chosen) {
        m_workDate = chosen;
        emit workDateChosen();
    });
    column->addWidget(m_footer);

    // The picker's results open over the rows below it.
    m_picker->raise();
}

void EntryFormPanel::addFieldRow(QWidget* row)
{
    m_fields->addWidget(row);
    // A row added later would otherwise stack above the picker and cover its open results.
    m_picker->raise();
}

void EntryFormPanel::showAssignments(const std::vector<Assignment>& options)
{
    // Each part is pushed only when it differs, so repeated calls with the same list and choice
    // leave the picker untouched.
    if (m_picker->assignments() != options)
        m_picker->setAssignments(options);
    if (m_picker->selectionID() != m_assignmentID)
        m_picker->setSelectionID(m_assignmentID);
}

void EntryFormPanel::setFieldsEnabled(bool enabled)
{
    // The running display and the action button are not touched here; showAction handles the
    // button.
    m_picker->setEnabled(enabled);
    m_note->setEnabled(enabled);
    m_duration->setEnabled(enabled);
    m_billable->setEnabled(enabled);
    m_footer->datePicker()->setEnabled(enabled);
}

void EntryFormPanel::followCalendar(const OrganizationCalendar& calendar)
{
    WorkDatePicker* datePicker = m_footer->datePicker();
    datePicker->setCalendar(calendar);
    // Read back after setCalendar, so m_workDate matches the date the picker now holds.
    m_workDate = datePicker->workDate();
}

void EntryFormPanel::showAction(const QString& title, bool enabled)
{
    // An unchanged title is left as it is by the footer.
    m_footer->setActionTitle(title);
    m_footer->actionButton()->setEnabled(enabled);
}

} // namespace tallyfern
