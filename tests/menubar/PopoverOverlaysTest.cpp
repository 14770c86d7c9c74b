/*
 * Tests the overlays that cover the popover: the composer, the editor, the saved review, the
 * delete card and the start-day card. They sit over a host widget that holds an entry list and a
 * footer, and a test view context over a fake model drives them. Each render goes through the
 * context's onRender hook, which redraws the list, the footer and the overlays, passing the
 * overTracker flag. So each test changes the view state or that flag, renders, and reads what the
 * overlays show.
 */
#include "PopoverOverlays.h"

#include "DeleteEntryConfirmationView.h"
#include "EditManualEntryView.h"
#include "EntryListArea.h"
#include "FooterBand.h"
#include "MenuBarPresentation.h"
#include "MenuBarViewTestFixture.h"
#include "PopoverModalLayer.h"
#include "ProcessEvents.h"
#include "QuickTimeEntryView.h"
#include "StartDayChoiceView.h"
#include "StatusTestSupport.h"
#include "TestMenuBarViewContext.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tallyfern;

namespace {

// Today's entry: Tuesday 2024-03-05 in Singapore starts at 16:00 UTC the day before.
TimeEntry todaysEntry()
{
    TimeEntry entry = stoppedEntry("e1", "2024-03-05T01:00:00Z", 600);
    // Midnight of Tuesday in Singapore (UTC+8) is 16:00 UTC on the 4th, so the entry belongs to
    // the same day the clock shows.
    entry.workDate = instantAt("2024-03-04T16:00:00Z");
    return entry;
}

// The overlays over a stand-in root: a host with the footer and the entry list they hang from, a
// fake model of a signed-in user with one entry today, and a stand-in review.
class PopoverOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 02:00 UTC is 10:00 on Tuesday in Singapore, the day of the entry.
        clock.setNow(instantAt("2024-03-05T02:00:00Z"));
        TrackerState state;
        state.authState = AuthState::signedIn(session());
        state.weekEntries = { entry };
        model.setState(state);

        // The context comes first because the list, the footer and the overlays all take it when
        // they are built.
        context = std::make_unique<TestMenuBarViewContext>(model, clock);
        host = std::make_unique<QWidget>();
        host->resize(432, 640);
        auto* bands = new QVBoxLayout(host.get());
        list = new EntryListArea(*context, host.get());
        bands->addWidget(list, 1);
        footer = new FooterBand(*context, host.get());
        bands->addWidget(footer);
        // The last argument builds the saved review on request. Here it is a 432 by 560 label on
        // the given parent, so a test can see whether a review is shown without building a real
        // one.
        overlays = std::make_unique<PopoverOverlays>(
            *context, *host, *footer, *list, presentation, [](SecondTicker&, std::function<void()>, QWidget* parent) {
                auto* review = new QLabel(QStringLiteral("review"), parent);
                review->setFixedSize(432, 560);
                return review;
            });
        // The hook is set only after the list, the footer and the overlays exist, since it uses
        // all three. The render below then draws the starting state once.
        context->onRender = [this] {
            ++renders;
            list->render();
            footer->render();
            overlays->render(overTracker);
        };
        host->show();
        context->render();
    }

    void TearDown() override
    {
        // The overlays go before the host because they hold the host, the footer and the list by
        // reference, and destroying the host deletes the list and the footer. The queued calls
        // then let any deferred deletions finish.
        overlays.reset();
        host.reset();
        finishQueuedCalls();
    }

    // What shows, by name, bottom first.
    QStringList shown() const
    {
        QStringList names;
        // The checks follow the stacking order, so the tests can compare whole lists.
        if (overlays->composer())
            names.append(QStringLiteral("composer"));
        if (overlays->editor())
            names.append(QStringLiteral("editor"));
        if (overlays->savedReview())
            names.append(QStringLiteral("review"));
        if (overlays->deletePrompt())
            names.append(QStringLiteral("delete card"));
        if (overlays->startDayPrompt())
            names.append(QStringLiteral("start-day card"));
        return names;
    }

    bool escape()
    {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Returns whether the overlays took the key. False leaves it for whatever shows below.
        return overlays->answerKey(&event);
    }

    FakeClock clock;
    FakeTrackerModel model;
    MenuBarPresentation presentation;
    const TimeEntry entry = todaysEntry();
    std::unique_ptr<TestMenuBarViewContext> context;
    std::unique_ptr<QWidget> host;
    EntryListArea* list = nullptr;
    FooterBand* footer = nullptr;
    std::unique_ptr<PopoverOverlays> overlays;
    // Passed to each render; false means the tracker screen is gone, so no overlay may show.
    bool overTracker = true;
    int renders = 0;
};

TEST_F(PopoverOverlaysTest, EachShowsWhileTheStateAsksAndAllCloseWithTheTracker)
{
    struct Case {
        const char* name;
        std::function<void(MenuBarViewState&)> open;
        QStringList shown;
    };
    const Case cases[] = {
        { "composer", [](MenuBarViewState& state) { state.showingEntryComposer = true; }, { "composer" } },
        { "editor", [this](MenuBarViewState& state) { state.editingEntry = entry; }, { "editor" } },
        { "review", [](MenuBarViewState& state) { state.showingSavedReview = true; }, { "review" } },
        { "delete card", [this](MenuBarViewState& state) { state.entryPendingDeletion = entry; }, { "delete card" } },
        { "start-day card", [this](MenuBarViewState& state) { state.entryPendingStartChoice = entry; },
            { "start-day card" } },
        // The delete card wins over the start-day card.
        { "both cards",
            [this](MenuBarViewState& state) {
                state.entryPendingStartChoice = entry;
                state.entryPendingDeletion = entry;
            },
            { "delete card" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overTracker = true;
        // The result is checked right after, so this update must render as well as change the
        // state.
        context->updateViewState(c.open);
        EXPECT_EQ(shown(), c.shown);

        // With the tracker gone, nothing shows, whatever the state still says.
        overTracker = false;
        context->render();
        EXPECT_EQ(shown(), QStringList());
        EXPECT_EQ(overlays->promptLayer(), nullptr);
        // Only the selected day survives the reset, so the next case starts with nothing open
        // while the entry is still today's.
        const Instant day = context->state.selectedDate;
        context->state = MenuBarViewState();
        context->state.selectedDate = day;
    }
}

TEST_F(PopoverOverlaysTest, EscapeClosesTheTopmostFirst)
{
    context->updateViewState([this](MenuBarViewState& state) {
        state.showingEntryComposer = true;
        state.showingSavedReview = true;
        state.entryPendingDeletion = entry;
    });
    ASSERT_EQ(shown(), (QStringList { "composer", "review", "delete card" }));
    // The card over the review, the review over the form.
    EXPECT_GT(
        host->children().indexOf(overlays->promptLayer()), host->children().indexOf(overlays->savedReview()->parent()));

    EXPECT_TRUE(escape());
    EXPECT_EQ(shown(), (QStringList { "composer", "review" }));
    EXPECT_TRUE(escape());
    EXPECT_EQ(shown(), QStringList { "composer" });
    // The form answers Escape itself.
    EXPECT_FALSE(escape());
    EXPECT_EQ(shown(), QStringList { "composer" });
}

TEST_F(PopoverOverlaysTest, TheControllersCloseRequestCountsAndRedrawsAtOnce)
{
    const int before = renders;
    EXPECT_EQ(overlays->closeRequests(), 0);
    // One dismissal gives exactly one close request and one render, with no turn of the event loop
    // in between.
    presentation.dismissAuxiliary();
    EXPECT_EQ(overlays->closeRequests(), 1);
    EXPECT_EQ(renders, before + 1);
}

} // namespace
