#include "DayCellButton.h"
#include "EntryListArea.h"
#include "EntryRowView.h"
#include "MenuBarController.h"
#include "PopoverWindow.h"
#include "ProcessEvents.h"
#include "StatusTestSupport.h"
#include "TallyfernMenuBarView.h"
#include "WeekStripBand.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>

// Last: Xlib defines macros (None, Bool, KeyPress) that the headers above use as names.
#include "PopoverGuiTestFixture.h"

#include <X11/keysym.h>

using namespace tallyfern;

namespace {

// Tuesday 2024-03-05 in Singapore, the server's default zone, starts at 16:00 UTC the day before.
constexpr const char* tuesday = "2024-03-04T16:00:00Z";

TimeEntry onTuesday(TimeEntry entry)
{
    return onWorkDay(std::move(entry), tuesday);
}

// The popover over a fake model of a signed-in user whose Tuesday has a running and a stopped entry.
class PopoverEntryListGuiTest : public PopoverOnDisplayTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PopoverOnDisplayTest::SetUp());
        startSignedIn([](TrackerState& state) {
            state.currentEntry = onTuesday(runningEntry("run", "2024-03-05T01:30:00Z"));
            state.weekEntries = { onTuesday(stoppedEntry("done", "2024-03-05T01:00:00Z", 600)) };
        });
    }

    // Opens the popover and waits until it is on screen with the keyboard on its list.
    TallyfernMenuBarView& openPopover()
    {
        PopoverOnDisplayTest::openPopover([this] { return controller->popoverView().hasFocus(); });
        return controller->popoverView();
    }

    // Moves the pointer onto a bare part of `widget`, where none of its children lies, so that the
    // widget itself is the one under the pointer.
    void pointAt(QWidget* widget)
    {
        QPoint local = widget->rect().center();
        for (int x = 0; x < widget->width(); ++x) {
            if (!widget->childAt(x, local.y())) {
                local.setX(x);
                break;
            }
        }
        ASSERT_EQ(widget->childAt(local), nullptr);
        x11.movePointer(widget->mapToGlobal(local));
    }

    void type(KeySym key) { x11.type(key); }
};

// The popover is the one focus stop: Tab leaves the keyboard with it, so the arrows still move the
// selection and Return and Space still reach the selected entry, never a button of a band.
TEST_F(PopoverEntryListGuiTest, TabLeavesTheListKeysWithThePopover)
{
    TallyfernMenuBarView& view = openPopover();
    model.holdCommands = true;

    type(XK_Tab);
    type(XK_Down);
    ASSERT_TRUE(processEventsUntil([&] { return view.viewState().selectedEntryID == "run"; }, generously));
    EXPECT_EQ(QApplication::focusWidget(), &view);
    type(XK_space);
    ASSERT_TRUE(processEventsUntil([&] { return model.calls.contains("stopTimer"); }, generously));
    EXPECT_EQ(view.viewState().stoppingEntryID, "run");
    model.holdCommands = false;
    model.releaseCommands();
    ASSERT_TRUE(processEventsUntil([&] { return !view.viewState().stoppingEntryID; }, generously));

    type(XK_Tab);
    type(XK_Tab);
    type(XK_Down);
    ASSERT_TRUE(processEventsUntil([&] { return view.viewState().selectedEntryID == "done"; }, generously));
    type(XK_Up);
    type(XK_Tab);
    type(XK_Down);
    type(XK_Return);
    ASSERT_TRUE(processEventsUntil([&] { return model.calls.contains("resumeTimer"); }, generously));
    EXPECT_EQ(model.lastEntry->id, "done");
    EXPECT_EQ(QApplication::focusWidget(), &view);
    // Nothing but the list's keys ran: no composer, no refresh, no settings.
    EXPECT_EQ(model.calls, (QStringList { "stopTimer", "resumeTimer" }));
    EXPECT_EQ(view.composer(), nullptr);
}

// A widget under the pointer is told the pointer left as it is destroyed with the popover, while
// its owner, which watches its hover, is being destroyed too: the owner must not hear of it then.
TEST_F(PopoverEntryListGuiTest, APartUnderThePointerGoesWithThePopover)
{
    struct Case {
        const char* name;
        std::function<QWidget*(TallyfernMenuBarView&)> target;
        std::function<bool(TallyfernMenuBarView&)> hovered;
    };
    const Case cases[] = {
        { "an entry row",
            [](TallyfernMenuBarView& view) {
                return static_cast<EntryRowView*>(view.entryList().rowWidget(QStringLiteral("done")))->contentArea();
            },
            [](TallyfernMenuBarView& view) { return view.viewState().hoveredEntryID.is(QStringLiteral("done")); } },
        { "a day of the week strip",
            [](TallyfernMenuBarView& view) { return static_cast<QWidget*>(view.weekStrip().cell(1)); },
            [](TallyfernMenuBarView& view) { return view.viewState().hoveredDay.is(instantAt(tuesday)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!controller)
            buildController();
        TallyfernMenuBarView& view = openPopover();
        pointAt(c.target(view));
        ASSERT_TRUE(processEventsUntil(
            [&] { return c.hovered(view) && QApplication::widgetAt(QCursor::pos()) == c.target(view); }, generously));
        controller.reset();
        finishQueuedCalls();
    }
}

} // namespace
