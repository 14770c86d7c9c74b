#include "MenuBarController.h"

#include "Clock.h"
#include "ContextualIdleReview.h"
#include "MenuBarStatusTexts.h"
#include "PopoverWindow.h"
#include "RunCommand.h"
#include "SavedTimeReviewView.h"
#include "SessionRequiredView.h"
#include "StatusImage.h"
#include "TallyfernMenuBarView.h"
#include "TrackerModel.h"
#include "UrlOpener.h"
#include "WebAddress.h"

#include <QApplication>
#include <QCursor>
#include <QPalette>

#include <chrono>

namespace tallyfern {

namespace {

using namespace std::chrono_literals;

// A click on the tray item while the popover is shown takes the focus from it before the item
// reports the click; a report this soon after such a close was that click.
constexpr auto focusLossClickSpan = 400ms;

} // namespace

MenuBarController::MenuBarController(
    TrackerModel& model, TrayItem& tray, Clock& clock, UrlOpener& urlOpener, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_tray(tray)
    , m_clock(clock)
    , m_urlOpener(urlOpener)
{
    connect(&m_tray, &TrayItem::activated, this,
        [this](std::optional<QPoint> anchor) { statusSegmentClicked(MenuBarStatusGeometry::Segment::Time, anchor); });
    connect(&m_tray, &TrayItem::secondaryActivated, this,
        [this] { statusSegmentClicked(MenuBarStatusGeometry::Segment::Control, std::nullopt); });

    m_ticker.setInterval(1s);
    connect(&m_ticker, &QTimer::timeout, this, &MenuBarController::updateStatusItem);
    m_subscription
        = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { modelChanged(); });
    updateStatusItem();
}

MenuBarController::~MenuBarController()
{
    // The content first, while the window it reports to is whole: a window being destroyed hides
    // its children, and the content tells the controller about that.
    if (m_popover)
        m_popover->setContent(nullptr);
}

PopoverWindow& MenuBarController::popover()
{
    ensurePopover();
    return *m_popover;
}

TallyfernMenuBarView& MenuBarController::popoverView()
{
    ensurePopover();
    return *m_view;
}

void MenuBarController::ensurePopover()
{
    if (m_popover)
        return;
    // Made on first use: until the user opens it, a tray program at rest needs neither the window
    // nor its views, their fonts and symbol images.
    m_popover = std::make_unique<PopoverWindow>(m_clock);
    // The one gate for outside addresses: whatever a view offers, only a web address of this form
    // reaches the desktop.
    const auto openWebAddress = [&urlOpener = m_urlOpener](const QUrl& url) {
        if (isOpenableWebAddress(url))
            urlOpener.open(url);
    };
    TallyfernMenuBarView::Callbacks callbacks {
        .dismissMenuBarPopover = [this] { dismissPopover(); },
        .auxiliaryPresentationChanged = [this](bool presented) { auxiliaryPresentationChanged(presented); },
        .openUrl = openWebAddress,
        .showSettings = [this] { emit settingsRequested(); },
        // Through the event loop, so the application ends as after any other quit request and
        // records its clean exit; never from inside the menu that asked.
        .quitApplication =
            [] {
                QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
            },
    };
    TallyfernMenuBarView::Screens screens {
        .signedOut = [this](QWidget* parent) { return new SessionRequiredView(m_model, parent); },
        .idleDecision = [this](const IdlePrompt& prompt, QWidget* parent) -> QWidget* {
            return new ContextualIdleReview(m_model, prompt, parent);
        },
        .savedReview
        = [this, openWebAddress](SecondTicker& ticker, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
            return new SavedTimeReviewView(m_model, ticker, std::move(dismiss), openWebAddress, parent);
        },
    };
    m_view = new TallyfernMenuBarView(m_model, m_presentation, m_clock, std::move(callbacks), std::move(screens));
    m_popover->setContent(m_view);
    m_view->setContentSizeChanged([this](QSize size) { contentSizeChanged(size); });
    m_popover->setCloseCheck([this] { return popoverShouldClose(); });
    connect(m_popover.get(), &PopoverWindow::didClose, this, &MenuBarController::popoverDidClose);
}

MenuBarStatusState MenuBarController::currentState() const
{
    return tallyfern::currentState(m_model, m_clock.now());
}

void MenuBarController::updateStatusItem()
{
    const MenuBarStatusState state = currentState();
    const TrackerState& published = m_model.state();
    const bool available = state.isActionAvailable();
    const MenuBarStatusTexts texts
        = MenuBarStatusTexts::describe(state, published.preferences.showTimerSeconds, published.isOffline);

    const IconKey key { available, state.isRunning, published.isActionBusy, published.isOffline };
    if (m_iconKey != key) {
        const QColor tertiary = QApplication::palette().color(QPalette::PlaceholderText);
        m_icons.clear();
        for (const int size : iconSizes)
            m_icons.push_back(statusTrayIcon(
                available, state.isRunning, published.isActionBusy, published.isOffline, tertiary, size));
        m_iconKey = key;
    }
    m_tray.setAppearance(TrayItem::Appearance {
        .icons = m_icons,
        .title = texts.toolTip,
        .description = texts.accessibleName,
        .label = texts.timeText,
        .labelGuide = texts.labelGuide,
    });
    updateTicker(state.isRunning);
}

void MenuBarController::statusSegmentClicked(MenuBarStatusGeometry::Segment segment, std::optional<QPoint> anchor)
{
    if (anchor)
        m_lastAnchor = anchor;
    // While an idle decision waits, a click never acts on the timer: it marks the user's return
    // and shows or hides the decision.
    if (m_model.activeIdlePrompt()) {
        m_model.freezeIdleDecision(m_clock.now());
        if (const std::optional<IdlePrompt> prompt = m_model.activeIdlePrompt())
            m_idlePresentation.remember(prompt->id);
        togglePopover(anchor);
        return;
    }
    const MenuBarStatusState state = currentState();
    if (segment == MenuBarStatusGeometry::Segment::Control && state.isActionAvailable()) {
        runDirectAction(state);
        return;
    }
    togglePopover(anchor);
}

void MenuBarController::runDirectAction(const MenuBarStatusState& state)
{
    // The popover opens only when the action failed, to show why.
    if (const TimeEntry* entry = state.resumeEntry()) {
        runCommand(this, m_model.resumeTimer(*entry), [this](bool resumed) {
            if (!resumed)
                showPopover();
        });
        return;
    }
    runCommand(this, m_model.stopTimer(), [this] {
        const std::optional<TimeEntry> presented = m_model.presentedCurrentEntry();
        if (presented && presented->isRunning() && m_model.state().lastError)
            showPopover();
    });
}

void MenuBarController::togglePopover(std::optional<QPoint> anchor)
{
    if (m_popover && m_popover->isVisible()) {
        m_popover->performClose();
        return;
    }
    if (m_popover && m_popover->closedByFocusLossWithin(focusLossClickSpan))
        return;
    showPopover(anchor);
}

void MenuBarController::showPopover(std::optional<QPoint> anchor)
{
    if (anchor)
        m_lastAnchor = anchor;
    ensurePopover();
    fitPopoverToContent();
    if (m_popover->isVisible())
        return;
    m_popover->showAt(m_lastAnchor.value_or(QCursor::pos()));
}

void MenuBarController::presentIdleDecisionIfNeeded()
{
    if (m_idlePresentation.shouldOpen(m_model.activeIdlePrompt(), m_auxiliaryPresented))
        showPopover();
}

void MenuBarController::dismissPopover()
{
    if (m_popover)
        m_popover->performClose();
}

void MenuBarController::auxiliaryPresentationChanged(bool presented)
{
    m_auxiliaryPresented = presented;
    // While something is shown over the tracker, working in another window keeps the popover.
    popover().setTransient(!presented);
    QMetaObject::invokeMethod(this, &MenuBarController::presentIdleDecisionIfNeeded, Qt::QueuedConnection);
}

void MenuBarController::contentSizeChanged(QSize size)
{
    popover().setContentSize(size);
}

void MenuBarController::modelChanged()
{
    fitPopoverToContent();
    updateStatusItem();
    presentIdleDecisionIfNeeded();
}

bool MenuBarController::popoverShouldClose()
{
    if (m_auxiliaryPresented) {
        // This request closes only what shows over the tracker; a later one closes the popover.
        // The views may already have reported the closing, from inside this call: the popover
        // stays all the same.
        m_presentation.dismissAuxiliary();
        return false;
    }
    // Overlays are drawn inside the popover window, so no separate sheet window can hold it open.
    return true;
}

void MenuBarController::popoverDidClose()
{
    // A prompt the user has seen does not open the popover again by itself.
    m_model.freezeIdleDecision(m_clock.now());
    if (const std::optional<IdlePrompt> prompt = m_model.activeIdlePrompt())
        m_idlePresentation.remember(prompt->id);
    // Nothing to record about sheets: a popover closed with a sheet still attached, or a click on
    // it while its sheet hides, cannot happen here, since every overlay is drawn inside it.
}

void MenuBarController::updateTicker(bool running)
{
    if (running && !m_ticker.isActive())
        m_ticker.start();
    else if (!running && m_ticker.isActive())
        m_ticker.stop();
}

void MenuBarController::fitPopoverToContent()
{
    // A popover not made yet is sized when it is made and shown.
    if (!m_popover)
        return;
    const QWidget* content = m_popover->content();
    if (!content)
        return;
    const QSize fitting = content->sizeHint();
    if (fitting.width() > 0 && fitting.height() > 0 && fitting != m_popover->contentSize())
        m_popover->setContentSize(fitting);
}

} // namespace tallyfern
