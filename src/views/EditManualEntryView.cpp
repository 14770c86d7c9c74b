#include "EditManualEntryView.h"

#include "Clock.h"
#include "DesktopAppearance.h"
#include "DurationReading.h"
#include "DurationTextField.h"
#include "DurationWarning.h"
#include "EditManualEntryPresentation.h"
#include "FormCloseButton.h"
#include "FormFooter.h"
#include "FormHeader.h"
#include "FormTeardown.h"
#include "NoteDurationRow.h"
#include "ProjectTaskPicker.h"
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
#include <QVBoxLayout>

namespace tallyfern {

namespace {

constexpr int sideInset = 18;
constexpr int bottomInset = 16;
constexpr int rowSpacing = 14;
constexpr int durationWidth = 100;
// A server's error can be a whole page of text; past these lines it is cut, the rest in the tooltip,
// so that the panel keeps its Save button on screen.
constexpr int errorLineLimit = 6;

} // namespace

EditManualEntryView::EditManualEntryView(
    TrackerModel& model, SecondTicker& ticker, TimeEntry entry, Callbacks callbacks, QWidget* parent)
    : FormPanel(formWidth, parent)
    , m_model(model)
    , m_ticker(ticker)
    , m_entry(std::move(entry))
    , m_callbacks(std::move(callbacks))
{
    const EditManualEntryPresentation::Seed seed
        = EditManualEntryPresentation::seed(m_entry, m_model.state().preferences.showTimerSeconds);
    m_assignmentID = seed.assignmentID;
    m_initialDurationText = seed.durationText;
    m_workDate = seed.workDate;
    build();
    m_note->setPlainText(seed.note);
    m_seededNoteText = m_note->toPlainText();
    m_duration->setText(seed.durationText);
    m_billable->setChecked(seed.isBillable);
    DesktopAppearance::follow(this);
    applyColours();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &EditManualEntryView::applyColours);
    connect(&m_ticker, &SecondTicker::ticked, this, &EditManualEntryView::tick);
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    m_subscription->renderNow();
}

EditManualEntryView::~EditManualEntryView()
{
    releaseFormFields(this);
}

void EditManualEntryView::build()
{
    QVBoxLayout* column = FormPanel::column();

    m_header = new FormHeader(QStringLiteral("Edit time entry"), this);
    if (m_entry.workItem)
        m_header->setAccessory(new WorkItemLink(*m_entry.workItem, m_callbacks.openUrl));
    connect(m_header->closeButton(), &QAbstractButton::clicked, this, &EditManualEntryView::closeEditor);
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

    m_row = new NoteDurationRow(
        NoteDurationRow::Shape {
            .notePlaceholder = QStringLiteral("Notes (optional)"),
            .durationFont = TallyfernTypography::editorDuration(),
            .durationWidth = durationWidth,
        },
        [this] { return m_model.state().preferences.showTimerSeconds; }, this);
    m_row->setShowsRunningDuration(m_entry.isRunning());
    m_note = m_row->noteField();
    m_duration = m_row->durationField();
    m_running = m_row->runningDisplay();
    connect(m_duration, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_entry.isRunning())
            m_reading->setDurationText(text);
        render();
    });
    form->addWidget(m_row);

    m_reading = new DurationReading(this);
    form->addWidget(m_reading);
    m_billable = new VioletCheckBox(QStringLiteral("Billable"), this);
    form->addWidget(m_billable, 0, Qt::AlignLeading);
    m_warning = new DurationWarning(this);
    m_warning->hide();
    form->addWidget(m_warning);

    // The model's error, as long as it needs to be: server messages can be long.
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setFont(TallyfernTypography::caption());
    m_error->hide();
    form->addWidget(m_error);
    column->addLayout(form);

    m_footer = new FormFooter(m_model.state().organizationTimeSettings.calendar(), this);
    m_footer->datePicker()->setWorkDate(m_workDate);
    m_footer->datePicker()->setToolTip(QStringLiteral("Change the date for this time entry"));
    connect(m_footer->datePicker(), &WorkDatePicker::workDateChanged, this,
        [this](Instant workDate) { m_workDate = workDate; });
    connect(m_footer->actionButton(), &QPushButton::clicked, this, &EditManualEntryView::saveChanges);
    column->addWidget(m_footer);

    // The picker's results open over the rows below it.
    m_picker->raise();
}

EditManualEntryInputs EditManualEntryView::inputs() const
{
    const TrackerState& state = m_model.state();
    return EditManualEntryInputs {
        .entry = m_entry,
        .assignments = state.assignments,
        .assignmentID = m_assignmentID,
        .durationText = m_duration->text(),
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
    const bool enabled = !shown.inputsDisabled;

    if (m_picker->assignments() != shown.assignmentOptions)
        m_picker->setAssignments(shown.assignmentOptions);
    if (m_picker->selectionID() != m_assignmentID)
        m_picker->setSelectionID(m_assignmentID);
    m_picker->setEnabled(enabled);
    m_note->setEnabled(enabled);
    m_duration->setEnabled(enabled);
    m_billable->setEnabled(enabled);

    if (!shown.showsDurationField)
        m_running->setText(EditManualEntryPresentation::runningDurationText(
            m_entry, m_ticker.clock().now(), state.preferences.showTimerSeconds));
    m_warning->setVisible(shown.showsDurationWarning);
    m_error->setVisible(shown.errorText.has_value());
    if (shown.errorText) {
        const std::optional<QString> cut
            = cutToLines(*shown.errorText, m_error->font(), formWidth - 2 * sideInset, errorLineLimit);
        if (m_error->text() != cut.value_or(*shown.errorText)) {
            m_error->setText(cut.value_or(*shown.errorText));
            m_error->setToolTip(cut ? Qt::convertFromPlainText(*shown.errorText, Qt::WhiteSpaceNormal) : QString());
        }
    }

    WorkDatePicker* datePicker = m_footer->datePicker();
    // Should the organisation's calendar change, the day on screen stays and the work date becomes
    // its start in the new calendar.
    datePicker->setCalendar(state.organizationTimeSettings.calendar());
    m_workDate = datePicker->workDate();
    datePicker->setEnabled(enabled);

    m_footer->setActionTitle(shown.saveTitle);
    m_footer->actionButton()->setEnabled(!shown.saveDisabled);
    updateTicking();
}

void EditManualEntryView::saveChanges()
{
    const EditManualEntryPresentation shown = EditManualEntryPresentation::present(inputs());
    if (shown.saveDisabled || !shown.selectedAssignment)
        return;
    m_model.clearError();
    const std::optional<qint64> duration = m_entry.isRunning() ? std::nullopt : shown.durationSeconds;
    const Instant workDate = m_workDate;
    // The field reads no-break spaces and line or paragraph separators back as plain spaces and
    // newlines: a note the user left alone goes back exactly as it was recorded.
    const QString shownNote = m_note->toPlainText();
    const QString note = shownNote == m_seededNoteText ? m_entry.note : shownNote;
    runCommand(m_callbacks.saveContext ? m_callbacks.saveContext.data() : this,
        m_model.updateManualEntry(
            m_entry.id, *shown.selectedAssignment, duration, note, m_billable->isChecked(), workDate),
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
    palette.setColor(QPalette::WindowText, systemOrange());
    m_error->setPalette(palette);
}

void EditManualEntryView::tick(Instant now)
{
    if (m_entry.isRunning() && isVisible())
        m_running->setText(EditManualEntryPresentation::runningDurationText(
            m_entry, now, m_model.state().preferences.showTimerSeconds));
}

void EditManualEntryView::updateTicking()
{
    // Only a running entry's duration changes by itself, and only a shown panel redraws it.
    m_ticker.setWanted(this, m_entry.isRunning() && isVisible());
}

void EditManualEntryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTicking();
}

void EditManualEntryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTicking();
}

} // namespace tallyfern
