#pragma once

#include "IdlePresentationState.h"
#include "MenuBarPresentation.h"
#include "MenuBarStatusGeometry.h"
#include "MenuBarStatusState.h"
#include "ModelSubscription.h"
#include "TrayItem.h"

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>

#include <memory>
#include <optional>

namespace tallyfern {

class Clock;
class PopoverWindow;
class TallyfernMenuBarView;
class TrackerModel;
class UrlOpener;

// The program's permanent face: keeps the tray item's icon, time and texts current, turns clicks
// on it into a direct timer action (stop the running timer, resume the most recent one) or the
// opening and closing of the popover window, keeps the popover open while its views show
// something over the tracker, and opens it by itself once when an idle period needs the user's
// decision. Main thread only; the model, the tray item and the clock outlive it.
class MenuBarController : public QObject {
    Q_OBJECT

public:
    // The icon sizes panels ask for.
    static constexpr int iconSizes[] { 22, 32, 48 };

    // `urlOpener` opens the outside addresses the popover links to.
    MenuBarController(
        TrackerModel& model, TrayItem& tray, Clock& clock, UrlOpener& urlOpener, QObject* parent = nullptr);
    ~MenuBarController() override;

    MenuBarPresentation& presentation() { return m_presentation; }
    // The popover and its content, made on their first use (a show, or a call here).
    PopoverWindow& popover();
    TallyfernMenuBarView& popoverView();

    // The status as a click on the control would act on it now.
    MenuBarStatusState currentState() const;
    // Shows the current icon, time and texts on the tray item.
    void updateStatusItem();
    // A click on a part of the tray item; `anchor` is where the panel says it was clicked.
    void statusSegmentClicked(MenuBarStatusGeometry::Segment segment, std::optional<QPoint> anchor);
    // Shows the popover at `anchor` (else at the last click, else at the pointer), sized to its
    // content.
    void showPopover(std::optional<QPoint> anchor = std::nullopt);
    // Opens the popover when an idle decision waits that has not opened it yet.
    void presentIdleDecisionIfNeeded();

    // What the popover's views call: close the popover (through the close rules), they now show
    // (or no longer show) something over the tracker, their content wants this size.
    void dismissPopover();
    void auxiliaryPresentationChanged(bool presented);
    void contentSizeChanged(QSize size);

    // The once-a-second redraw runs only while a timer runs or the popover is shown.
    bool isTicking() const { return m_ticker.isActive(); }

signals:
    // The user asked for the settings window from the popover, which is closing.
    void settingsRequested();

private:
    void modelChanged();
    void togglePopover(std::optional<QPoint> anchor);
    void runDirectAction(const MenuBarStatusState& state);
    bool popoverShouldClose();
    void popoverDidClose();
    void updateTicker(bool running);
    void fitPopoverToContent();
    void ensurePopover();

    TrackerModel& m_model;
    TrayItem& m_tray;
    Clock& m_clock;
    UrlOpener& m_urlOpener;
    MenuBarPresentation m_presentation;
    std::unique_ptr<PopoverWindow> m_popover;
    // The popover's content; the window owns it.
    TallyfernMenuBarView* m_view = nullptr;
    QTimer m_ticker;
    IdlePresentationState m_idlePresentation;
    bool m_auxiliaryPresented = false;
    std::optional<QPoint> m_lastAnchor;
    // The icons drawn last, and what they show: a redraw each second mostly changes the time.
    struct IconKey {
        bool available = false;
        bool running = false;
        bool busy = false;
        bool offline = false;
        bool operator==(const IconKey&) const = default;
    };
    std::optional<IconKey> m_iconKey;
    std::vector<QImage> m_icons;
    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
