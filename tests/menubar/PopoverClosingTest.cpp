#include "FooterBand.h"
#include "MenuBarController.h"
#include "PopoverControllerTestFixture.h"
#include "PopoverWindow.h"
#include "StatusTestSupport.h"
#include "TallyfernMenuBarView.h"
#include "VioletIconButton.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace tallyfern;

namespace {

// The closing rules as the controller and the root play them out together, over a fake model of a
// signed-in user whose timer runs.
class PopoverClosingTest : public PopoverControllerTest {
protected:
    void SetUp() override
    {
        PopoverControllerTest::SetUp();
        startSignedIn([](TrackerState& state) { state.currentEntry = runningEntry("e-run", "2024-03-05T01:00:00Z"); });
    }

    void clickTray() { emit tray.activated(QPoint(600, 24)); }
    PopoverWindow& popover() const { return controller->popover(); }
    TallyfernMenuBarView& view() const { return controller->popoverView(); }
    bool closed() const { return model.calls.contains(QStringLiteral("freezeIdleDecision")); }
};

TEST_F(PopoverClosingTest, AClickOnTheTrayItemClosesWhatShowsOverTheTrackerAndOnlyTheNextClosesThePopover)
{
    struct Case {
        const char* name;
        std::function<void(TallyfernMenuBarView&)> open;
    };
    const TimeEntry entry = runningEntry("e-run", "2024-03-05T01:00:00Z");
    const Case cases[] = {
        { "the composer, from the footer", [](TallyfernMenuBarView& view) { view.footer().startButton()->click(); } },
        { "the entry editor", [&](TallyfernMenuBarView& view) { view.requestEditor(entry); } },
        { "the delete card", [&](TallyfernMenuBarView& view) { view.requestDeletion(entry); } },
        { "the start-day card", [&](TallyfernMenuBarView& view) { view.requestStartChoice(entry); } },
        { "the saved-time review",
            [](TallyfernMenuBarView& view) {
                view.updateViewState([](MenuBarViewState& state) { state.showingSavedReview = true; });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.calls.clear();
        clickTray();
        ASSERT_TRUE(popover().isVisible());
        c.open(view());
        ASSERT_TRUE(view().isAuxiliaryPresented());
        EXPECT_FALSE(popover().isTransient());

        // The view closes its surface at once, inside the close check: the popover stays.
        clickTray();
        EXPECT_TRUE(popover().isVisible());
        EXPECT_FALSE(view().isAuxiliaryPresented());
        EXPECT_EQ(view().composer(), nullptr);
        EXPECT_TRUE(popover().isTransient());
        EXPECT_FALSE(closed());

        clickTray();
        EXPECT_FALSE(popover().isVisible());
        EXPECT_TRUE(closed());
        // The next click is a new one, not the one that took the focus from the popover.
        clock.advance(std::chrono::seconds(1));
    }
}

} // namespace
