/*
 * Hosts the saved time review: a header with Done, a divider, and a scrolling list. From the top,
 * the list holds the error, the idle note, one SavedIdleReviewCard per saved period, the offline
 * diagnostics and the all-reviewed line. Each model change runs render, which builds a
 * presentation. When the presentation differs from the last one, render updates the labels and
 * calls syncCards to reuse, reorder, add or delete cards. Editing a card hides the list and puts
 * an EditManualEntryView into the same content area; closing the editor builds the cards anew. An
 * application-wide event filter turns a bare Escape anywhere in the view into the dismiss
 * callback.
 */
#include "SavedTimeReviewView.h"

#include "BorderedButtonStyle.h"
#include "DesktopAppearance.h"
#include "EditManualEntryView.h"
#include "OfflineDiagnosticsView.h"
#include "PlainTextLabel.h"
#include "RunCommand.h"
#include "SavedIdleReviewCard.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"
#include "TextColour.h"
#include "TrackerModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tallyfern {

namespace {

constexpr int headerPadding = 16;
constexpr int listPadding = 16;
constexpr int listSpacing = 16;
constexpr int symbolSize = 14;
// The error and the note about the live idle period sit above the cards.
constexpr int firstCardIndex = 2;

bool isEscape(const QEvent* event)
{
    // ShortcutOverride is matched as well as KeyPress, so the filter can claim Escape before a
    // shortcut does.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Only a bare Escape counts: Shift+Escape, for example, passes through untouched.
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

} // namespace

SavedTimeReviewView::SavedTimeReviewView(TrackerModel& model, SecondTicker& ticker, std::function<void()> dismiss,
    std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_ticker(ticker)
    , m_dismiss(std::move(dismiss))
    , m_openUrl(std::move(openUrl))
{
    setFixedSize(fixedSize);
    build();
    DesktopAppearance::follow(this);
    applyColours();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &SavedTimeReviewView::applyColours);
    // Escape reaches the view before any field of the editor can keep it.
    qApp->installEventFilter(this);
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    m_subscription->renderNow();
}

EditManualEntryView* SavedTimeReviewView::editor() const
{
    return m_editor;
}

SavedTimeReviewView::~SavedTimeReviewView() = default;

void SavedTimeReviewView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(headerPadding, headerPadding, headerPadding, headerPadding);
    m_title = makePlainTextLabel(QStringLiteral("title"), TallyfernTypography::entryTitle(), this);
    m_title->setText(QStringLiteral("Review saved time"));
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setObjectName(QStringLiteral("done"));
    m_done->setFont(TallyfernTypography::formBody());
    m_done->setAutoDefault(false);
    m_done->setDefault(false);
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_dismiss)
            m_dismiss();
    });
    header->addWidget(m_done, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_divider = new QWidget(this);
    m_divider->setObjectName(QStringLiteral("divider"));
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    column->addWidget(m_divider);

    // Holds the scroll area, and while an edit runs the editor too, with the scroll area hidden.
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    column->addLayout(m_content, 1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("list"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With horizontal scrolling off and the list resizable, the cards take the viewport's width
    // and only scroll vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    m_list->setSpacing(listSpacing);

    m_error = makePlainTextLabel(QStringLiteral("error"), TallyfernTypography::callout(), list);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_list->addWidget(m_error);
    m_idleWaiting = makePlainTextLabel(QStringLiteral("idleWaiting"), TallyfernTypography::callout(), list);
    m_idleWaiting->setText(SavedTimeReviewPresentation::idleWaitingText);
    m_list->addWidget(m_idleWaiting);

    // render never touches the diagnostics view. Cards are inserted before it, so it stays below
    // the last card.
    m_diagnostics = new OfflineDiagnosticsView(m_model, list);
    m_list->addWidget(m_diagnostics);

    m_allReviewed = new QWidget(list);
    m_allReviewed->setObjectName(QStringLiteral("allReviewed"));
    auto* allReviewed = new QHBoxLayout(m_allReviewed);
    allReviewed->setContentsMargins(0, 0, 0, 0);
    allReviewed->setSpacing(6);
    m_allReviewedSymbol = new QLabel(m_allReviewed);
    m_allReviewedSymbol->setFixedSize(symbolSize, symbolSize);
    allReviewed->addWidget(m_allReviewedSymbol, 0, Qt::AlignVCenter);
    QLabel* allReviewedText
        = makePlainTextLabel(QStringLiteral("allReviewedText"), TallyfernTypography::formBody(), m_allReviewed);
    allReviewedText->setText(SavedTimeReviewPresentation::allReviewedText);
    allReviewed->addWidget(allReviewedText, 1, Qt::AlignVCenter);
    m_list->addWidget(m_allReviewed);
    // The stretch keeps a short list at the top of the viewport.
    m_list->addStretch(1);

    m_scroll->setWidget(list);
    m_content->addWidget(m_scroll);
}

void SavedTimeReviewView::render()
{
    const TrackerState& state = m_model.state();
    const SavedTimeReviewPresentation shown = SavedTimeReviewPresentation::present({
        .lastError = state.lastError,
        .savedIdlePrompts = state.savedIdlePrompts,
        .idlePrompt = state.idlePrompt,
        .hasActiveIdlePrompt = m_model.activeIdlePrompt().has_value(),
        .hasOfflineReview = state.offlineReview.has_value(),
        .hasConflicts = !state.queueState.conflicts.empty(),
    });
    // An unchanged presentation skips syncCards as well, so no card is touched. m_shown starts
    // empty, so the first render always applies.
    if (shown == m_shown)
        return;
    m_shown = shown;
    m_error->setVisible(shown.error.has_value());
    if (m_error->text() != shown.error.value_or(QString()))
        m_error->setText(shown.error.value_or(QString()));
    m_idleWaiting->setVisible(shown.showsIdleWaiting);
    syncCards(shown.cards);
    m_allReviewed->setVisible(shown.showsAllReviewed);
}

// First deletes the cards whose period is no longer saved, then walks the prompts in order,
// reusing or creating a card and moving it into place. Example: cards A, B, C and prompts C, A, D.
// B is deleted, C moves to index 2, A is already at 3, and D is created and inserted at 4.
void SavedTimeReviewView::syncCards(const std::vector<IdlePrompt>& prompts)
{
    // A card stays while its period is saved, so that its load is not started again.
    std::vector<SavedIdleReviewCard*> kept;
    for (SavedIdleReviewCard* card : m_cards) {
        const bool saved = std::any_of(
            prompts.begin(), prompts.end(), [&](const IdlePrompt& prompt) { return prompt.id == card->prompt().id; });
        if (saved)
            kept.push_back(card);
        else
            delete card;
    }
    m_cards.clear();
    QWidget* list = m_scroll->widget();
    for (const IdlePrompt& prompt : prompts) {
        const auto found = std::find_if(
            kept.begin(), kept.end(), [&](const SavedIdleReviewCard* card) { return card->prompt().id == prompt.id; });
        SavedIdleReviewCard* card = nullptr;
        if (found != kept.end()) {
            card = *found;
            // setPrompt starts a new load only when the entryID changed; any other difference just
            // re-renders the card.
            if (!(card->prompt() == prompt))
                card->setPrompt(prompt);
        } else {
            // The edit names the card's prompt as it is when the user asks, found by its id.
            card = new SavedIdleReviewCard(
                m_model, prompt,
                [this, id = prompt.id](const TimeEntry& entry) {
                    // The search runs in m_cards at click time, so a card that has been deleted
                    // since then starts no edit.
                    const auto owner = std::find_if(m_cards.begin(), m_cards.end(),
                        [&](const SavedIdleReviewCard* candidate) { return candidate->prompt().id == id; });
                    if (owner != m_cards.end())
                        startEditing((*owner)->prompt(), entry);
                },
                list);
        }
        // The index counts the cards placed so far, directly below the error and idle note.
        const int position = firstCardIndex + static_cast<int>(m_cards.size());
        // A new card has a parent but is not yet in the layout, so indexOf gives -1, and
        // removeWidget has nothing to take out before the insert.
        if (m_list->indexOf(card) != position) {
            m_list->removeWidget(card);
            m_list->insertWidget(position, card);
        }
        // A child created after its parent is already visible stays hidden until shown explicitly.
        card->show();
        m_cards.push_back(card);
    }
}

void SavedTimeReviewView::startEditing(const IdlePrompt& prompt, const TimeEntry& entry)
{
    // A fresh editor for every review, with nothing left of an earlier one.
    if (m_editor) {
        // Hidden at once because deleteLater only deletes it on a later turn of the event loop.
        m_editor->hide();
        m_editor->deleteLater();
    }
    EditManualEntryView::Callbacks callbacks;
    // The keep follows the save even when the editor or the whole review has closed while the save
    // ran: the model holds the sequence, and the keep needs nothing of the review. Not waited for:
    // what it changes shows through the model.
    callbacks.saveContext = &m_model;
    callbacks.onSaved = [&model = m_model, prompt](Instant) { runCommand(&model, model.keepReviewedIdle(prompt)); };
    // Closing goes through closeEditor, which defers the deletion because this call comes from
    // inside the editor.
    callbacks.onClose = [this] { closeEditor(); };
    callbacks.openUrl = m_openUrl;
    m_editor = new EditManualEntryView(m_model, m_ticker, entry, std::move(callbacks), this);
    // The list and its cards stay intact while hidden; they are only rebuilt when the editor
    // closes.
    m_scroll->hide();
    m_content->addWidget(m_editor, 1, Qt::AlignHCenter | Qt::AlignTop);
    m_editor->show();
}

void SavedTimeReviewView::closeEditor()
{
    // Called from inside the editor: it goes on a later turn.
    if (m_editor) {
        m_editor->hide();
        m_content->removeWidget(m_editor);
        m_editor->deleteLater();
        // Cleared so a later close or startEditing does not reach the editor that is being
        // deleted.
        m_editor = nullptr;
    }
    // The list comes back with new cards that load their entries again: an entry held from before
    // the edit would seed the next edit with the values the edit replaced.
    for (SavedIdleReviewCard* card : std::exchange(m_cards, {}))
        delete card;
    // Every card was just deleted, so syncCards creates all of them again, each with its own load.
    // Before any render, m_shown is empty and no card comes back.
    if (m_shown)
        syncCards(m_shown->cards);
    m_scroll->show();
}

bool SavedTimeReviewView::eventFilter(QObject* watched, QEvent* event)
{
    if (!isEscape(event) || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Only keys of this view's own window part: a dialog opened from it answers its own Escape.
    if (widget != this && !isAncestorOf(widget))
        return false;
    // Accepting the override makes Qt deliver Escape as a KeyPress instead of matching a shortcut.
    // That KeyPress comes back through this filter and dismisses.
    if (event->type() == QEvent::ShortcutOverride) {
        // No shortcut elsewhere takes the key from the view.
        event->accept();
        return true;
    }
    // Escape is consumed even when there is no dismiss callback, so no child widget ever receives
    // it.
    if (m_dismiss)
        m_dismiss();
    return true;
}

void SavedTimeReviewView::applyColours()
{
    // The divider fills its background, so its Window colour draws the one-pixel line.
    QPalette divider = m_divider->palette();
    divider.setColor(QPalette::Window, tallyfernBorder());
    m_divider->setPalette(divider);
    setTextColour(m_error, systemOrange());
    setTextColour(m_idleWaiting, tallyfernSecondaryLabel());
    applyBorderedButtonStyle(m_done);
    // Re-rendered at the current device pixel ratio, so the checkmark follows both the label
    // colour and the screen scale.
    m_allReviewedSymbol->setPixmap(
        SymbolImage::pixmap(QStringLiteral("checkmark.circle"), tallyfernLabel(), symbolSize, devicePixelRatioF()));
    update();
}

// The viewport and the list do not fill their backgrounds, so this canvas colour shows behind the
// whole list.
void SavedTimeReviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tallyfernCanvas());
}

} // namespace tallyfern
