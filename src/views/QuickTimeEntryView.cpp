#include "QuickTimeEntryView.h"

#include "DesktopAppearance.h"
#include "DurationReading.h"
#include "DurationTextField.h"
#include "DurationWarning.h"
#include "FormCloseButton.h"
#include "FormFooter.h"
#include "FormHeader.h"
#include "FormTeardown.h"
#include "NoteDurationRow.h"
#include "ProjectTaskPicker.h"
#include "QuickTimeEntryPresentation.h"
#include "RunCommand.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"
#include "TrackerModel.h"
#include "VioletCheckBox.h"
#include "WorkDatePicker.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tallyfern {

namespace {

constexpr int sideInset = 18;
constexpr int bottomInset = 16;
constexpr int rowSpacing = 14;
constexpr int durationWidth = 98;

} // namespace

QuickTimeEntryView::QuickTimeEntryView(TrackerModel& model, Instant initialWorkDate,
    std::function<void(Instant)> onComplete, std::function<void()> onClose, QWidget* parent)
    : FormPanel(formWidth, parent)
    , m_model(model)
    , m_onComplete(std::move(onComplete))
    , m_onClose(std::move(onClose))
{
    const TrackerState& state = m_model.state();
    m_assignmentID = QuickTimeEntryPresentation::initialAssignmentID(state.selectedAssignment, state.assignments);
    m_workDate = state.organizationTimeSettings.calendar().startOfDay(initialWorkDate);
    build();
    DesktopAppearance::follow(this);
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    m_subscription->renderNow();
}

QuickTimeEntryView::~QuickTimeEntryView()
{
    releaseFormFields(this);
}

void QuickTimeEntryView::build()
{
    QVBoxLayout* column = FormPanel::column();

    m_header = new FormHeader(QStringLiteral("Start timer"), this);
    connect(m_header->closeButton(), &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    column->addWidget(m_header);

    auto* form = new QVBoxLayout;
    form->setContentsMargins(sideInset, 0, sideInset, bottomInset);
    form->setSpacing(rowSpacing);
    m_picker = new ProjectTaskPicker({}, m_assignmentID, this);
    connect(m_picker, &ProjectTaskPicker::selectionChanged, this, [this](const QString& id) {
        m_assignmentID = id;
        render();
    });
    form->addWidget(m_picker);

    auto* row = new NoteDurationRow(
        NoteDurationRow::Shape {
            .notePlaceholder = QStringLiteral("What are you working on? (optional)"),
            .durationFont = TallyfernTypography::composerDuration(),
            .durationWidth = durationWidth,
        },
        [this] { return m_model.state().preferences.showTimerSeconds; }, this);
    m_note = row->noteField();
    m_duration = row->durationField();
    // The note is the model's: what is typed is the note of the next start.
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] { m_model.setNote(m_note->toPlainText()); });
    connect(m_duration, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_reading->setDurationText(text);
        render();
    });
    form->addWidget(row);

    m_reading = new DurationReading(this);
    form->addWidget(m_reading);
    m_warning = new DurationWarning(this);
    m_warning->hide();
    form->addWidget(m_warning);

    m_billable = new VioletCheckBox(QStringLiteral("Billable"), this);
    connect(m_billable, &QCheckBox::toggled, this, [this](bool checked) { m_model.setIsBillable(checked); });
    form->addWidget(m_billable, 0, Qt::AlignLeading);
    column->addLayout(form);

    m_footer = new FormFooter(m_model.state().organizationTimeSettings.calendar(), this);
    m_footer->datePicker()->setWorkDate(m_workDate);
    connect(m_footer->datePicker(), &WorkDatePicker::workDateChanged, this, [this](Instant workDate) {
        m_workDate = workDate;
        render();
    });
    connect(m_footer->actionButton(), &QPushButton::clicked, this, &QuickTimeEntryView::submit);
    column->addWidget(m_footer);

    // The picker's results open over the rows below it.
    m_picker->raise();
}

QuickTimeEntryInputs QuickTimeEntryView::inputs() const
{
    const TrackerState& state = m_model.state();
    return QuickTimeEntryInputs {
        .assignments = state.assignments,
        .selectedAssignment = state.selectedAssignment,
        .assignmentID = m_assignmentID,
        .durationText = m_duration->text(),
        .isActionBusy = state.isActionBusy,
        .canEditTime = m_model.canEditTime(),
        .isPendingStart = m_model.isPendingStart(),
        .isPendingStop = state.pendingStopEntryID.has_value(),
    };
}

void QuickTimeEntryView::render()
{
    const TrackerState& state = m_model.state();
    const QuickTimeEntryPresentation shown = QuickTimeEntryPresentation::present(inputs());
    const bool enabled = shown.inputsEnabled;

    m_header->setTitle(shown.title);

    if (m_picker->assignments() != shown.assignmentOptions)
        m_picker->setAssignments(shown.assignmentOptions);
    if (m_picker->selectionID() != m_assignmentID)
        m_picker->setSelectionID(m_assignmentID);
    m_picker->setEnabled(enabled);

    // Replaced only when the model holds another note than the one typed, so the cursor stays.
    if (m_note->toPlainText() != state.note) {
        const QSignalBlocker quiet(m_note);
        m_note->setPlainText(state.note);
    }
    m_note->setEnabled(enabled);
    m_duration->setEnabled(enabled);
    m_warning->setVisible(shown.showsDurationWarning);
    if (m_billable->isChecked() != state.isBillable) {
        const QSignalBlocker quiet(m_billable);
        m_billable->setChecked(state.isBillable);
    }
    m_billable->setEnabled(enabled);

    WorkDatePicker* datePicker = m_footer->datePicker();
    // Should the organisation's calendar change, the day on screen stays and the work date becomes
    // its start in the new calendar.
    datePicker->setCalendar(state.organizationTimeSettings.calendar());
    m_workDate = datePicker->workDate();
    datePicker->setToolTip(shown.workDateHelp);
    datePicker->setEnabled(enabled);

    m_footer->setActionTitle(shown.actionTitle);
    m_footer->actionButton()->setEnabled(shown.actionEnabled);
}

void QuickTimeEntryView::submit()
{
    const QuickTimeEntryPresentation shown = QuickTimeEntryPresentation::present(inputs());
    if (!shown.actionEnabled || !shown.assignment)
        return;
    m_model.setSelectedAssignment(*shown.assignment);
    const Instant workDate = m_workDate;
    runCommand(this, m_model.startTimer(workDate, shown.initialDurationSeconds), [this, workDate](bool started) {
        // On failure the form stays as it is; the model's error says why.
        if (started && m_onComplete)
            m_onComplete(workDate);
    });
}

} // namespace tallyfern
