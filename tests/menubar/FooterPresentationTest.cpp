#include "FooterPresentation.h"

#include "StatusTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

// The inputs of a day on which everything is allowed.
FooterInputs idle()
{
    return FooterInputs { .canUseTracker = true };
}

TEST(FooterPresentation, TheStartButtonNeedsAUsableTrackerAndNothingEditingTheDay)
{
    struct Case {
        const char* name;
        void (*change)(FooterInputs&);
        bool enabled;
    };
    const Case cases[] = {
        { "nothing in the way", [](FooterInputs&) {}, true },
        // A refresh or a synchronisation alone is no command of the user's.
        { "synchronising", [](FooterInputs& in) { in.isSyncing = true; }, true },
        { "a command runs", [](FooterInputs& in) { in.isActionBusy = true; }, false },
        // Also when the offline layer has not yet taken the signed-in owner, or a new sign-in is
        // needed: the model's tracker readiness says so.
        { "tracker not usable", [](FooterInputs& in) { in.canUseTracker = false; }, false },
        { "an editor is open", [](FooterInputs& in) { in.isEditingEntry = true; }, false },
        { "a deletion waits", [](FooterInputs& in) { in.isDeletionPending = true; }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FooterInputs inputs = idle();
        c.change(inputs);
        EXPECT_EQ(FooterPresentation::present(inputs).startEnabled, c.enabled);
    }
}

TEST(FooterPresentation, RefreshWaitsForCommandsAndSynchronisation)
{
    struct Case {
        bool busy;
        bool syncing;
        bool enabled;
    };
    const Case cases[]
        = { { false, false, true }, { true, false, false }, { false, true, false }, { true, true, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "busy " << c.busy << ", syncing " << c.syncing);
        FooterInputs inputs = idle();
        inputs.isActionBusy = c.busy;
        inputs.isSyncing = c.syncing;
        // Whether the tracker is usable does not matter to a refresh.
        inputs.canUseTracker = false;
        EXPECT_EQ(FooterPresentation::present(inputs).refreshEnabled, c.enabled);
    }
}

TEST(FooterPresentation, TheTotalReadsInHoursAndMinutesAndCountsOnlyWithARunningTimer)
{
    const Instant now = instantAt("2024-03-04T12:00:00Z");
    struct Case {
        qint64 stoppedSeconds;
        const char* text;
    };
    const Case cases[] = {
        { 0, "0m" },
        { 2700, "45m" },
        { 3599, "59m" },
        { 3600, "1h" },
        { 3660, "1h 1m" },
        { 3900, "1h 5m" },
        { 7259, "2h" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stoppedSeconds);
        FooterInputs inputs = idle();
        inputs.now = now;
        inputs.selectedEntries = { stoppedEntry("e1", "2024-03-04T08:00:00Z", c.stoppedSeconds) };
        const FooterPresentation shown = FooterPresentation::present(inputs);
        EXPECT_EQ(shown.totalText, QLatin1String(c.text));
        EXPECT_FALSE(shown.totalCounts);
    }

    // A running timer adds its time so far: 45 minutes stopped and 20 running.
    FooterInputs running = idle();
    running.now = now;
    running.selectedEntries
        = { runningEntry("e2", "2024-03-04T11:40:00Z"), stoppedEntry("e1", "2024-03-04T08:00:00Z", 2700) };
    const FooterPresentation shown = FooterPresentation::present(running);
    EXPECT_EQ(shown.totalText, QStringLiteral("1h 5m"));
    EXPECT_TRUE(shown.totalCounts);
    EXPECT_EQ(
        FooterPresentation::dayTotalText(running.selectedEntries, now.addSeconds(qint64(60))), QStringLiteral("1h 6m"));

    EXPECT_EQ(FooterPresentation::present(idle()).totalText, QStringLiteral("0m"));
}

} // namespace
