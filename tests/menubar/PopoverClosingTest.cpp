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

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tallyfern;

namespace {

// The tray item's controller with the popover's own root view, over a fake model of a signed-in
// user whose timer runs: the closing rules as the two pieces play them out together.
class PopoverClosingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
    }

    void clickTray() { emit tray.activated(QPoint(600, 24)); }
    PopoverWindow& popover() const { return controller->popover(); }
    TallyfernMenuBarView& view() const { return controller->popoverView(); }
    bool closed() const { return model.calls.contains(QStringLiteral("freezeIdleDecision")); }

    FakeClock clock;
    FakeTrackerModel model;
    FakeTrayItem tray;
    RecordingUrlOpener opener;
    std::unique_ptr<MenuBarController> controller;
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
