#include "FooterBand.h"
#include "MenuBarController.h"
#include "PopoverWindow.h"
#include "ProcessEvents.h"
#include "StatusTestSupport.h"
#include "TallyfernMenuBarView.h"
#include "VioletIconButton.h"

#include <gtest/gtest.h>

// Last: Xlib defines macros (None, Bool, KeyPress) that the headers above use as names.
#include "PopoverGuiTestFixture.h"

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

// The popover on a real display over a fake model of a signed-in user whose timer runs.
class PopoverClosingGuiTest : public PopoverOnDisplayTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PopoverOnDisplayTest::SetUp());
        startSignedIn([](TrackerState& state) { state.currentEntry = runningEntry("e-run", "2024-03-05T01:00:00Z"); });
    }

    // What a window manager sends for its close command (Alt+F4, the title bar's close button).
    void closeFromWindowManager(QWidget& window)
    {
        const auto id = static_cast<::Window>(window.winId());
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = XInternAtom(x11.display(), "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(x11.display(), "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x11.display(), id, False, NoEventMask, &event);
        XSync(x11.display(), False);
    }

    bool frozeIdleDecision() const { return model.calls.contains(QStringLiteral("freezeIdleDecision")); }
};

TEST_F(PopoverClosingGuiTest, TheWindowManagersCloseFollowsTheClosingRules)
{
    controller->showPopover(QPoint(600, 24));
    PopoverWindow& popover = controller->popover();
    ASSERT_TRUE(popoverOnScreen());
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
