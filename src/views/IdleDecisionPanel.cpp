/*
 * Builds the idle-period decision panel once, then redraws it entirely from m_inputs and two
 * pieces of its own state: whether the add-entry choice is open, and the assignment chosen there.
 * build() lays out a header, a message area, three decision rows and a hidden choice panel.
 * render() sets texts, visibility and enabled states, and paintEvent draws the header gradient and
 * the one-pixel dividers into the gaps that build() left. Each action checks the presentation's
 * rules again before acting, and decide() hands the result to the host's callback.
 */
#include "IdleDecisionPanel.h"

#include "BorderedButtonStyle.h"
#include "DesktopAppearance.h"
#include "FormFooter.h"
#include "IdleDecisionPresentation.h"
#include "IdleDecisionRowButton.h"
#include "PlainTextLabel.h"
#include "ProgressSpinner.h"
#include "ProjectTaskPicker.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"
#include "TextColour.h"
#include "TextLines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace tallyfern {

namespace {

// Horizontal padding. render also subtracts it twice from panelWidth to get the error's wrapping
// width: 432 - 2 × 18 = 396 pixels.
constexpr int sideInset = 18;
constexpr int headerVerticalInset = 17;
// With 17 pixels above and below, at least 20 pixels remain for the title row.
constexpr int headerMinimumHeight = 54;
constexpr int headerSpacing = 12;
constexpr int messageSpacing = 8;
constexpr int choiceSpacing = 14;
// build() leaves a gap exactly this high above each row and at the top of the choice panel, and
// paintEvent fills each gap.
constexpr int dividerHeight = 1;
constexpr int spinnerDiameter = 14;
// Pixel size of the flat Ignore button in the header.
constexpr int ignorePixelSize = 13;
// A server's error can be a whole page of text; past these lines it is cut, the rest in the
// tooltip, so that the decisions stay on screen.
constexpr int errorLineLimit = 6;

// Every text in the panel goes through here, aligned to the top leading corner so that texts of
// several lines start at the top of their space.
QLabel* makeLabel(const QFont& font, QWidget* parent)
{
    QLabel* label = makePlainTextLabel(QString(), font, parent);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

QPushButton* makeButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // The panel's buttons act on clicks only: Return in the picker's search presses none of them.
    button->setAutoDefault(false);
    button->setDefault(false);
    // With no focus, a click leaves keyboard focus where it was, for example in the picker's
    // search.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// Widgets are built before the first render, so every pointer that render uses already exists.
IdleDecisionPanel::IdleDecisionPanel(Inputs inputs, OnDecision onDecision, QWidget* parent)
    : FormPanel(panelWidth, parent)
    , m_inputs(std::move(inputs))
    , m_onDecision(std::move(onDecision))
{
    build();
    DesktopAppearance::follow(this);
    applyColours();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &IdleDecisionPanel::applyColours);
    render();
}

void IdleDecisionPanel::build()
{
    QVBoxLayout* column = FormPanel::column();

    // The header: its gradient is painted by the panel under it.
    m_header = new QWidget(this);
    m_header->setMinimumHeight(headerMinimumHeight);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(sideInset, headerVerticalInset, sideInset, headerVerticalInset);
    headerRow->setSpacing(headerSpacing);
    m_title = makeLabel(TallyfernTypography::promptTitle(), m_header);
    // Stretch 1 gives the title the spare width and pushes Ignore to the right edge.
    headerRow->addWidget(m_title, 1, Qt::AlignVCenter);
    m_ignore = makeButton(QStringLiteral("Ignore"), m_header);
    m_ignore->setObjectName(QStringLiteral("ignore"));
    QFont ignoreFont = m_ignore->font();
    ignoreFont.setPixelSize(ignorePixelSize);
    ignoreFont.setWeight(QFont::Medium);
    m_ignore->setFont(ignoreFont);
    m_ignore->setFlat(true);
    m_ignore->setToolTip(QStringLiteral("Keep the recorded time and continue timing"));
    // White on the violet-to-blue gradient in either appearance.
    m_ignore->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: transparent; border: none;"
                       " padding: 4px 0px; }"
                       " QPushButton:pressed { color: %1; }"
                       " QPushButton:disabled { color: %2; }")
            .arg(styleSheetColour(withOpacity(Qt::white, 0.7)), styleSheetColour(withOpacity(Qt::white, 0.5))));
    // Wired to the public action, which checks again whether decisions are allowed.
    connect(m_ignore, &QPushButton::clicked, this, &IdleDecisionPanel::ignore);
    headerRow->addWidget(m_ignore, 0, Qt::AlignVCenter);
    column->addWidget(m_header);

    // From top to bottom: the fixed question, the task name, the offline note, the error and the
    // busy row. render decides which of them show.
    auto* message = new QWidget(this);
    auto* messageColumn = new QVBoxLayout(message);
    messageColumn->setContentsMargins(sideInset, sideInset, sideInset, sideInset);
    messageColumn->setSpacing(messageSpacing);
    m_message = makeLabel(TallyfernTypography::formBody(), message);
    m_message->setText(
        QStringLiteral("You were away while tracking time. How would you like to handle this idle period?"));
    messageColumn->addWidget(m_message);
    m_task = makeLabel(TallyfernTypography::optionTitle(), message);
    messageColumn->addWidget(m_task);
    m_connectNote = makeLabel(TallyfernTypography::callout(), message);
    m_connectNote->setText(QStringLiteral(
        "Connect and finish syncing to resolve this idle period. You can close this panel and return later."));
    messageColumn->addWidget(m_connectNote);
    m_error = makeLabel(TallyfernTypography::callout(), message);
    messageColumn->addWidget(m_error);
    // A spinner with its text; render shows it only while isBusy holds.
    m_busyRow = new QWidget(message);
    auto* busyLine = new QHBoxLayout(m_busyRow);
    busyLine->setContentsMargins(0, 0, 0, 0);
    busyLine->setSpacing(messageSpacing);
    m_spinner = new ProgressSpinner(spinnerDiameter, m_busyRow);
    busyLine->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_busyText = makeLabel(TallyfernTypography::callout(), m_busyRow);
    m_busyText->setText(QStringLiteral("Saving your decision\u2026"));
    busyLine->addWidget(m_busyText, 1, Qt::AlignVCenter);
    messageColumn->addWidget(m_busyRow);
    column->addWidget(message);

    // Each row follows a divider, which the panel paints in the pixel left free above it.
    m_rows = new QWidget(this);
    auto* rowsColumn = new QVBoxLayout(m_rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    // Each row gets a spacer one divider high above it, and its clicks go straight to the given
    // action. The third row opens the choice instead of deciding.
    const auto addRow = [&](void (IdleDecisionPanel::*action)()) {
        auto* row = new IdleDecisionRowButton(m_rows);
        connect(row, &QAbstractButton::clicked, this, action);
        rowsColumn->addSpacing(dividerHeight);
        rowsColumn->addWidget(row);
        return row;
    };
    m_continueRow = addRow(&IdleDecisionPanel::removeAndContinue);
    m_stopRow = addRow(&IdleDecisionPanel::removeAndStop);
    m_addEntryRow = addRow(&IdleDecisionPanel::chooseAssignment);
    column->addWidget(m_rows);

    // Hidden until chooseAssignment opens it, and then shown in place of the rows. Its top margin
    // includes the divider that paintEvent draws at its top edge.
    m_choicePanel = new QWidget(this);
    auto* choiceColumn = new QVBoxLayout(m_choicePanel);
    choiceColumn->setContentsMargins(sideInset, dividerHeight + sideInset, sideInset, sideInset);
    choiceColumn->setSpacing(choiceSpacing);
    m_choiceTitle = makeLabel(TallyfernTypography::entryTitle(), m_choicePanel);
    choiceColumn->addWidget(m_choiceTitle);
    m_picker = makePicker();
    choiceColumn->addWidget(m_picker);
    m_choiceNote = makeLabel(TallyfernTypography::callout(), m_choicePanel);
    m_choiceNote->setText(QStringLiteral("The idle time moves to this entry. Your original timer keeps running."));
    choiceColumn->addWidget(m_choiceNote);
    // Cancel at the left and Add Entry at the right, with the stretch between them.
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    m_cancel = makeButton(QStringLiteral("Cancel"), m_choicePanel);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &IdleDecisionPanel::cancelChoice);
    actions->addWidget(m_cancel, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    m_addEntry = makeButton(QStringLiteral("Add Entry"), m_choicePanel);
    m_addEntry->setObjectName(QStringLiteral("addEntry"));
    QFont addFont = m_addEntry->font();
    addFont.setPixelSize(FormFooter::buttonPixelSize);
    addFont.setWeight(QFont::Medium);
    m_addEntry->setFont(addFont);
    FormFooter::applyActionStyle(m_addEntry);
    connect(m_addEntry, &QPushButton::clicked, this, &IdleDecisionPanel::addEntry);
    actions->addWidget(m_addEntry, 0, Qt::AlignVCenter);
    choiceColumn->addLayout(actions);
    column->addWidget(m_choicePanel);
}

// Creates a picker over the current assignments and chosen id; it needs m_choicePanel, which
// build() creates first. Each selection it reports becomes m_assignmentID and redraws, which
// enables or disables Add Entry.
ProjectTaskPicker* IdleDecisionPanel::makePicker()
{
    auto* picker = new ProjectTaskPicker(m_inputs.assignments, m_assignmentID, m_choicePanel);
    connect(picker, &ProjectTaskPicker::selectionChanged, this, [this](const QString& id) {
        m_assignmentID = id;
        render();
    });
    return picker;
}

// Replaces only the host's values. The open choice and the chosen id stay as they are.
void IdleDecisionPanel::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    render();
}

void IdleDecisionPanel::render()
{
    // Computed once and used in the title, the continue row, the add row and the choice title.
    const QString duration = IdleDecisionPresentation::decisionDuration(m_inputs.prompt);
    const bool disabled = IdleDecisionPresentation::decisionsDisabled(m_inputs.canEdit, m_inputs.isBusy);

    m_title->setText(QStringLiteral("You've been idle for ") + duration);
    m_ignore->setEnabled(!disabled);

    m_task->setVisible(m_inputs.taskName.has_value());
    m_task->setText(m_inputs.taskName.value_or(QString()));
    m_connectNote->setVisible(!m_inputs.canEdit);
    // An absent error becomes an empty string, which is cut like any other and then hidden.
    const QString error = m_inputs.error.value_or(QString());
    const std::optional<QString> cutError
        = cutToLines(error, m_error->font(), panelWidth - 2 * sideInset, errorLineLimit);
    m_error->setVisible(m_inputs.error.has_value());
    m_error->setText(cutError.value_or(error));
    // Escaped, because a tooltip may read its text as rich text; markup in a message shows as it
    // was written.
    m_error->setToolTip(cutError ? error.toHtmlEscaped() : QString());
    // Assistive technology gets the full message, not the cut one.
    m_error->setAccessibleName(m_inputs.error ? QStringLiteral("Idle review error: ") + *m_inputs.error : QString());
    m_busyRow->setVisible(m_inputs.isBusy);

    // The rows and the choice panel never show together; m_choosingAssignment picks one of them.
    m_rows->setVisible(!m_choosingAssignment);
    m_continueRow->setTitle(QStringLiteral("Continue Timing and Remove ") + duration);
    m_stopRow->setTitle(QStringLiteral("Stop Timer at Last Activity"));
    m_stopRow->setDetail(
        IdleDecisionPresentation::stopDecisionExplanation(m_inputs.prompt, m_inputs.locale, m_inputs.timeZone));
    m_addEntryRow->setTitle(QStringLiteral("Add ") + duration + QStringLiteral(" as a New Entry"));
    for (IdleDecisionRowButton* row : { m_continueRow, m_stopRow, m_addEntryRow })
        row->setEnabled(!disabled);

    m_choicePanel->setVisible(m_choosingAssignment);
    m_choiceTitle->setText(QStringLiteral("Add ") + duration + QStringLiteral(" as a new entry"));
    // Given on every render, so the picker follows new assignments in the inputs.
    m_picker->setAssignments(m_inputs.assignments);
    m_picker->setSelectionID(m_assignmentID);
    m_picker->setEnabled(!disabled);
    // Cancel depends only on isBusy, not on canEdit, so the choice can be closed while decisions
    // are not possible.
    m_cancel->setEnabled(IdleDecisionPresentation::cancelEnabled(m_inputs.isBusy));
    m_addEntry->setEnabled(IdleDecisionPresentation::addEntryEnabled(
        m_inputs.canEdit, m_inputs.isBusy, m_inputs.assignments, m_assignmentID));
    // Repaints so that paintEvent places the dividers for whichever section now shows.
    update();
}

void IdleDecisionPanel::applyColours()
{
    // The title sits on the header gradient, so it stays white in either appearance.
    setTextColour(m_title, Qt::white);
    setTextColour(m_task, tallyfernSecondaryLabel());
    setTextColour(m_connectNote, tallyfernSecondaryLabel());
    setTextColour(m_choiceNote, tallyfernSecondaryLabel());
    setTextColour(m_error, systemRed());
    applyBorderedButtonStyle(m_cancel);
    update();
}

// The handlers are public and can be called without a click, so each repeats the rule that render
// applies to its button.
void IdleDecisionPanel::ignore()
{
    if (!IdleDecisionPresentation::decisionsDisabled(m_inputs.canEdit, m_inputs.isBusy))
        decide(IdleDecisionAction::ignore);
}

void IdleDecisionPanel::removeAndContinue()
{
    if (!IdleDecisionPresentation::decisionsDisabled(m_inputs.canEdit, m_inputs.isBusy))
        decide(IdleDecisionAction::removeAndContinue);
}

void IdleDecisionPanel::removeAndStop()
{
    if (!IdleDecisionPresentation::decisionsDisabled(m_inputs.canEdit, m_inputs.isBusy))
        decide(IdleDecisionAction::removeAndStop);
}

void IdleDecisionPanel::chooseAssignment()
{
    // A second call while the choice is open does nothing, and the fresh picker keeps its
    // selection.
    if (m_choosingAssignment || IdleDecisionPresentation::decisionsDisabled(m_inputs.canEdit, m_inputs.isBusy))
        return;
    // A fresh choice, with a fresh picker: a picker goes on showing the last assignment it was
    // given even once the chosen id is cleared, so the one used before would still show the
    // cancelled project and task.
    m_assignmentID.clear();
    ProjectTaskPicker* fresh = makePicker();
    // replaceWidget hands back the layout item that held the old picker. That item is deleted here
    // and the old picker next, because deleting the item leaves its widget alive.
    delete m_choicePanel->layout()->replaceWidget(m_picker, fresh);
    delete std::exchange(m_picker, fresh);
    m_choosingAssignment = true;
    render();
}

// Closing also clears the chosen id, so the rows come back and a later opening starts with nothing
// chosen.
void IdleDecisionPanel::cancelChoice()
{
    if (!IdleDecisionPresentation::cancelEnabled(m_inputs.isBusy))
        return;
    m_choosingAssignment = false;
    m_assignmentID.clear();
    render();
}

// Add Entry needs the same conditions that enable its button, among them a chosen id that matches
// an assignment.
void IdleDecisionPanel::addEntry()
{
    if (!IdleDecisionPresentation::addEntryEnabled(
            m_inputs.canEdit, m_inputs.isBusy, m_inputs.assignments, m_assignmentID))
        return;
    // The choice stays open: the host removes the panel once the period is resolved.
    decide(
        IdleDecisionAction::addEntry, IdleDecisionPresentation::chosenAssignment(m_inputs.assignments, m_assignmentID));
}

void IdleDecisionPanel::decide(IdleDecisionAction action, std::optional<Assignment> assignment)
{
    // The host may replace or remove the panel on the news: nothing of it is used after the call.
    const OnDecision callback = m_onDecision;
    if (callback)
        callback(action, std::move(assignment));
}

// Paints beneath the children: the canvas fill first, then the gradient inside the header's own
// rectangle, then the dividers.
void IdleDecisionPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tallyfernCanvas());
    const QRectF header = m_header->geometry();
    painter.fillRect(header, tallyfernHeaderGradient(header));
    const QColor divider = tallyfernBorder();
    if (m_rows->isVisible()) {
        for (const IdleDecisionRowButton* row : { m_continueRow, m_stopRow, m_addEntryRow }) {
            // Each divider is the strip one divider high just above its row. The row's origin is
            // mapped into the panel's coordinates because the rows sit inside m_rows.
            const QPoint top = row->mapTo(this, QPoint(0, 0));
            painter.fillRect(QRect(0, top.y() - dividerHeight, width(), dividerHeight), divider);
        }
    }
    // The choice panel's divider lies along its top edge, inside the margin that build() gave it.
    if (m_choicePanel->isVisible())
        painter.fillRect(QRect(0, m_choicePanel->y(), width(), dividerHeight), divider);
}

} // namespace tallyfern
