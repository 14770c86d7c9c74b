/*
 * Builds the card for one saved idle period and keeps it in step with its own load state and with
 * the model. Three things lead to render: a model change, a setPrompt call, and the answer to a
 * load. render builds a presentation from all of these and passes it to apply only when it differs
 * from the last one shown. load numbers each fetch so that only the latest answer is stored. The
 * keep, share and dismiss commands go to the model through runCommand. Dismissing first opens a
 * window-modal confirmation, and only one can be open at a time.
 */
#include "SavedIdleReviewCard.h"

#include "BorderedButtonStyle.h"
#include "DesktopAppearance.h"
#include "PlainTextLabel.h"
#include "ProgressSpinner.h"
#include "RunCommand.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"
#include "TextColour.h"
#include "TrackerModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <variant>

namespace tallyfern {

namespace {

constexpr int padding = 12;
constexpr int spacing = 8;
constexpr qreal cornerRadius = 8;
constexpr int spinnerSize = 12;

// Takes the font by value and returns the changed copy, so the typography font it came from keeps
// its own weight.
QFont weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

// Writes the text only when it changes, so a render that repeats a label's text leaves that label
// alone.
void setText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

SavedIdleReviewCard::SavedIdleReviewCard(TrackerModel& model, IdlePrompt prompt, Edit edit, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_prompt(std::move(prompt))
    , m_edit(std::move(edit))
{
    // Widgets come first because applyColours, render and apply all write into the labels and
    // buttons that build creates.
    build();
    applyColours();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &SavedIdleReviewCard::applyColours);
    // Any model change re-renders. For example, when isActionBusy turns on, keep, edit and dismiss
    // become disabled without a new load.
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    // Last, so the first render happens with the card fully built. Because m_shown starts empty,
    // that render always applies, and presentation() is valid as soon as the constructor returns.
    load();
}

SavedIdleReviewCard::~SavedIdleReviewCard() = default;

// Lays out, top to bottom, the title and start time, the progress row, the entry block, the error
// with its retry and share buttons, and the dismiss button. Only the title and start stay visible
// at all times; apply shows or hides the rest.
void SavedIdleReviewCard::build()
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(spacing);

    auto* title
        = makePlainTextLabel(QStringLiteral("title"), weighted(TallyfernTypography::callout(), QFont::DemiBold), this);
    // Set once here, since the presentation never changes the title.
    title->setText(SavedIdleReviewCardPresentation::title);
    stack->addWidget(title);
    m_start = makePlainTextLabel(QStringLiteral("start"), TallyfernTypography::caption(), this);
    stack->addWidget(m_start);

    // The spinner and loading text sit in one widget so apply can show or hide them together with
    // showsProgress.
    m_progress = new QWidget(this);
    auto* progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(6);
    progressRow->addWidget(new ProgressSpinner(spinnerSize, m_progress));
    auto* progressText = makePlainTextLabel(QStringLiteral("progress"), TallyfernTypography::callout(), m_progress);
    progressText->setText(SavedIdleReviewCardPresentation::loadingText);
    progressRow->addWidget(progressText, 1);
    stack->addWidget(m_progress);

    // Everything about the loaded entry lives in one widget, which apply hides as a whole whenever
    // no entry is shown.
    m_entryBlock = new QWidget(this);
    auto* block = new QVBoxLayout(m_entryBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(spacing);
    m_entryTitle = makePlainTextLabel(
        QStringLiteral("entryTitle"), weighted(TallyfernTypography::callout(), QFont::Medium), m_entryBlock);
    block->addWidget(m_entryTitle);
    m_note = makePlainTextLabel(QStringLiteral("note"), TallyfernTypography::caption(), m_entryBlock);
    block->addWidget(m_note);
    m_durations = makePlainTextLabel(QStringLiteral("durations"), TallyfernTypography::caption(), m_entryBlock);
    block->addWidget(m_durations);
    auto* instruction = makePlainTextLabel(QStringLiteral("instruction"), TallyfernTypography::callout(), m_entryBlock);
    instruction->setText(SavedIdleReviewCardPresentation::instruction);
    block->addWidget(instruction);
    auto* choices = new QHBoxLayout;
    choices->setSpacing(spacing);
    m_keep = makeBorderedButton(QStringLiteral("keep"), QStringLiteral("Keep recorded time"), m_entryBlock);
    // The lambda reads m_prompt when the button is clicked, so it always sends the prompt as
    // setPrompt last left it.
    connect(m_keep, &QPushButton::clicked, this, [this] { runCommand(this, m_model.keepReviewedIdle(m_prompt)); });
    choices->addWidget(m_keep);
    m_editButton = makeBorderedButton(QStringLiteral("edit"), QStringLiteral("Edit this entry"), m_entryBlock);
    connect(m_editButton, &QPushButton::clicked, this, [this] {
        // m_entry is empty while a load runs or after it fails, and an empty Edit callback has
        // nothing to call, so either case makes the click do nothing.
        if (m_entry && m_edit)
            m_edit(*m_entry);
    });
    choices->addWidget(m_editButton);
    choices->addStretch(1);
    block->addLayout(choices);
    m_explanation = makePlainTextLabel(QStringLiteral("explanation"), TallyfernTypography::caption(), m_entryBlock);
    block->addWidget(m_explanation);
    stack->addWidget(m_entryBlock);

    m_errorText = makePlainTextLabel(QStringLiteral("error"), TallyfernTypography::callout(), this);
    // Selectable so the user can copy the failure text.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(m_errorText);
    m_retry = makeBorderedButton(QStringLiteral("retry"), QStringLiteral("Try again"), this);
    // Retry is a new load, which clears the error and shows progress again.
    connect(m_retry, &QPushButton::clicked, this, &SavedIdleReviewCard::load);
    stack->addWidget(m_retry, 0, Qt::AlignLeading);
    m_share = makeBorderedButton(QStringLiteral("share"), QStringLiteral("Share diagnostics with support\u2026"), this);
    connect(m_share, &QPushButton::clicked, this, [this] { runCommand(this, m_model.exportOfflineDetails(true)); });
    stack->addWidget(m_share, 0, Qt::AlignLeading);

    m_dismiss = makeBorderedButton(QStringLiteral("dismiss"), QStringLiteral("Dismiss review\u2026"), this);
    // Dismissing goes through a confirmation rather than straight to the model.
    connect(m_dismiss, &QPushButton::clicked, this, &SavedIdleReviewCard::confirmDismissal);
    stack->addWidget(m_dismiss, 0, Qt::AlignLeading);
}

void SavedIdleReviewCard::setPrompt(IdlePrompt prompt)
{
    // The same entry only needs a re-render, for example when the idle seconds in the durations
    // line change. A different entry needs its own fetch.
    const bool otherEntry = prompt.entryID != m_prompt.entryID;
    m_prompt = std::move(prompt);
    if (otherEntry)
        load();
    else
        render();
}

void SavedIdleReviewCard::load()
{
    // Example: a load at generation 1, then Try again at generation 2. When the first answer
    // arrives, 1 does not equal 2, so it is dropped.
    const quint64 generation = ++m_loadGeneration;
    // Entry and error are cleared before rendering, so the card shows only progress and not a
    // stale entry. While loading, dismiss is hidden as well.
    m_loading = true;
    m_error.reset();
    m_entry.reset();
    render();
    // The model's fetch runs on if the card goes away; its answer is then dropped with the card.
    runCommand(this, m_model.entryForIdleReview(m_prompt), [this, generation](IdleReviewEntry answer) {
        if (generation != m_loadGeneration)
            return;
        // If the answer does not hold a TimeEntry, it is read as the error text.
        if (auto* entry = std::get_if<TimeEntry>(&answer))
            m_entry = std::move(*entry);
        else
            m_error = std::get<QString>(std::move(answer));
        // Either outcome ends loading, which brings back the dismiss button.
        m_loading = false;
        render();
    });
}

void SavedIdleReviewCard::render()
{
    // Combines the card's own load state with the model's readiness. The locale and system time
    // zone are read again at each render.
    const TrackerState& state = m_model.state();
    const SavedIdleReviewCardPresentation shown = SavedIdleReviewCardPresentation::present({
        .prompt = m_prompt,
        .loading = m_loading,
        .entry = m_entry,
        .error = m_error,
        .canUseTracker = m_model.canUseTracker(),
        .canEditTime = m_model.canEditTime(),
        .isActionBusy = state.isActionBusy,
        .showTimerSeconds = state.preferences.showTimerSeconds,
        .locale = locale(),
        .timeZone = QTimeZone::systemTimeZone(),
    });
    // Comparing the whole presentation lets unrelated model changes pass without touching any
    // widget.
    if (shown == m_shown)
        return;
    m_shown = shown;
    apply(*m_shown);
}

void SavedIdleReviewCard::apply(const SavedIdleReviewCardPresentation& shown)
{
    setText(m_start, shown.startText);
    m_progress->setVisible(shown.showsProgress);
    // When hidden, the block's labels keep their old text, which does no harm because they are
    // only filled again when an entry comes.
    m_entryBlock->setVisible(shown.entry.has_value());
    if (shown.entry) {
        setText(m_entryTitle, shown.entry->title);
        // An empty note hides its label; value_or also clears the text.
        m_note->setVisible(shown.entry->note.has_value());
        setText(m_note, shown.entry->note.value_or(QString()));
        setText(m_durations, shown.entry->durations);
        m_keep->setEnabled(shown.entry->keepEnabled);
        m_editButton->setEnabled(shown.entry->editEnabled);
        m_explanation->setVisible(shown.entry->explanation.has_value());
        setText(m_explanation, shown.entry->explanation.value_or(QString()));
    }
    // The error text, Try again and Share diagnostics always appear and disappear together.
    m_errorText->setVisible(shown.error.has_value());
    setText(m_errorText, shown.error.value_or(QString()));
    m_retry->setVisible(shown.error.has_value());
    m_share->setVisible(shown.error.has_value());
    // Hidden while loading. Disabled when the tracker cannot be used or an action is busy.
    m_dismiss->setVisible(shown.showsDismiss);
    m_dismiss->setEnabled(shown.dismissEnabled);
}

// Runs at construction and on each appearance change. update repaints the tinted background, whose
// colour is read again in paintEvent.
void SavedIdleReviewCard::applyColours()
{
    const QColor secondary = tallyfernSecondaryLabel();
    setTextColour(m_start, secondary);
    setTextColour(m_durations, secondary);
    update();
}

void SavedIdleReviewCard::confirmDismissal()
{
    // The QPointer becomes null once the box deletes itself on close. A second click while the box
    // is open does nothing, and after it closes a new box can open.
    if (m_confirmation)
        return;
    // Window-modal and opened without a loop of its own: the card goes on living meanwhile, and
    // the answer arrives as a click.
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("dismissConfirmation"));
    // The box deletes itself when it closes, which clears m_confirmation.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    const QString title = QStringLiteral("Dismiss this saved review?");
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(QStringLiteral(
        "This removes only this reminder from this computer. It does not delete or change recorded time."));
    QPushButton* dismiss = box->addButton(QStringLiteral("Dismiss review"), QMessageBox::DestructiveRole);
    // Together with Cancel as default and escape button, Enter and Escape both cancel. Only a
    // click on this button dismisses.
    dismiss->setAutoDefault(false);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    // Only the destructive button acts. The prompt is read when the click happens, so a setPrompt
    // made while the box was open is respected.
    connect(box, &QMessageBox::buttonClicked, this, [this, dismiss](QAbstractButton* clicked) {
        if (clicked == dismiss)
            runCommand(this, m_model.dismissSavedIdleReview(m_prompt));
    });
    m_confirmation = box;
    // open returns at once, unlike exec.
    box->open();
}

// Paints a rounded 10% orange background. The 12-pixel padding keeps the content clear of the
// 8-pixel corners.
void SavedIdleReviewCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(systemOrange(), 0.1));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

} // namespace tallyfern
