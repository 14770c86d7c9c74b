/*
 * Shows the quick time-entry composer on the shared entry form and redraws it from a presentation
 * computed from the model's state and the form's own fields. Construction seeds the choice with
 * the model's selected assignment, else the first listed one, and the work date with the start of
 * that day in the organization's calendar. It then wires the fields and draws once. Note and
 * billable edits go straight to the model, while duration, assignment and date changes only
 * redraw. Submitting selects the chosen assignment and starts a timer, calling the completion with
 * the work date only on success.
 */
#include "QuickTimeEntryView.h"

#include "DesktopAppearance.h"
#include "DurationReading.h"
#include "DurationTextField.h"
#include "DurationWarning.h"
#include "FormCloseButton.h"
#include "FormFooter.h"
#include "FormHeader.h"
#include "FormTeardown.h"
#include "QuickTimeEntryPresentation.h"
#include "RunCommand.h"
#include "TallyfernTypography.h"
#include "TrackerModel.h"
#include "VioletCheckBox.h"
#include "WorkDatePicker.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace tallyfern {

namespace {

constexpr int durationWidth = 98;

EntryFormPanel::Shape composerShape()
{
    return EntryFormPanel::Shape {
        .width = QuickTimeEntryView::formWidth,
        .title = QStringLiteral("Start timer"),
        .row = NoteDurationRow::Shape {
            .notePlaceholder = QStringLiteral("What are you working on? (optional)"),
            .durationFont = TallyfernTypography::composerDuration(),
            .durationWidth = durationWidth,
        },
    };
}

} // namespace

QuickTimeEntryView::QuickTimeEntryView(TrackerModel& model, Instant initialWorkDate,
    std::function<void(Instant)> onComplete, std::function<void()> onClose, QWidget* parent)
    : EntryFormPanel(
        composerShape(), model.state().organizationTimeSettings.calendar(),
        QuickTimeEntryPresentation::initialAssignmentID(model.state().selectedAssignment, model.state().assignments),
        model.state().organizationTimeSettings.calendar().startOfDay(initialWorkDate),
        [&model] { return model.state().preferences.showTimerSeconds; }, parent)
    , m_model(model)
    , m_onComplete(std::move(onComplete))
    , m_onClose(std::move(onClose))
{
    connectFields();
    DesktopAppearance::follow(this);
    // The subscription redraws on each model change; the renderNow that follows draws the first
    // state, since no change has fired yet.
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    m_subscription->renderNow();
}

QuickTimeEntryView::~QuickTimeEntryView()
{
    releaseFormFields(this);
}

void QuickTimeEntryView::connectFields()
{
    connect(header()->closeButton(), &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    connect(this, &EntryFormPanel::assignmentChosen, this, &QuickTimeEntryView::render);
    // The note is the model's: what is typed is the note of the next start.
    connect(noteField(), &QPlainTextEdit::textChanged, this, [this] { m_model.setNote(noteField()->toPlainText()); });
    connect(durationField(), &QLineEdit::textChanged, this, [this](const QString& text) {
        reading()->setDurationText(text);
        render();
    });
    // Like the note, the billable flag is held by the model, so the next start takes it from
    // there.
    connect(billableBox(), &QCheckBox::toggled, this, [this](bool checked) { m_model.setIsBillable(checked); });
    connect(this, &EntryFormPanel::workDateChosen, this, &QuickTimeEntryView::render);
    connect(footer()->actionButton(), &QPushButton::clicked, this, &QuickTimeEntryView::submit);
}

QuickTimeEntryInputs QuickTimeEntryView::inputs() const
{
    const TrackerState& state = m_model.state();
    // A stop counts as pending while the model holds the id of an entry being stopped.
    return QuickTimeEntryInputs {
        .assignments = state.assignments,
        .selectedAssignment = state.selectedAssignment,
        .assignmentID = assignmentID(),
        .durationText = durationField()->text(),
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

    header()->setTitle(shown.title);
    showAssignments(shown.assignmentOptions);
    // Replaced only when the model holds another note than the one typed, so the cursor stays.
    if (noteField()->toPlainText() != state.note) {
        // Without the blocker, setting the text would fire textChanged and write the same note
        // back to the model.
        const QSignalBlocker quiet(noteField());
        noteField()->setPlainText(state.note);
    }
    if (billableBox()->isChecked() != state.isBillable) {
        // Blocked for the same reason: setChecked would fire toggled and call setIsBillable again.
        const QSignalBlocker quiet(billableBox());
        billableBox()->setChecked(state.isBillable);
    }
    setFieldsEnabled(shown.inputsEnabled);
    warning()->setVisible(shown.showsDurationWarning);
    followCalendar(state.organizationTimeSettings.calendar());
    footer()->datePicker()->setToolTip(shown.workDateHelp);
    showAction(shown.actionTitle, shown.actionEnabled);
}

void QuickTimeEntryView::submit()
{
    // Recomputed rather than trusted from the button, so a click that lands after the model turned
    // busy or pending does nothing. With blank duration text such as "  ", the start sends no
    // initial duration.
    const QuickTimeEntryPresentation shown = QuickTimeEntryPresentation::present(inputs());
    if (!shown.actionEnabled || !shown.assignment)
        return;
    // Selecting first makes the model start on the assignment the picker shows, even one the model
    // no longer lists.
    m_model.setSelectedAssignment(*shown.assignment);
    // Captured once, so the completion gets the date the start used even if the picker changes
    // while the command runs.
    const Instant workDate = this->workDate();
    runCommand(this, m_model.startTimer(workDate, shown.initialDurationSeconds), [this, workDate](bool started) {
        // On failure the form stays as it is; the model's error says why.
        if (started && m_onComplete)
            m_onComplete(workDate);
    });
}

} // namespace tallyfern
