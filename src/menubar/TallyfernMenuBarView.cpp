#include "TallyfernMenuBarView.h"

#include "AnchoredOverlay.h"
#include "Clock.h"
#include "DayHeaderBand.h"
#include "DeleteEntryConfirmationView.h"
#include "DesktopAppearance.h"
#include "EditManualEntryView.h"
#include "EntryListArea.h"
#include "FooterBand.h"
#include "MenuBarPresentation.h"
#include "OfflineSyncStatusView.h"
#include "PopoverModalLayer.h"
#include "QuickTimeEntryView.h"
#include "RunCommand.h"
#include "StartDayChoice.h"
#include "StartDayChoiceView.h"
#include "StatusAreaBand.h"
#include "TallyfernColors.h"
#include "TrackerModel.h"
#include "VioletIconButton.h"
#include "WeekStripBand.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

namespace tallyfern {

TallyfernMenuBarView::TallyfernMenuBarView(TrackerModel& model, MenuBarPresentation& presentation, Clock& clock,
    Callbacks callbacks, Screens screens, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_presentation(presentation)
    , m_clock(clock)
    , m_callbacks(std::move(callbacks))
    , m_screens(std::move(screens))
    , m_ticker(std::make_unique<SecondTicker>(clock))
    , m_placedIn(model.state().organizationTimeSettings)
{
    // The popover is one focus stop: the list keys go to it, never to a button inside.
    setFocusPolicy(Qt::StrongFocus);
    m_state.selectedDate = calendar().startOfDay(m_clock.now());

    auto* screensLayout = new QStackedLayout(this);
    screensLayout->setContentsMargins(0, 0, 0, 0);
    m_tracker = new QWidget(this);
    auto* bands = new QVBoxLayout(m_tracker);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);
    m_header = new DayHeaderBand(*this, m_tracker);
    bands->addWidget(m_header);
    m_strip = new WeekStripBand(*this, m_tracker);
    bands->addWidget(m_strip);
    m_status = new StatusAreaBand(*this, m_tracker);
    bands->addWidget(m_status);
    // The review opens from the banner only where the popover can show it.
    std::function<void()> review;
    if (m_screens.savedReview)
        review = [this] { updateViewState([](MenuBarViewState& state) { state.showingSavedReview = true; }); };
    m_banner
        = new OfflineSyncStatusView(m_model, std::move(review), OfflineSyncStatusView::defaultOfflineHelp(), m_tracker);
    bands->addWidget(m_banner);
    m_list = new EntryListArea(*this, m_tracker);
    bands->addWidget(m_list, 1);
    m_footer = new FooterBand(*this, m_tracker);
    bands->addWidget(m_footer);
    screensLayout->addWidget(m_tracker);

    DesktopAppearance::follow(this);
    m_watched = watch(m_state);
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    // At once: the controller asks, then looks whether anything still shows over the tracker.
    connect(&m_presentation, &MenuBarPresentation::dismissAuxiliaryRequested, this, [this] { render(); });
    m_subscription->renderNow();
}

TallyfernMenuBarView::~TallyfernMenuBarView()
{
    m_dayChange.cancel();
    // The screens go first, while this view is whole: a band that is hidden or destroyed, or
    // whose control the pointer leaves as it goes, answers through this view. Nothing renders
    // from here on.
    m_closing = true;
    delete std::exchange(m_promptLayer, nullptr);
    delete std::exchange(m_reviewLayer, nullptr);
    delete std::exchange(m_composerOverlay, nullptr);
    delete std::exchange(m_editorOverlay, nullptr);
    delete std::exchange(m_tracker, nullptr);
    delete std::exchange(m_signedOut, nullptr);
    delete std::exchange(m_idle, nullptr);
}

void TallyfernMenuBarView::setContentSizeChanged(std::function<void(QSize)> callback)
{
    m_contentSizeChanged = std::move(callback);
    if (m_contentSizeChanged && m_size.isValid())
        m_contentSizeChanged(m_size);
}

QSize TallyfernMenuBarView::sizeHint() const
{
    return m_size.isValid() ? m_size : QSize(432, 640);
}

void TallyfernMenuBarView::updateViewState(const std::function<void(MenuBarViewState&)>& change)
{
    change(m_state);
    render();
}

OrganizationCalendar TallyfernMenuBarView::calendar() const
{
    return m_model.state().organizationTimeSettings.calendar();
}

std::vector<TimeEntry> TallyfernMenuBarView::visibleWeekEntries() const
{
    return menuBarVisibleWeekEntries(m_model.presentedCurrentEntry(), m_model.state().weekEntries);
}

std::vector<TimeEntry> TallyfernMenuBarView::selectedEntries() const
{
    return menuBarEntriesOfDay(visibleWeekEntries(), calendar(), m_state.selectedDate);
}

QuickTimeEntryView* TallyfernMenuBarView::composer() const
{
    return m_composerOverlay ? static_cast<QuickTimeEntryView*>(m_composerOverlay->content()) : nullptr;
}

EditManualEntryView* TallyfernMenuBarView::editor() const
{
    return m_editorOverlay ? static_cast<EditManualEntryView*>(m_editorOverlay->content()) : nullptr;
}

DeleteEntryConfirmationView* TallyfernMenuBarView::deletePrompt() const
{
    return m_promptLayer ? qobject_cast<DeleteEntryConfirmationView*>(m_promptLayer->content()) : nullptr;
}

StartDayChoiceView* TallyfernMenuBarView::startDayPrompt() const
{
    return m_promptLayer ? qobject_cast<StartDayChoiceView*>(m_promptLayer->content()) : nullptr;
}

QWidget* TallyfernMenuBarView::savedReview() const
{
    return m_reviewLayer ? m_reviewLayer->content() : nullptr;
}

void TallyfernMenuBarView::moveEntrySelection(int delta)
{
    const std::optional<QString> selected = menuBarMovedSelection(selectedEntries(), m_state.selectedEntryID, delta);
    updateViewState([&](MenuBarViewState& state) { state.selectedEntryID = selected; });
}

bool TallyfernMenuBarView::toggleSelectedEntryTimer()
{
    if (m_model.state().isActionBusy || !m_state.selectedEntryID)
        return false;
    const std::vector<TimeEntry> entries = selectedEntries();
    const auto selected = std::find_if(entries.begin(), entries.end(),
        [this](const TimeEntry& entry) { return entry.presentationID() == *m_state.selectedEntryID; });
    if (selected == entries.end())
        return false;
    if (selected->isRunning()) {
        // A start that still waits for the server has nothing to stop yet.
        if (m_model.isPendingStart())
            return false;
        return m_list->stop(*selected);
    }
    m_list->continueEntry(*selected);
    return true;
}

bool TallyfernMenuBarView::isAuxiliaryPresented() const
{
    return menuBarIsAuxiliaryPresented(m_state);
}

void TallyfernMenuBarView::focusList()
{
    applyFocus(true);
}

void TallyfernMenuBarView::openUrl(const QUrl& url)
{
    if (m_callbacks.openUrl)
        m_callbacks.openUrl(url);
}

void TallyfernMenuBarView::showSettings()
{
    // The popover starts closing before the settings window comes forward, so it never stays
    // over it.
    if (m_callbacks.dismissMenuBarPopover)
        m_callbacks.dismissMenuBarPopover();
    if (m_callbacks.showSettings)
        m_callbacks.showSettings();
}

void TallyfernMenuBarView::quitApplication()
{
    if (m_callbacks.quitApplication)
        m_callbacks.quitApplication();
}

void TallyfernMenuBarView::requestComposer()
{
    if (!m_screens.composer) {
        emit unavailableRequest(QStringLiteral("composer"));
        return;
    }
    updateViewState([](MenuBarViewState& state) { state.showingEntryComposer = true; });
}

void TallyfernMenuBarView::requestEditor(const TimeEntry& entry)
{
    if (!m_screens.editor) {
        emit unavailableRequest(QStringLiteral("editor"));
        return;
    }
    updateViewState([&](MenuBarViewState& state) { state.editingEntry = entry; });
}

void TallyfernMenuBarView::requestDeletion(const TimeEntry& entry)
{
    updateViewState([&](MenuBarViewState& state) { state.entryPendingDeletion = entry; });
}

void TallyfernMenuBarView::requestStartChoice(const TimeEntry& entry)
{
    updateViewState([&](MenuBarViewState& state) { state.entryPendingStartChoice = entry; });
}

void TallyfernMenuBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tallyfernCanvas());
}

bool TallyfernMenuBarView::eventFilter(QObject* watched, QEvent* event)
{
    // The signed-out screen and the idle decision render themselves and change their height on
    // their own: the popover follows each new layout, not only the model's changes.
    if ((watched == m_signedOut || watched == m_idle) && event->type() == QEvent::LayoutRequest && !m_closing)
        applySize();
    return QWidget::eventFilter(watched, event);
}

void TallyfernMenuBarView::keyPressEvent(QKeyEvent* event)
{
    if (answerPromptKey(event))
        return;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        // The review closes on Escape like on "Done". Whatever else shows over the tracker answers
        // Escape itself; the popover closes only when nothing does.
        if (m_reviewLayer && plain)
            closeSavedReview();
        else if (!isAuxiliaryPresented() && m_callbacks.dismissMenuBarPopover)
            m_callbacks.dismissMenuBarPopover();
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (plain && m_screen == MenuBarScreen::tracker) {
            if (!isAuxiliaryPresented())
                moveSelectedDay(event->key() == Qt::Key_Left ? -1 : 1);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    if (m_screen == MenuBarScreen::tracker) {
        switch (menuBarListKey(event->key(), event->modifiers(), showsIdleDecision(m_state), isAuxiliaryPresented())) {
        case MenuBarListKey::previous:
        case MenuBarListKey::next:
            moveEntrySelection(event->key() == Qt::Key_Up ? -1 : 1);
            event->accept();
            return;
        case MenuBarListKey::toggle:
            if (toggleSelectedEntryTimer()) {
                event->accept();
                return;
            }
            break;
        case MenuBarListKey::none:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

bool TallyfernMenuBarView::answerPromptKey(QKeyEvent* event)
{
    if (!m_promptLayer || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    DeleteEntryConfirmationView* deletion = deletePrompt();
    StartDayChoiceView* startChoice = startDayPrompt();
    switch (event->key()) {
    case Qt::Key_Escape:
        if (deletion)
            deletion->cancel();
        else if (startChoice)
            startChoice->cancel();
        // Never past the card: Escape must not close the popover behind it.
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
        return false;
    }
}

void TallyfernMenuBarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Running totals were not redrawn while hidden.
    render();
    applyFocus(!showsIdleDecision(m_state));
}

void TallyfernMenuBarView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_callbacks.auxiliaryPresentationChanged)
        m_callbacks.auxiliaryPresentationChanged(false);
}

void TallyfernMenuBarView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_state.isLogListFocused = true;
}

void TallyfernMenuBarView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_state.isLogListFocused = false;
}

void TallyfernMenuBarView::render()
{
    if (m_closing)
        return;
    // A callback of a render (the controller's, a band's) may ask for another; it runs after
    // this one, never inside it.
    if (m_rendering) {
        m_renderAgain = true;
        return;
    }
    m_rendering = true;
    do {
        m_renderAgain = false;
        followCalendarChanges();
        const bool hasSession = m_model.state().authState.session().has_value();
        // The start-day card exists only over the tracker. Left set once the tracker has gone (a
        // sign-out, an expired session), it would keep the popover from closing for good.
        if (menuBarScreen(hasSession, m_model.requiresSignIn(), false) != MenuBarScreen::tracker)
            m_state.entryPendingStartChoice.reset();
        const MenuBarReactionEffects effects = menuBarSettleChanges(
            m_watched, [this](const MenuBarViewState& state) { return watch(state); }, m_state);

        showScreen(menuBarScreen(hasSession, m_model.requiresSignIn(), showsIdleDecision(m_state)));
        if (m_screen == MenuBarScreen::tracker) {
            m_header->render();
            m_strip->render();
            m_status->render();
            m_list->render();
            m_footer->render();
        }
        showOverlays();
        applySize();
        followDayChanges();

        if (effects.focus)
            applyFocus(*effects.focus);
        for (const bool presented : effects.auxiliaryReports) {
            if (m_callbacks.auxiliaryPresentationChanged)
                m_callbacks.auxiliaryPresentationChanged(presented);
        }
    } while (m_renderAgain);
    m_rendering = false;
}

MenuBarWatchedValues TallyfernMenuBarView::watch(const MenuBarViewState& state) const
{
    const std::optional<TimeEntry> presented = m_model.presentedCurrentEntry();
    return MenuBarWatchedValues {
        .canUseTracker = m_model.canUseTracker(),
        .dismissAuxiliaryRequests = m_presentation.dismissAuxiliaryRequests(),
        .presentedEntryID = presented ? std::optional<QString>(presented->id) : std::nullopt,
        .isAuxiliaryPresented = menuBarIsAuxiliaryPresented(state),
        .showsIdleDecision = showsIdleDecision(state),
    };
}

bool TallyfernMenuBarView::showsIdleDecision(const MenuBarViewState& state) const
{
    // Until the popover can show the decision, the tracker stays and keeps the focus.
    return m_screens.idleDecision && menuBarShowsIdleDecision(m_model.activeIdlePrompt().has_value(), state);
}

void TallyfernMenuBarView::applyFocus(bool focused)
{
    m_state.isLogListFocused = focused;
    if (focused)
        setFocus(Qt::OtherFocusReason);
    else if (hasFocus())
        clearFocus();
}

void TallyfernMenuBarView::showScreen(MenuBarScreen screen)
{
    auto* stack = static_cast<QStackedLayout*>(layout());
    QWidget* shown = m_tracker;
    if (screen == MenuBarScreen::signedOut) {
        if (!m_signedOut) {
            m_signedOut = m_screens.signedOut ? m_screens.signedOut(this) : new QWidget(this);
            // It renders itself; a new text there may need another height.
            m_signedOut->installEventFilter(this);
            stack->addWidget(m_signedOut);
        }
        shown = m_signedOut;
    } else if (screen == MenuBarScreen::idleDecision) {
        const std::optional<IdlePrompt> prompt = m_model.activeIdlePrompt();
        if (!prompt) {
            screen = MenuBarScreen::tracker;
        } else {
            // A new prompt starts a fresh panel, with nothing of the last one's state.
            if (!m_idle || m_idlePromptID != prompt->id) {
                if (m_idle) {
                    stack->removeWidget(m_idle);
                    m_idle->deleteLater();
                }
                m_idle = m_screens.idleDecision(*prompt, this);
                m_idle->installEventFilter(this);
                m_idlePromptID = prompt->id;
                stack->addWidget(m_idle);
            }
            shown = m_idle;
        }
    }
    m_screen = screen;
    if (stack->currentWidget() != shown)
        stack->setCurrentWidget(shown);
}

void TallyfernMenuBarView::showOverlays()
{
    const bool tracker = m_screen == MenuBarScreen::tracker;
    showComposer(tracker && m_screens.composer && m_state.showingEntryComposer);
    showEditor(tracker && m_screens.editor ? m_state.editingEntry : std::nullopt);
    showSavedReview(tracker && m_screens.savedReview && m_state.showingSavedReview);
    showPromptCard(tracker);
}

void TallyfernMenuBarView::showPromptCard(bool tracker)
{
    const MenuBarPromptCard card = tracker ? menuBarPromptCard(m_state) : MenuBarPromptCard::none;
    if (card == MenuBarPromptCard::none) {
        if (m_promptLayer) {
            // Hidden now, gone a turn later: the card may be inside its own callback.
            m_promptLayer->hide();
            std::exchange(m_promptLayer, nullptr)->deleteLater();
            m_promptKey.clear();
        }
        return;
    }
    const bool busy = m_model.state().isActionBusy;
    const TimeEntry& entry
        = card == MenuBarPromptCard::deletion ? *m_state.entryPendingDeletion : *m_state.entryPendingStartChoice;
    // The day label is read at each redraw: past midnight "Yesterday" becomes a weekday.
    const QString dayLabel = card == MenuBarPromptCard::startChoice
        ? StartDayChoice::label(entry.workDate, m_clock.now(), calendar(), QLocale())
        : QString();
    const QString key = (card == MenuBarPromptCard::deletion ? QStringLiteral("delete\n") : QStringLiteral("start\n"))
        + entry.id + QLatin1Char('\n') + dayLabel;
    if (!m_promptLayer) {
        m_promptLayer = new PopoverModalLayer(this, PopoverModalLayer::Placement::centred);
        m_promptLayer->show();
    }
    m_promptLayer->raise();
    if (key != m_promptKey) {
        m_promptKey = key;
        m_promptLayer->setContent(
            card == MenuBarPromptCard::deletion ? makeDeletePrompt(entry) : makeStartDayPrompt(entry, dayLabel));
    }
    if (DeleteEntryConfirmationView* deletion = deletePrompt())
        deletion->setBusy(busy);
    if (StartDayChoiceView* startChoice = startDayPrompt()) {
        startChoice->setBusy(busy);
        startChoice->setCanStartToday(m_model.canStartToday(entry));
    }
}

QWidget* TallyfernMenuBarView::makeDeletePrompt(const TimeEntry& entry)
{
    // Each answer clears the card before its command starts, so a failure leaves no card behind.
    return new DeleteEntryConfirmationView(
        m_model.state().isActionBusy,
        [this] { updateViewState([](MenuBarViewState& state) { state.entryPendingDeletion.reset(); }); },
        [this, entry] {
            updateViewState([](MenuBarViewState& state) { state.entryPendingDeletion.reset(); });
            runCommand(this, m_model.deleteEntry(entry));
        });
}

QWidget* TallyfernMenuBarView::makeStartDayPrompt(const TimeEntry& entry, const QString& dayLabel)
{
    const auto clear
        = [this] { updateViewState([](MenuBarViewState& state) { state.entryPendingStartChoice.reset(); }); };
    return new StartDayChoiceView(
        dayLabel, m_model.canStartToday(entry), m_model.state().isActionBusy, clear,
        [this, clear, entry] {
            clear();
            m_list->resume(entry);
        },
        [this, clear, entry] {
            clear();
            m_list->startToday(entry);
        });
}

void TallyfernMenuBarView::showSavedReview(bool shown)
{
    if (shown == (m_reviewLayer != nullptr)) {
        if (m_reviewLayer)
            m_reviewLayer->raise();
        return;
    }
    if (!shown) {
        // Hidden now, gone a turn later: the review may be inside its own callback.
        m_reviewLayer->hide();
        std::exchange(m_reviewLayer, nullptr)->deleteLater();
        return;
    }
    m_reviewLayer = new PopoverModalLayer(this, PopoverModalLayer::Placement::top);
    QWidget* review = m_screens.savedReview(
        *m_ticker, [this] { closeSavedReview(); }, m_reviewLayer);
    m_reviewLayer->setContent(review);
    m_reviewLayer->show();
    m_reviewLayer->raise();
}

void TallyfernMenuBarView::closeSavedReview()
{
    updateViewState([](MenuBarViewState& state) { state.showingSavedReview = false; });
}

void TallyfernMenuBarView::showComposer(bool shown)
{
    if (shown == (m_composerOverlay != nullptr))
        return;
    if (!shown) {
        // Hidden now, gone a turn later: the form may be inside its own callback.
        m_composerOverlay->hide();
        std::exchange(m_composerOverlay, nullptr)->deleteLater();
        return;
    }
    m_composerOverlay = new AnchoredOverlay(this);
    auto* composer = new QuickTimeEntryView(
        m_model, m_state.selectedDate,
        [this](Instant workDate) {
            // The popover shows the day the new time went to.
            updateViewState([&](MenuBarViewState& state) {
                state.selectedDate = calendar().startOfDay(workDate);
                state.showingEntryComposer = false;
            });
        },
        [this] { updateViewState([](MenuBarViewState& state) { state.showingEntryComposer = false; }); });
    m_composerOverlay->setContent(composer);
    m_composerOverlay->setContentShadow(true);
    m_composerOverlay->setContentEdge(true);
    m_composerOverlay->setAnchor(m_footer->startButton(), AnchoredOverlay::Side::above);
    connect(m_composerOverlay, &AnchoredOverlay::dismissRequested, this,
        [this] { updateViewState([](MenuBarViewState& state) { state.showingEntryComposer = false; }); });
    m_composerOverlay->open();
}

void TallyfernMenuBarView::showEditor(const std::optional<TimeEntry>& entry)
{
    EditManualEntryView* shown = editor();
    // The editor is seeded once: another state of the same entry keeps the open one.
    if (shown && entry && shown->entry().id == entry->id)
        return;
    if (m_editorOverlay) {
        m_editorOverlay->hide();
        std::exchange(m_editorOverlay, nullptr)->deleteLater();
    }
    if (!entry)
        return;
    const QString entryID = entry->id;
    // Closing concerns only this entry's editor; another may have taken its place meanwhile.
    const auto closeThis = [this, entryID] {
        updateViewState([&](MenuBarViewState& state) {
            if (state.editingEntry && state.editingEntry->id == entryID)
                state.editingEntry.reset();
        });
    };
    m_editorOverlay = new AnchoredOverlay(this);
    auto* editor = new EditManualEntryView(m_model, *m_ticker, *entry,
        EditManualEntryView::Callbacks {
            .onSaved =
                [this](Instant workDate) {
                    updateViewState(
                        [&](MenuBarViewState& state) { state.selectedDate = calendar().startOfDay(workDate); });
                },
            .onClose = closeThis,
            .openUrl = [this](const QUrl& url) { openUrl(url); },
        });
    m_editorOverlay->setContent(editor);
    m_editorOverlay->setContentShadow(true);
    m_editorOverlay->setContentEdge(true);
    m_editorOverlay->setAnchor(m_list->rowWidget(*entry), AnchoredOverlay::Side::below);
    connect(m_editorOverlay, &AnchoredOverlay::dismissRequested, this, closeThis);
    m_editorOverlay->open();
}

void TallyfernMenuBarView::applySize()
{
    const MenuBarSize size
        = menuBarSize(m_model.state().authState.session().has_value(), m_screen == MenuBarScreen::idleDecision);
    int height = size.height.value_or(m_idle ? m_idle->sizeHint().height() : 640);
    // The signed-out screen shows messages from elsewhere, which may be long: the popover grows
    // rather than cut them.
    if (m_screen == MenuBarScreen::signedOut && m_signedOut)
        height = std::max(height, m_signedOut->heightForWidth(size.width));
    const QSize next(size.width, height);
    if (next == m_size)
        return;
    m_size = next;
    setFixedSize(m_size);
    updateGeometry();
    if (m_contentSizeChanged)
        m_contentSizeChanged(m_size);
}

void TallyfernMenuBarView::followCalendarChanges()
{
    const OrganizationTimeSettings& settings = m_model.state().organizationTimeSettings;
    if (settings == m_placedIn)
        return;
    // The view is made before the first refresh brings the organisation's own zone. Today stays
    // today, in the new zone; another day keeps its date, now as a day of the new calendar,
    // rather than an instant that starts another day there.
    const OrganizationCalendar before = m_placedIn.calendar();
    const OrganizationCalendar after = settings.calendar();
    const Instant now = m_clock.now();
    const std::optional<Instant> sameDate = after.startOfDay(before.date(m_state.selectedDate));
    m_state.selectedDate = before.isSameDay(m_state.selectedDate, now) || !sameDate ? after.startOfDay(now) : *sameDate;
    m_state.hoveredDay.clear();
    m_placedIn = settings;
}

void TallyfernMenuBarView::followDayChanges()
{
    const std::optional<Instant> next = calendar().startOfDayAdding(m_clock.now(), 1);
    if (next == m_nextDayStart)
        return;
    m_nextDayStart = next;
    m_dayChange.cancel();
    if (!next)
        return;
    const std::chrono::nanoseconds delay = Clock::delayFromSeconds(next->secondsSince(m_clock.now()));
    m_dayChange = spawn(
        [self = QPointer<TallyfernMenuBarView>(this), &clock = m_clock, delay](CancelToken token) -> QCoro::Task<void> {
            // A task starts a turn later: the view, and the clock it outlives, may be gone by then.
            if (!self || token.isCancelled())
                co_return;
            co_await clock.sleep(delay, token);
            if (self && !token.isCancelled()) {
                // Forget the passed day, so the next render looks ahead to the one after.
                self->m_nextDayStart.reset();
                self->render();
            }
        });
}

} // namespace tallyfern
