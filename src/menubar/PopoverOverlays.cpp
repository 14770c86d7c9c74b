/*
 * Keeps what opens over the popover's tracker in step with the view state. render runs on each
 * redraw and calls one show function per overlay. Each show function compares what is open with
 * what the state asks for, then creates or retires the overlay. The new widget's callbacks close
 * it by clearing state fields through updateViewState, and the next render tears it down. Retired
 * widgets are hidden and then deleted later, because the close may be running inside the widget's
 * own callback.
 */
#include "PopoverOverlays.h"

#include "Clock.h"
#include "DeleteEntryConfirmationView.h"
#include "EditManualEntryView.h"
#include "EntryListArea.h"
#include "FooterBand.h"
#include "MenuBarDerivations.h"
#include "MenuBarPresentation.h"
#include "MenuBarViewContext.h"
#include "PopoverModalLayer.h"
#include "QuickTimeEntryView.h"
#include "RunCommand.h"
#include "StartDayChoice.h"
#include "StartDayChoiceView.h"
#include "TrackerModel.h"
#include "VioletIconButton.h"

#include <QKeyEvent>
#include <QLocale>

#include <utility>

namespace tallyfern {

namespace {

// Hidden now, gone a turn later: what it shows may be inside its own callback.
void retire(QWidget* overlay)
{
    overlay->hide();
    overlay->deleteLater();
}

} // namespace

PopoverOverlays::PopoverOverlays(MenuBarViewContext& context, QWidget& host, FooterBand& footer, EntryListArea& list,
    MenuBarPresentation& presentation, SavedReviewFactory savedReview)
    : m_context(context)
    , m_host(host)
    , m_footer(footer)
    , m_list(list)
    , m_presentation(presentation)
    , m_savedReview(std::move(savedReview))
{
    // At once: the controller asks, then looks whether anything still shows over the tracker. The
    // redraw sees one more request and closes it all, the start-day card included.
    connect(&m_presentation, &MenuBarPresentation::dismissAuxiliaryRequested, this,
        [this] { m_context.updateViewState([](MenuBarViewState&) {}); });
}

PopoverOverlays::~PopoverOverlays()
{
    // Deleting a null pointer does nothing, so any mix of open and closed overlays is handled.
    delete std::exchange(m_promptLayer, nullptr);
    delete std::exchange(m_reviewLayer, nullptr);
    delete std::exchange(m_composerOverlay, nullptr);
    delete std::exchange(m_editorOverlay, nullptr);
}

int PopoverOverlays::closeRequests() const
{
    return m_presentation.dismissAuxiliaryRequests();
}

QuickTimeEntryView* PopoverOverlays::composer() const
{
    // showComposer only ever gives this overlay a QuickTimeEntryView, which is why static_cast is
    // used.
    return m_composerOverlay ? static_cast<QuickTimeEntryView*>(m_composerOverlay->content()) : nullptr;
}

EditManualEntryView* PopoverOverlays::editor() const
{
    return m_editorOverlay ? static_cast<EditManualEntryView*>(m_editorOverlay->content()) : nullptr;
}

DeleteEntryConfirmationView* PopoverOverlays::deletePrompt() const
{
    // The prompt layer holds either kind of card, so qobject_cast returns null when the other kind
    // shows.
    return m_promptLayer ? qobject_cast<DeleteEntryConfirmationView*>(m_promptLayer->content()) : nullptr;
}

StartDayChoiceView* PopoverOverlays::startDayPrompt() const
{
    return m_promptLayer ? qobject_cast<StartDayChoiceView*>(m_promptLayer->content()) : nullptr;
}

QWidget* PopoverOverlays::savedReview() const
{
    return m_reviewLayer ? m_reviewLayer->content() : nullptr;
}

void PopoverOverlays::render(bool overTracker)
{
    // In this order, so that the review covers the forms and a card covers the review.
    const MenuBarViewState& state = m_context.viewState();
    showComposer(overTracker && state.showingEntryComposer);
    showEditor(overTracker ? state.editingEntry : std::nullopt);
    // An empty factory means the review never shows, even when the state asks for it.
    showSavedReview(overTracker && m_savedReview && state.showingSavedReview);
    showPromptCard(overTracker);
}

bool PopoverOverlays::answerKey(QKeyEvent* event)
{
    // A key with any modifier other than the keypad one is not handled here, so Ctrl+Return passes
    // on while keypad Enter still counts.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // A card sits above the review, so it answers first and the review check below is not reached.
    if (m_promptLayer) {
        DeleteEntryConfirmationView* deletion = deletePrompt();
        StartDayChoiceView* startChoice = startDayPrompt();
        switch (event->key()) {
        case Qt::Key_Escape:
            if (deletion)
                deletion->cancel();
            else if (startChoice)
                startChoice->cancel();
            // Never past the card: Escape must not close the review or the popover behind it.
            event->accept();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // "Start today" is the start-day card's default; Return never deletes.
            if (startChoice)
                startChoice->startToday();
            event->accept();
            return true;
        default:
            // Any other key goes on to the card itself or to the popover.
            return false;
        }
    }
    // The review closes on Escape like on "Done". The forms answer Escape themselves.
    if (m_reviewLayer && event->key() == Qt::Key_Escape) {
        closeSavedReview();
        event->accept();
        return true;
    }
    return false;
}

AnchoredOverlay* PopoverOverlays::hang(
    QWidget* content, QWidget* anchor, AnchoredOverlay::Side side, const std::function<void()>& close)
{
    // Parented to the host, so Qt deletes it with the host if it was never retired.
    auto* overlay = new AnchoredOverlay(&m_host);
    overlay->setContent(content);
    overlay->setContentShadow(true);
    overlay->setContentEdge(true);
    overlay->setAnchor(anchor, side);
    // A dismiss only calls `close`, which clears state; the overlay goes on the next render.
    connect(overlay, &AnchoredOverlay::dismissRequested, this, close);
    overlay->open();
    return overlay;
}

void PopoverOverlays::showComposer(bool shown)
{
    // If the composer is already in the requested state, nothing happens, so an open composer
    // keeps its input across redraws.
    if (shown == (m_composerOverlay != nullptr))
        return;
    if (!shown) {
        retire(std::exchange(m_composerOverlay, nullptr));
        return;
    }
    // One close serves both the composer's cancel and a dismiss of its overlay.
    const auto close
        = [this] { m_context.updateViewState([](MenuBarViewState& state) { state.showingEntryComposer = false; }); };
    auto* composer = new QuickTimeEntryView(
        m_context.model(), m_context.viewState().selectedDate,
        [this](Instant workDate) {
            // The popover shows the day the new time went to.
            m_context.updateViewState([&](MenuBarViewState& state) {
                state.selectedDate = m_context.calendar().startOfDay(workDate);
                state.showingEntryComposer = false;
            });
        },
        close);
    // Hung above the footer's start button.
    m_composerOverlay = hang(composer, m_footer.startButton(), AnchoredOverlay::Side::above, close);
}

void PopoverOverlays::showEditor(const std::optional<TimeEntry>& entry)
{
    EditManualEntryView* shown = editor();
    // The editor is seeded once: another state of the same entry keeps the open one.
    if (shown && entry && shown->entry().id == entry->id)
        return;
    // An editor for another entry, or one no longer asked for, is retired before a new one is
    // made.
    if (m_editorOverlay)
        retire(std::exchange(m_editorOverlay, nullptr));
    if (!entry)
        return;
    const QString entryID = entry->id;
    // Closing concerns only this entry's editor; another may have taken its place meanwhile.
    const auto closeThis = [this, entryID] {
        m_context.updateViewState([&](MenuBarViewState& state) {
            if (state.editingEntry && state.editingEntry->id == entryID)
                state.editingEntry.reset();
        });
    };
    // onSaved only moves the selected day; editingEntry stays set, so the editor remains until
    // onClose clears it.
    auto* editor = new EditManualEntryView(m_context.model(), m_context.ticker(), *entry,
        EditManualEntryView::Callbacks {
            .onSaved =
                [this](Instant workDate) {
                    m_context.updateViewState([&](MenuBarViewState& state) {
                        state.selectedDate = m_context.calendar().startOfDay(workDate);
                    });
                },
            .onClose = closeThis,
            .openUrl = [this](const QUrl& url) { m_context.openUrl(url); },
        });
    // Hung below the row that shows this entry in the list.
    m_editorOverlay = hang(editor, m_list.rowWidget(*entry), AnchoredOverlay::Side::below, closeThis);
}

void PopoverOverlays::showSavedReview(bool shown)
{
    if (shown == (m_reviewLayer != nullptr)) {
        // Raised on every render so it stays above composer or editor overlays that were just
        // created.
        if (m_reviewLayer)
            m_reviewLayer->raise();
        return;
    }
    if (!shown) {
        retire(std::exchange(m_reviewLayer, nullptr));
        return;
    }
    m_reviewLayer = new PopoverModalLayer(&m_host, PopoverModalLayer::Placement::top);
    // The factory gets the layer as parent, and a dismiss that clears showingSavedReview.
    QWidget* review = m_savedReview(
        m_context.ticker(), [this] { closeSavedReview(); }, m_reviewLayer);
    m_reviewLayer->setContent(review);
    m_reviewLayer->show();
    m_reviewLayer->raise();
}

void PopoverOverlays::closeSavedReview()
{
    m_context.updateViewState([](MenuBarViewState& state) { state.showingSavedReview = false; });
}

void PopoverOverlays::showPromptCard(bool overTracker)
{
    const MenuBarViewState& state = m_context.viewState();
    // With the tracker gone, no card is wanted, whatever the state holds.
    const MenuBarPromptCard card = overTracker ? menuBarPromptCard(state) : MenuBarPromptCard::none;
    if (card == MenuBarPromptCard::none) {
        if (m_promptLayer) {
            retire(std::exchange(m_promptLayer, nullptr));
            m_promptKey.clear();
        }
        return;
    }
    TrackerModel& model = m_context.model();
    const bool busy = model.state().isActionBusy;
    const TimeEntry& entry
        = card == MenuBarPromptCard::deletion ? *state.entryPendingDeletion : *state.entryPendingStartChoice;
    // The day label is read at each redraw: past midnight "Yesterday" becomes a weekday.
    const QString dayLabel = card == MenuBarPromptCard::startChoice
        ? StartDayChoice::label(entry.workDate, m_context.clock().now(), m_context.calendar(), QLocale())
        : QString();
    // For example "delete\n<id>\n" for a deletion, whose day label is empty, or
    // "start\n<id>\nYesterday". A new day label changes the key and so rebuilds the card.
    const QString key = (card == MenuBarPromptCard::deletion ? QStringLiteral("delete\n") : QStringLiteral("start\n"))
        + entry.id + QLatin1Char('\n') + dayLabel;
    if (!m_promptLayer) {
        m_promptLayer = new PopoverModalLayer(&m_host, PopoverModalLayer::Placement::centred);
        m_promptLayer->show();
    }
    m_promptLayer->raise();
    // With an unchanged key the open card is kept, and only its flags below are refreshed.
    if (key != m_promptKey) {
        m_promptKey = key;
        m_promptLayer->setContent(
            card == MenuBarPromptCard::deletion ? makeDeletePrompt(entry) : makeStartDayPrompt(entry, dayLabel));
    }
    // The busy flag and the start-today permission are pushed on every render, because they change
    // without the key changing.
    if (DeleteEntryConfirmationView* deletion = deletePrompt())
        deletion->setBusy(busy);
    if (StartDayChoiceView* startChoice = startDayPrompt()) {
        startChoice->setBusy(busy);
        startChoice->setCanStartToday(model.canStartToday(entry));
    }
}

QWidget* PopoverOverlays::makeDeletePrompt(const TimeEntry& entry)
{
    // Each answer clears the card before its command starts, so a failure leaves no card behind.
    return new DeleteEntryConfirmationView(
        m_context.model().state().isActionBusy,
        [this] { m_context.updateViewState([](MenuBarViewState& state) { state.entryPendingDeletion.reset(); }); },
        [this, entry] {
            m_context.updateViewState([](MenuBarViewState& state) { state.entryPendingDeletion.reset(); });
            // The card is already cleared by this point, so the command runs with nothing showing
            // over the tracker.
            runCommand(&m_host, m_context.model().deleteEntry(entry));
        });
}

QWidget* PopoverOverlays::makeStartDayPrompt(const TimeEntry& entry, const QString& dayLabel)
{
    const auto clear
        = [this] { m_context.updateViewState([](MenuBarViewState& state) { state.entryPendingStartChoice.reset(); }); };
    return new StartDayChoiceView(
        dayLabel, m_context.model().canStartToday(entry), m_context.model().state().isActionBusy, clear,
        [this, clear, entry] {
            // The card is cleared before resuming, so a failed resume leaves no card behind.
            clear();
            m_list.resume(entry);
        },
        [this, clear, entry] {
            clear();
            // Same order as for resume: the card goes first, then the list starts the entry today.
            m_list.startToday(entry);
        });
}

} // namespace tallyfern
