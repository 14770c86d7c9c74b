/*
 * Checks that TrackerStateWriter::resetOwnerView returns exactly one group of fields to a
 * default-constructed TrackerState's values and calls the writer's callback once. A helper builds
 * a state in which every field is changed. For each part, the expected state is that full state
 * with only the part's fields copied back from a fresh state. The test then seeds a writer, resets
 * the part and compares whole states.
 */
#include "TrackerStateWriter.h"

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "FakeUuidSource.h"

#include <gtest/gtest.h>

namespace tallyfern {
namespace {

using namespace offlinetest;

// A record in which every field differs from a new record's value.
TrackerState everyFieldSet()
{
    QueuedAction saved;
    saved.id = FakeUuidSource::nth(1);
    // The same prompt fills both idlePrompt and savedIdlePrompts, and these two fields belong to
    // different reset parts.
    const IdlePrompt prompt(FakeUuidSource::nth(2), "e1", 400, kStart);
    // Designated initializers must follow the member declaration order, so a field placed out of
    // order here fails to compile.
    return TrackerState {
        .currentEntry = runningEntry("e1", "timer-1", kStart),
        .todayEntries = { runningEntry("e2", "timer-2", kStart) },
        .weekEntries = { runningEntry("e3", "timer-3", kStart) },
        .assignments = { assignment("p1", "t1") },
        .queueState = OfflineQueueState { .pending = { saved } },
        .authState = AuthState::authorizing(),
        .idlePrompt = prompt,
        .isResolvingIdle = true,
        .lastError = QStringLiteral("Failed."),
        .selectedAssignment = assignment("p1", "t1"),
        .note = QStringLiteral("Planning"),
        .isBillable = false,
        .preferences = AppPreferences::defaults(QUrl(QStringLiteral("https://app.tallyfern.example"))),
        .organizationTimeSettings = kTokyo,
        .todayWorkDate = QStringLiteral("2023-11-15"),
        .weekStartWorkDate = QStringLiteral("2023-11-13"),
        .weekEndWorkDate = QStringLiteral("2023-11-19"),
        .isSyncing = true,
        .isOffline = true,
        .showReconnectionNotice = true,
        .offlinePendingCount = 4,
        .offlineReview = QStringLiteral("Saved time needs review."),
        .offlineEvents = { OfflineEvent { .id = QStringLiteral("event-1"), .kind = QStringLiteral("start") } },
        .offlineIdleCount = 2,
        .offlineNeedsSignIn = true,
        .offlineSyncMessage = QStringLiteral("Will retry."),
        .savedIdlePrompts = { prompt },
        .isActionBusy = true,
        .pendingStartActionID = FakeUuidSource::nth(3),
        .pendingStopEntryID = QStringLiteral("e1"),
        .isStreamConnected = true,
    };
}

// Each part goes back to a new record's values and nothing else moves; observers hear of it once.
TEST(TrackerStateWriter, AResetClearsExactlyItsPartOfTheOwnersViewWithOneNotice)
{
    // The default-constructed record is the only source of what a reset should produce.
    const TrackerState fresh;
    const TrackerState full = everyFieldSet();

    // The session part is just queueState and idlePrompt; every other field must keep full's
    // value.
    TrackerState withoutSession = full;
    withoutSession.queueState = fresh.queueState;
    withoutSession.idlePrompt = fresh.idlePrompt;

    // authState, preferences, lastError, isResolvingIdle, queueState, idlePrompt and the syncing,
    // offline, notice, busy, pending-ID and stream flags are left out here, so resetting the
    // owner's data must keep them.
    TrackerState withoutOwnersData = full;
    withoutOwnersData.currentEntry = fresh.currentEntry;
    withoutOwnersData.todayEntries = fresh.todayEntries;
    withoutOwnersData.weekEntries = fresh.weekEntries;
    withoutOwnersData.assignments = fresh.assignments;
    withoutOwnersData.selectedAssignment = fresh.selectedAssignment;
    withoutOwnersData.note = fresh.note;
    withoutOwnersData.isBillable = fresh.isBillable;
    withoutOwnersData.organizationTimeSettings = fresh.organizationTimeSettings;
    withoutOwnersData.todayWorkDate = fresh.todayWorkDate;
    withoutOwnersData.weekStartWorkDate = fresh.weekStartWorkDate;
    withoutOwnersData.weekEndWorkDate = fresh.weekEndWorkDate;
    withoutOwnersData.offlinePendingCount = fresh.offlinePendingCount;
    withoutOwnersData.offlineReview = fresh.offlineReview;
    withoutOwnersData.offlineEvents = fresh.offlineEvents;
    withoutOwnersData.offlineIdleCount = fresh.offlineIdleCount;
    withoutOwnersData.offlineNeedsSignIn = fresh.offlineNeedsSignIn;
    withoutOwnersData.offlineSyncMessage = fresh.offlineSyncMessage;
    withoutOwnersData.savedIdlePrompts = fresh.savedIdlePrompts;

    struct Case {
        const char* name;
        OwnerViewPart part;
        TrackerState expected;
    };
    const Case cases[] = {
        { "the session's part", OwnerViewPart::session, withoutSession },
        { "the owner's data", OwnerViewPart::ownersData, withoutOwnersData },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int notices = 0;
        TrackerStateWriter writer([&notices] { ++notices; });
        // The expected count of one covers the seed as well, so seeding must not call the
        // callback.
        writer.seed(full);
        writer.resetOwnerView(c.part);
        // Comparing whole states catches a reset that also touches a field outside its part.
        EXPECT_EQ(writer.state(), c.expected);
        EXPECT_EQ(notices, 1);
    }
}

} // namespace
} // namespace tallyfern
