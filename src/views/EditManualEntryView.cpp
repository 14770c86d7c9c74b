/*
 * Builds and drives the panel that edits one time entry. A delegating constructor seeds the fields
 * once from the entry. After that, each change in the model, the chosen assignment or the typed
 * duration renders the panel again from a presentation computed over inputs(). render() shows or
 * hides the running display, the duration warning and the error, enables the Save action and asks
 * the ticker for seconds only when they are needed. saveChanges() computes the same presentation
 * again before running the model's update command, and closes the panel only after a successful
 * result.
 */
#include "EditManualEntryView.h"

#include "Clock.h"
#include "DesktopAppearance.h"
#include "DurationReading.h"
#include "DurationTextField.h"
#include "DurationWarning.h"
#include "FormCloseButton.h"
#include "FormFooter.h"
#include "FormHeader.h"
#include "FormTeardown.h"
#include "RunCommand.h"
#include "RunningDurationDisplay.h"
#include "SecondTicker.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"
#include "TextLines.h"
#include "TrackerModel.h"
#include "VioletCheckBox.h"
#include "WorkDatePicker.h"
#include "WorkItemLink.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>

namespace tallyfern {

namespace {

// Width in pixels of the duration field in the note and duration row.
constexpr int durationWidth = 100;
// A server's error can be a whole page of text; past these lines it is cut, the rest in the tooltip,
// so that the panel keeps its Save button on screen.
constexpr int errorLineLimit = 6;

// The header carries a work-item link only when the entry has a work item; it is built with the
// host's openUrl callback, which may be empty.
EntryFormPanel::Shape editorShape(const TimeEntry& entry, const std::function<void(const QUrl&)>& openUrl)
{
    return EntryFormPanel::Shape {
        .width = EditManualEntryView::formWidth,
        .title = QStringLiteral("Edit time entry"),
        .headerAccessory = entry.workItem ? new WorkItemLink(*entry.workItem, openUrl) : nullptr,
        .row = NoteDurationRow::Shape {
            .notePlaceholder = QStringLiteral("Notes (optional)"),
            .durationFont = TallyfernTypography::editorDuration(),
            .durationWidth = durationWidth,
        },
        .warningUnderBillable = true,
    };
}

} // namespace

// std::move(entry) is only a cast here. The entry is actually moved into m_entry inside the
// private constructor, after seed() has already read it.
EditManualEntryView::EditManualEntryView(
    TrackerModel& model, SecondTicker& ticker, TimeEntry entry, Callbacks callbacks, QWidget* parent)
    : EditManualEntryView(model, ticker,
        EditManualEntryPresentation::seed(entry, model.state().preferences.showTimerSeconds), std::move(entry),
        std::move(callbacks), parent)
{ }

// The base class is initialised before any member, so editorShape reads the entry through the
// rvalue reference before m_entry takes it over. The lambda gives the base a live reading of the
// seconds preference, not a copy taken now.
EditManualEntryView::EditManualEntryView(TrackerModel& model, SecondTicker& ticker,
    const EditManualEntryPresentation::Seed& seed, TimeEntry&& entry, Callbacks&& callbacks, QWidget* parent)
    : EntryFormPanel(
        editorShape(entry, callbacks.openUrl), model.state().organizationTimeSettings.calendar(), seed.assignmentID,
        seed.workDate, [&model] { return model.state().preferences.showTimerSeconds; }, parent)
    , m_model(model)
    , m_ticker(ticker)
    , m_entry(std::move(entry))
    , m_callbacks(std::move(callbacks))
    , m_initialDurationText(seed.durationText)
{
    // Connections come first so that the seeded values below pass through the same handlers as
    // typed input.
    build();
    noteField()->setPlainText(seed.note);
    // Keeps the note as the field reads it back, not seed.note, so that saveChanges can compare
    // like with like.
    m_seededNoteText = noteField()->toPlainText();
    // Fires textChanged: for a stopped entry the seed reaches the reading, and the panel renders
    // once.
    durationField()->setText(seed.durationText);
    billableBox()->setChecked(seed.isBillable);
    DesktopAppearance::follow(this);
    applyColours();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &EditManualEntryView::applyColours);
    connect(&m_ticker, &SecondTicker::ticked, this, &EditManualEntryView::tick);
    // On each change of the model the panel renders again; the subscription is destroyed with the
    // panel.
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    m_subscription->renderNow();
}

EditManualEntryView::~EditManualEntryView()
{
    releaseFormFields(this);
}

void EditManualEntryView::build()
{
    connect(header()->closeButton(), &QAbstractButton::clicked, this, &EditManualEntryView::closeEditor);
    connect(this, &EntryFormPanel::assignmentChosen, this, &EditManualEntryView::render);
    // Set once: whether the entry runs does not change while the panel is open.
    noteDurationRow()->setShowsRunningDuration(m_entry.isRunning());
    connect(durationField(), &QLineEdit::textChanged, this, [this](const QString& text) {
        // A running entry's duration is not editable, so its text never reaches the reading.
        // render still runs to update the Save state.
        if (!m_entry.isRunning())
            reading()->setDurationText(text);
        render();
    });

    // The model's error, as long as it needs to be: server messages can be long.
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("error"));
    // Plain text, so markup in a server message shows literally instead of being rendered.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setFont(TallyfernTypography::caption());
    m_error->hide();
    addFieldRow(m_error);

    footer()->datePicker()->setToolTip(QStringLiteral("Change the date for this time entry"));
    connect(footer()->actionButton(), &QPushButton::clicked, this, &EditManualEntryView::saveChanges);
}

// Collects the model's current state and the panel's own fields, so that render and saveChanges
// judge by the same values.
EditManualEntryInputs EditManualEntryView::inputs() const
{
    const TrackerState& state = m_model.state();
    return EditManualEntryInputs {
        .entry = m_entry,
        .assignments = state.assignments,
        .assignmentID = assignmentID(),
        .durationText = durationField()->text(),
        .initialDurationText = m_initialDurationText,
        .isActionBusy = state.isActionBusy,
        .canEditTime = m_model.canEditTime(),
        .lastError = state.lastError,
    };
}

void EditManualEntryView::render()
{
    const TrackerState& state = m_model.state();
    const EditManualEntryPresentation shown = EditManualEntryPresentation::present(inputs());

    showAssignments(shown.assignmentOptions);
    setFieldsEnabled(!shown.inputsDisabled);
    // With the duration field hidden, as it is for a running entry, the display shows the elapsed
    // time at this moment; between renders, tick() keeps it current.
    if (!shown.showsDurationField)
        runningDisplay()->setText(EditManualEntryPresentation::runningDurationText(
            m_entry, m_ticker.clock().now(), state.preferences.showTimerSeconds));
    warning()->setVisible(shown.showsDurationWarning);
    m_error->setVisible(shown.errorText.has_value());
    if (shown.errorText) {
        // cutToLines returns a value only when the text needed cutting. In that case the label
        // shows the cut text, and the tooltip shows the full message converted to wrapping rich
        // text.
        const std::optional<QString> cut
            = cutToLines(*shown.errorText, m_error->font(), formWidth - 2 * sideInset, errorLineLimit);
        // The label is set again only when its message changes, so renders caused by other changes
        // leave the label and its tooltip untouched.
        if (m_error->text() != cut.value_or(*shown.errorText)) {
            m_error->setText(cut.value_or(*shown.errorText));
            m_error->setToolTip(cut ? Qt::convertFromPlainText(*shown.errorText, Qt::WhiteSpaceNormal) : QString());
        }
    }
    followCalendar(state.organizationTimeSettings.calendar());
    showAction(shown.saveTitle, !shown.saveDisabled);
    // Runs last, after the running state and visibility have been applied.
    updateTicking();
}

void EditManualEntryView::saveChanges()
{
    const EditManualEntryPresentation shown = EditManualEntryPresentation::present(inputs());
    // Checks again instead of trusting the button's state; with no assignment selected there is
    // nothing to send.
    if (shown.saveDisabled || !shown.selectedAssignment)
        return;
    // Clears the previous error first, so that a new failure's error is the one shown.
    m_model.clearError();
    // A running entry sends no duration and leaves its time to the running timer.
    const std::optional<qint64> duration = m_entry.isRunning() ? std::nullopt : shown.durationSeconds;
    const Instant workDate = this->workDate();
    // The field reads no-break spaces and line or paragraph separators back as plain spaces and
    // newlines: a note the user left alone goes back exactly as it was recorded.
    const QString shownNote = noteField()->toPlainText();
    const QString note = shownNote == m_seededNoteText ? m_entry.note : shownNote;
    // With a saveContext, the follow-up lives as long as that object; without one, it ends with
    // the panel. The lambda copies onSaved and workDate, so neither depends on the panel.
    runCommand(m_callbacks.saveContext ? m_callbacks.saveContext.data() : this,
        m_model.updateManualEntry(
            m_entry.id, *shown.selectedAssignment, duration, note, billableBox()->isChecked(), workDate),
        [editor = QPointer<EditManualEntryView>(this), onSaved = m_callbacks.onSaved, workDate](bool saved) {
            // Refused or failed: the panel stays with what was typed; the model's error shows.
            if (!saved)
                return;
            if (onSaved)
                onSaved(workDate);
            // The panel may be gone by now, or the host may have closed it on the news.
            if (editor)
                editor->closeEditor();
        });
}

void EditManualEntryView::closeEditor()
{
    // A host's onClose takes over completely; the window is closed only when there is none.
    if (m_callbacks.onClose) {
        m_callbacks.onClose();
        return;
    }
    if (QWidget* shownIn = window())
        shownIn->close();
}

void EditManualEntryView::applyColours()
{
    QPalette palette = m_error->palette();
    // Set again on each appearance change, so the error stays orange in both light and dark.
    palette.setColor(QPalette::WindowText, systemOrange());
    m_error->setPalette(palette);
}

void EditManualEntryView::tick(Instant now)
{
    // Ticks that arrive while the entry is stopped or the panel is hidden change nothing.
    if (m_entry.isRunning() && isVisible())
        runningDisplay()->setText(EditManualEntryPresentation::runningDurationText(
            m_entry, now, m_model.state().preferences.showTimerSeconds));
}

void EditManualEntryView::updateTicking()
{
    // Only a running entry's duration changes by itself, and only a shown panel redraws it.
    m_ticker.setWanted(this, m_entry.isRunning() && isVisible());
}

void EditManualEntryView::showEvent(QShowEvent* event)
{
    // Visibility is part of updateTicking's condition, so both events check it again after the
    // base handling.
    QWidget::showEvent(event);
    updateTicking();
}

void EditManualEntryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTicking();
}

} // namespace tallyfern
