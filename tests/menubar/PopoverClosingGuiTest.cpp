#include "FakeClock.h"
#include "FakeTrackerModel.h"
#include "FakeTrayItem.h"
#include "FooterBand.h"
#include "MenuBarController.h"
#include "MenuBarViewTestFixture.h"
#include "PopoverWindow.h"
#include "ProcessEvents.h"
#include "RecordingUrlOpener.h"
#include "StatusTestSupport.h"
#include "TallyfernMenuBarView.h"
#include "VioletIconButton.h"

#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

// Last: Xlib defines macros (None, Bool, KeyPress) that the headers above use as names.
#include <X11/Xlib.h>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

constexpr auto generously = 30s;

// The popover on a real display, with the tray item's controller and the popover's own root view
// over a fake model of a signed-in user whose timer runs.
class PopoverClosingGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        clock.setNow(instantAt("2024-03-05T02:00:00Z"));
        TrackerState state;
        state.authState = AuthState::signedIn(session());
        state.currentEntry = runningEntry("e-run", "2024-03-05T01:00:00Z");
        model.setState(state);
        controller = std::make_unique<MenuBarController>(model, tray, clock, opener);
    }

    void TearDown() override
    {
        controller.reset();
        finishQueuedCalls();
        if (m_display)
            XCloseDisplay(m_display);
    }

    // What a window manager sends for its close command (Alt+F4, the title bar's close button).
    void closeFromWindowManager(QWidget& window)
    {
        const auto id = static_cast<::Window>(window.winId());
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, id, False, NoEventMask, &event);
        XSync(m_display, False);
    }

    bool frozeIdleDecision() const { return model.calls.contains(QStringLiteral("freezeIdleDecision")); }

    FakeClock clock;
    FakeTrackerModel model;
    FakeTrayItem tray;
    RecordingUrlOpener opener;
    std::unique_ptr<MenuBarController> controller;

private:
    Display* m_display = nullptr;
};

TEST_F(PopoverClosingGuiTest, TheWindowManagersCloseFollowsTheClosingRules)
{
    controller->showPopover(QPoint(600, 24));
    PopoverWindow& popover = controller->popover();
    ASSERT_TRUE(processEventsUntil(
        [&] { return popover.windowHandle() && popover.windowHandle()->isExposed() && popover.isActiveWindow(); },
        generously));
    TallyfernMenuBarView& view = controller->popoverView();
    int closes = 0;
    QObject::connect(&popover, &PopoverWindow::didClose, [&] { ++closes; });

    // With the composer open, the close asks the views first: the composer goes, the popover stays.
    view.footer().startButton()->click();
    ASSERT_NE(view.composer(), nullptr);
    closeFromWindowManager(popover);
    ASSERT_TRUE(processEventsUntil([&] { return !popover.isVisible() || view.composer() == nullptr; }, generously));
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(view.composer(), nullptr);
    EXPECT_FALSE(view.isAuxiliaryPresented());
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(frozeIdleDecision());

    // With nothing over the tracker it closes, as every other close does.
    closeFromWindowManager(popover);
    ASSERT_TRUE(processEventsUntil([&] { return !popover.isVisible(); }, generously));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(frozeIdleDecision());
    EXPECT_FALSE(popover.closedByFocusLossWithin(1s));

    // And the tray item opens it again.
    emit tray.activated(QPoint(600, 24));
    EXPECT_TRUE(popover.isVisible());
}

} // namespace
