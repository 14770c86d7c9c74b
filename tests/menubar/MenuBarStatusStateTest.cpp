/*
 * Tests how the status item's state is chosen: whether it offers stop, resume or nothing, whether
 * it counts as running, and what seconds it shows. resolve takes tracker usability, a busy flag,
 * the current entry and recent entries at a fixed instant. currentState reads the same inputs from
 * a FakeTrackerModel, whose readiness flags decide usability and resuming. The builders stop,
 * resume and unavailable write the expected states compactly, and every case is checked against
 * kNow.
 */
#include "MenuBarStatusState.h"
#include "FakeTrackerModel.h"
#include "StatusTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyfern;

namespace {

using State = MenuBarStatusState;

// A timer started at 10:57:55 has run 1:02:05 at this moment.
const Instant kNow = instantAt("2024-03-05T12:00:00Z");
// From 10:57:55 to 12:00:00 is 3600+120+5 = 3725 seconds, the value of kRunningSeconds.
const TimeEntry kRunning = runningEntry("run", "2024-03-05T10:57:55Z");
constexpr qint64 kRunningSeconds = 3725;

// Expected state of a running timer the item can stop; its seconds are the elapsed time, not a
// stored duration.
State stop(qint64 seconds)
{
    return { .action = State::Stop {}, .isRunning = true, .displaySeconds = seconds };
}
// Resume carries the whole entry, and the time shown is that entry's stored duration.
State resume(const TimeEntry& entry)
{
    return { .action = State::Resume { entry }, .isRunning = false, .displaySeconds = entry.durationSeconds };
}
// Neither stop nor resume is offered, yet the running flag and any time are kept, so the item can
// still show a count.
State unavailable(bool isRunning, std::optional<qint64> seconds)
{
    return { .action = State::Unavailable {}, .isRunning = isRunning, .displaySeconds = seconds };
}

// Each field except expected maps onto one argument of resolve, in order; the instant is always
// kNow.
struct ResolveCase {
    std::string name;
    bool canUseTracker;
    bool isActionBusy;
    std::optional<TimeEntry> currentEntry;
    std::vector<TimeEntry> recentEntries;
    State expected;
};

} // namespace

TEST(MenuBarStatusState, Resolve)
{
    const TimeEntry nine = stoppedEntry("nine", "2024-03-05T09:00:00Z", 600);
    const TimeEntry tenFirst = stoppedEntry("ten-first", "2024-03-05T10:00:00Z", 1800);
    const TimeEntry tenSecond = stoppedEntry("ten-second", "2024-03-05T10:00:00Z", 900);
    const TimeEntry eight = stoppedEntry("eight", "2024-03-05T08:00:00Z", 300);
    // The latest start is neither first nor last, and ties with the entry after it.
    const std::vector<TimeEntry> recent { nine, kRunning, tenFirst, tenSecond, eight };

    // With no current entry, kRunning has the latest start but is running and is passed over.
    // tenFirst and tenSecond tie at 10:00, and the expected pick is tenFirst, the earlier in the
    // list, showing 1800. Busy turns any action into Unavailable but keeps the seconds. A stopped
    // current entry with no recent entries yields nothing, as does a recent list holding only
    // running entries.
    const std::vector<ResolveCase> cases {
        { "unusable tracker shows nothing", false, false, kRunning, recent, unavailable(false, std::nullopt) },
        { "running timer can be stopped", true, false, kRunning, recent, stop(kRunningSeconds) },
        { "busy running timer still counts", true, true, kRunning, recent, unavailable(true, kRunningSeconds) },
        { "latest stopped entry, first of equal starts", true, false, std::nullopt, recent, resume(tenFirst) },
        { "busy keeps the stopped entry's time", true, true, std::nullopt, recent, unavailable(false, 1800) },
        { "a stopped current entry is not counted", true, false, nine, {}, unavailable(false, std::nullopt) },
        { "only running recent entries", true, false, std::nullopt, { kRunning }, unavailable(false, std::nullopt) },
        { "nothing recent", true, false, std::nullopt, {}, unavailable(false, std::nullopt) },
    };
    for (const ResolveCase& c : cases) {
        EXPECT_EQ(State::resolve(c.canUseTracker, c.isActionBusy, c.currentEntry, c.recentEntries, kNow), c.expected)
            << c.name;
    }
}

namespace {

// Like ResolveCase, but the inputs go through a model: readiness replaces canUseTracker, offline
// is added, and the week's entries stand in for the recent list.
struct ModelCase {
    std::string name;
    FakeTrackerModel::Readiness readiness;
    bool isActionBusy;
    bool isOffline;
    std::optional<TimeEntry> presented;
    std::vector<TimeEntry> weekEntries;
    State expected;
};

// A default Readiness, which these cases treat as usable and resumable.
FakeTrackerModel::Readiness ready()
{
    return {};
}
FakeTrackerModel::Readiness unusable()
{
    FakeTrackerModel::Readiness readiness;
    readiness.canUseTracker = false;
    return readiness;
}
// Only resuming is turned off; the cases show that stopping a running timer is unaffected.
FakeTrackerModel::Readiness notResumable()
{
    FakeTrackerModel::Readiness readiness;
    readiness.canResumeTimer = false;
    return readiness;
}

} // namespace

TEST(MenuBarStatusState, CurrentStateOfTheModel)
{
    // The week starts its list with an entry that starts as late as the presented one.
    const TimeEntry presented = stoppedEntry("presented", "2024-03-05T10:00:00Z", 1200);
    const TimeEntry sameStart = stoppedEntry("same-start", "2024-03-05T10:00:00Z", 600);
    // The week's own, older record of the presented entry, with a later start: never offered.
    const TimeEntry staleRecord = stoppedEntry("presented", "2024-03-05T10:30:00Z", 60);
    const TimeEntry earlier = stoppedEntry("earlier", "2024-03-05T09:00:00Z", 300);
    // sameStart leads the week and ties the presented entry's start, while staleRecord starts
    // later. The expected results still pick the presented entry, and with none presented they
    // pick sameStart over earlier (10:00 beats 09:00). Refusing to resume keeps the presented 1200
    // seconds on show. Being offline changes nothing here.
    const std::vector<TimeEntry> week { sameStart, staleRecord, earlier };

    const std::vector<ModelCase> cases {
        { "running presented entry", ready(), false, false, kRunning, week, stop(kRunningSeconds) },
        { "running, offline", ready(), false, true, kRunning, week, stop(kRunningSeconds) },
        { "running, resuming not allowed", notResumable(), false, false, kRunning, week, stop(kRunningSeconds) },
        { "running while a command runs", ready(), true, false, kRunning, week, unavailable(true, kRunningSeconds) },
        { "stopped presented entry comes first", ready(), false, false, presented, week, resume(presented) },
        { "no presented entry: the week's latest", ready(), false, false, std::nullopt, { earlier, sameStart },
            resume(sameStart) },
        { "resuming not allowed", notResumable(), false, false, presented, week, unavailable(false, 1200) },
        { "tracker not usable", unusable(), false, false, kRunning, week, unavailable(false, std::nullopt) },
        { "nothing at all", ready(), false, false, std::nullopt, {}, unavailable(false, std::nullopt) },
    };
    for (const ModelCase& c : cases) {
        // A fresh model per case, so no state or readiness carries over from the case before.
        FakeTrackerModel model;
        TrackerState state;
        state.currentEntry = c.presented;
        state.weekEntries = c.weekEntries;
        state.isActionBusy = c.isActionBusy;
        state.isOffline = c.isOffline;
        model.setState(state);
        model.setReadiness(c.readiness);
        EXPECT_EQ(currentState(model, kNow), c.expected) << c.name;
    }
}
