#include "TallyfernMenuBarView.h"

#include "Clock.h"
#include "DayHeaderBand.h"
#include "DesktopAppearance.h"
#include "EntryListArea.h"
#include "FooterBand.h"
#include "OfflineSyncStatusView.h"
#include "StatusAreaBand.h"
#include "TallyfernColors.h"
#include "TrackerModel.h"
#include "WeekStripBand.h"

#include <QKeyEvent>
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
    // The banner offers the review only when the host gave one.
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
    m_overlays = std::make_unique<PopoverOverlays>(
        *this, *this, *m_footer, *m_list, presentation, std::move(m_screens.savedReview));

    DesktopAppearance::follow(this);
    m_watched = watch(m_state);
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    m_subscription->renderNow();
}

TallyfernMenuBarView::~TallyfernMenuBarView()
{
    m_dayChange.cancel();
    // The screens go first, while this view is whole: a band that is hidden or destroyed, or
    // whose control the pointer leaves as it goes, answers through this view. Nothing renders
    // from here on.
    m_closing = true;
    m_overlays.reset();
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
    updateViewState([](MenuBarViewState& state) { state.showingEntryComposer = true; });
}

void TallyfernMenuBarView::requestEditor(const TimeEntry& entry)
{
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
    if (m_overlays->answerKey(event))
        return;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        // Whatever shows over the tracker answers Escape itself; the popover closes only when
        // nothing does.
        if (!isAuxiliaryPresented() && m_callbacks.dismissMenuBarPopover)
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
        m_overlays->render(m_screen == MenuBarScreen::tracker);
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
        .dismissAuxiliaryRequests = m_overlays->closeRequests(),
        .presentedEntryID = presented ? std::optional<QString>(presented->id) : std::nullopt,
        .isAuxiliaryPresented = menuBarIsAuxiliaryPresented(state),
        .showsIdleDecision = showsIdleDecision(state),
    };
}

bool TallyfernMenuBarView::showsIdleDecision(const MenuBarViewState& state) const
{
    // Without a decision panel from the host, the tracker stays and keeps the focus.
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
        if (!m_signedOut)
            m_signedOut = placeScreen(m_screens.signedOut ? m_screens.signedOut(this) : new QWidget(this));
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
                m_idle = placeScreen(m_screens.idleDecision(*prompt, this));
                m_idlePromptID = prompt->id;
            }
            shown = m_idle;
        }
    }
    m_screen = screen;
    if (stack->currentWidget() != shown)
        stack->setCurrentWidget(shown);
}

QWidget* TallyfernMenuBarView::placeScreen(QWidget* screen)
{
    // It renders itself; a new text there may need another height.
    screen->installEventFilter(this);
    static_cast<QStackedLayout*>(layout())->addWidget(screen);
    return screen;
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
