/*
 * Tests how the tracker model follows the sign-in states its session manager publishes: a restored
 * session at start-up, a sign-out, states overtaken before delivery, a renewed session of the same
 * owner, a hand-over to a different user, and a session manager set up for another server. Each
 * test sets the fixture's inputs (saved session, injected interface, configuration) before
 * build(), then writes user data straight into the model through the probe, so the follow-up of
 * the first delivered state decides what survives. A held transport keeps requests until the test
 * answers or fails them, which fixes the order of refresh and replay. The watch observer records
 * shown states and refreshes, and deliverQueued drains the model's queued deliveries before
 * checks.
 */
#include "TrackerAppModel.h"

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "HTTPTimeTrackerAPI.h"
#include "HeldSyncTransport.h"
#include "OfflineActionQueue.h"
#include "ProcessEvents.h"
#include "RunTask.h"
#include "StartedTask.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <QMetaObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyfern;

namespace {

using Probe = TrackerAppModelProbe;
using offlinetest::assignment;
using offlinetest::runningEntry;

// Seeded note; seeing it after a follow-up shows the user's data was kept, an empty note shows it
// was cleared.
const QString kOldNote = QStringLiteral("The previous owner's note");
// The exact last-error text finishStartRefresh waits for once the start-up refresh has failed as
// offline.
const QString kOfflineText = QStringLiteral("Offline. Pending actions will retry automatically.");
// Non-default organisation settings, so a reset can be told apart by comparing with
// serverDefault().
const OrganizationTimeSettings kChicago(QStringLiteral("America/Chicago"), 0);

UserSession sessionOf(const QString& userID, Instant expiresAt, const QString& token)
{
    UserSession session = trackerTestSession(expiresAt);
    session.userID = userID;
    session.email = userID + QStringLiteral("@fernbrook.example");
    session.accessToken = token;
    return session;
}

// A queued stop for entry u7-running with fixed id and creation time, so two calls with the same
// owner give equal actions and queue comparisons work; another owner makes a stale action.
QueuedAction savedStop(const QString& owner)
{
    QueuedAction action;
    action.id = FakeUuidSource::nth(70);
    action.kind = ActionKind::stop;
    action.createdAt = Instant::fromUnix(1'699'990'000);
    action.requestData = R"({"entryID":"u7-running"})";
    action.expectedEntryID = QStringLiteral("u7-running");
    action.ownerUserID = owner;
    return action;
}

class TrackerAppModelSignInFollowUpTest : public TrackerAppModelTestBed {
protected:
    // Set in the constructor so the flag is already false when the test bed's SetUp and build()
    // run.
    TrackerAppModelSignInFollowUpTest() { observesSystemEvents = false; }

    // What the model showed at each of its changes.
    struct Watch {
        // Only changes of state are recorded: a change that keeps the same auth state adds
        // nothing.
        std::vector<AuthState> authStates;
        // Counts rising edges of isSyncing, so a sync that stays on across several changes counts
        // once.
        int refreshes = 0;
        // isSyncing as seen at the previous change, the other half of the edge test.
        bool syncing = false;
    };

    // Call after seeding, so the seeding's own changes are not recorded. The connection has no
    // context object and lives as long as the model, so it goes with model.reset().
    void watch()
    {
        QObject::connect(model.get(), &TrackerAppModel::changed, [this] {
            // A default-constructed list or a new state value appends; the same state twice in a
            // row does not.
            if (seen.authStates.empty() || !(seen.authStates.back() == model->state().authState))
                seen.authStates.push_back(model->state().authState);
            if (model->state().isSyncing && !seen.syncing)
                ++seen.refreshes;
            seen.syncing = model->state().isSyncing;
        });
    }

    // Returns once everything queued before it, the model's deliveries of sign-in states included,
    // has been handled.
    void deliverQueued()
    {
        // Queued calls on the model are handled in the order they were posted, so once this one
        // has run, every delivery posted before it has been handled too.
        bool reached = false;
        QMetaObject::invokeMethod(
            model.get(), [&reached] { reached = true; }, Qt::QueuedConnection);
        // A fatal assertion here ends only this helper; the calling test goes on.
        ASSERT_TRUE(processEventsUntil([&] { return reached; }));
    }

    // The ID the sign-out test gives the seeded current entry, built from the idempotency key of
    // an ownerless saved stop.
    QString placeholderID() const { return QStringLiteral("pending-start-") + savedStop({}).idempotencyKey(); }

    // Everything a signed-in user's work leaves in the model, with the markers of a start and a
    // stop that wait for the server.
    void seedUserData(const std::optional<QString>& currentID = QStringLiteral("u7-running"))
    {
        // With nullopt no current entry is written; the default seeds a running u7-running entry.
        if (currentID)
            TrackerAppModelProbe::writer(*model).setCurrentEntry(
                runningEntry(currentID->toUtf8().constData(), "timer-7", clock.now()));
        TrackerAppModelProbe::writer(*model).setTodayEntries({ runningEntry("u7-today", "timer-7", clock.now()) });
        TrackerAppModelProbe::writer(*model).setWeekEntries({ runningEntry("u7-week", "timer-7", clock.now()) });
        TrackerAppModelProbe::writer(*model).setAssignments({ assignment("p7", "t7") });
        model->setSelectedAssignment(assignment("p7", "t7"));
        model->setNote(kOldNote);
        model->setIsBillable(false);
        TrackerAppModelProbe::writer(*model).setOrganizationTimeSettings(kChicago);
        TrackerAppModelProbe::writer(*model).setTodayWorkDate(QStringLiteral("2023-11-14"));
        TrackerAppModelProbe::writer(*model).setWeekStartWorkDate(QStringLiteral("2023-11-13"));
        TrackerAppModelProbe::writer(*model).setWeekEndWorkDate(QStringLiteral("2023-11-19"));
        // Every field below is set away from its default so expectUserDataCleared can tell a reset
        // from a kept value.
        TrackerAppModelProbe::setIsOffline(*model, true);
        TrackerAppModelProbe::writer(*model).setShowReconnectionNotice(true);
        Probe::setAwaitingOfflineRecovery(*model, true);
        TrackerAppModelProbe::writer(*model).setOfflinePendingCount(4);
        TrackerAppModelProbe::writer(*model).setOfflineReview(QStringLiteral("Saved time needs review."));
        TrackerAppModelProbe::writer(*model).setOfflineIdleCount(2);
        TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(true);
        TrackerAppModelProbe::writer(*model).setOfflineSyncMessage(QStringLiteral("Will retry."));
        TrackerAppModelProbe::writer(*model).setSavedIdlePrompts(
            { IdlePrompt(FakeUuidSource::nth(71), "u7-running", 400, clock.now()) });
        TrackerAppModelProbe::writer(*model).setPendingStartActionID(FakeUuidSource::nth(72));
        TrackerAppModelProbe::writer(*model).setPendingStopEntryID(QStringLiteral("u7-running"));
        Probe::setPendingStopDate(*model, clock.now());
        // A task that ends at once; the fixture keeps its own handle so cancellation can be
        // checked after the model has acted on it.
        reconnectionNotice = spawn([](CancelToken) -> QCoro::Task<void> { co_return; });
        Probe::setReconnectionNoticeTask(*model, reconnectionNotice);
    }

    // Checks a sample of what seedUserData wrote; the markers are checked apart because sign-out
    // clears them even when the rest survives.
    void expectUserDataKept()
    {
        EXPECT_TRUE(model->state().currentEntry);
        EXPECT_EQ(model->state().todayEntries.size(), 1u);
        EXPECT_EQ(model->state().weekEntries.size(), 1u);
        EXPECT_EQ(model->state().assignments.size(), 1u);
        EXPECT_TRUE(model->state().selectedAssignment);
        EXPECT_EQ(model->state().note, kOldNote);
        EXPECT_FALSE(model->state().isBillable);
        EXPECT_EQ(model->state().organizationTimeSettings, kChicago);
        EXPECT_TRUE(model->state().todayWorkDate);
        EXPECT_TRUE(model->state().isOffline);
        EXPECT_TRUE(model->state().showReconnectionNotice);
        EXPECT_TRUE(Probe::awaitingOfflineRecovery(*model));
        EXPECT_EQ(model->state().offlinePendingCount, 4);
        EXPECT_EQ(model->state().savedIdlePrompts.size(), 1u);
        EXPECT_FALSE(reconnectionNotice.isCancelled());
    }

    void expectMarkersKept()
    {
        EXPECT_TRUE(model->state().pendingStartActionID);
        EXPECT_TRUE(model->state().pendingStopEntryID);
        EXPECT_TRUE(Probe::pendingStopDate(*model));
    }

    // The cleared values are the defaults: billable true, server-default settings, zero counts, no
    // work dates.
    void expectUserDataCleared()
    {
        EXPECT_FALSE(model->state().currentEntry);
        EXPECT_TRUE(model->state().todayEntries.empty());
        EXPECT_TRUE(model->state().weekEntries.empty());
        EXPECT_TRUE(model->state().assignments.empty());
        EXPECT_FALSE(model->state().selectedAssignment);
        EXPECT_TRUE(model->state().note.isEmpty());
        EXPECT_TRUE(model->state().isBillable);
        EXPECT_EQ(model->state().organizationTimeSettings, OrganizationTimeSettings::serverDefault());
        EXPECT_FALSE(model->state().todayWorkDate);
        EXPECT_FALSE(model->state().weekStartWorkDate);
        EXPECT_FALSE(model->state().weekEndWorkDate);
        EXPECT_FALSE(model->state().isOffline);
        EXPECT_FALSE(model->state().showReconnectionNotice);
        EXPECT_FALSE(Probe::awaitingOfflineRecovery(*model));
        EXPECT_EQ(model->state().offlinePendingCount, 0);
        EXPECT_FALSE(model->state().offlineReview);
        EXPECT_TRUE(model->state().offlineEvents.empty());
        EXPECT_EQ(model->state().offlineIdleCount, 0);
        EXPECT_FALSE(model->state().offlineNeedsSignIn);
        EXPECT_FALSE(model->state().offlineSyncMessage);
        EXPECT_TRUE(model->state().savedIdlePrompts.empty());
        // Cancelled, and still the model's handle.
        EXPECT_TRUE(reconnectionNotice.isCancelled());
        EXPECT_TRUE(Probe::reconnectionNoticeTask(*model));
    }

    void expectMarkersCleared()
    {
        EXPECT_FALSE(model->state().pendingStartActionID);
        EXPECT_FALSE(model->state().pendingStopEntryID);
        EXPECT_FALSE(Probe::pendingStopDate(*model));
    }

    // The refresh the model makes once it has started with a restored session fails as offline:
    // the injected server is told to, the model's own client finds the way out closed.
    void finishStartRefresh(bool injected)
    {
        // The snapshot request must be held before it can be failed, so the wait comes first.
        if (injected) {
            ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
            remote.fail("snapshot", APIError::offline());
        }
        // Both conditions: the offline error alone may be shown while isSyncing is still true.
        ASSERT_TRUE(
            processEventsUntil([&] { return model->state().lastError == kOfflineText && !model->state().isSyncing; }));
    }

    // The offline layer's owner through test access; nullopt when the layer has none.
    const std::optional<QString>& layerOwner() const
    {
        return OfflineTrackingAPITestAccess::owner(*TrackerAppModelProbe::offlineTrackingLayer(*model));
    }

    // Holds each request by name until the test answers or fails it, and records the calls made.
    HeldSyncTransport remote;
    TaskHandle reconnectionNotice;
    Watch seen;
    // Expires an hour after the clock's present; the clock belongs to the base class and is built
    // first.
    const UserSession user7 = sessionOf(QStringLiteral("user-7"), clock.now().addSeconds(qint64(3600)), "u7-token");
};

// Both modes run in one test; model.reset() at the top drops the previous model and its observer
// before the inputs change.
TEST_F(TrackerAppModelSignInFollowUpTest, StartUpWithARestoredSessionResetsNothingAndRefreshesOnlyOnce)
{
    for (const bool injected : { false, true }) {
        SCOPED_TRACE(injected ? "injected interface" : "the model's offline layer");
        model.reset();
        savedSession = user7;
        customTrackingAPI = injected ? &remote : nullptr;
        build();
        // Everything below is in place before the manager's first state is delivered.
        seedUserData();
        // The failed start-up refresh raises this from 2 to the 3 expected below.
        Probe::setConsecutiveSyncFailures(*model, 2);
        // Owned by user-7, so a follow-up that treated the restored session as new would replay
        // it.
        const QueuedAction action = savedStop(user7.storageOwnerID());
        TrackerAppModelProbe::queue(*model).enqueue(action);
        // Must be unchanged at the end: following an unchanged session invalidates nothing.
        const qint64 generation = Probe::sessionGeneration(*model);
        watch();

        settle();
        // The start's own refresh is the only one: the follow-up of the unchanged session neither
        // refreshes nor replays the saved stop.
        finishStartRefresh(injected);
        // Ensures the manager's first delivered state has been handled before anything is checked.
        deliverQueued();

        EXPECT_EQ(model->state().authState, AuthState::signedIn(user7));
        EXPECT_EQ(Probe::sessionGeneration(*model), generation);
        EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 3);
        expectUserDataKept();
        expectMarkersKept();
        EXPECT_EQ(model->state().queueState.pending, std::vector<QueuedAction> { action });
        EXPECT_EQ(seen.refreshes, 1);
        // Injected: only the start-up snapshot reaches the held transport; otherwise the model's
        // own client is used and the transport sees nothing.
        EXPECT_EQ(remote.calls().size(), injected ? 1u : 0u);
        if (!injected) {
            // The restored session's token and owner are handed to the model's client and offline
            // layer.
            EXPECT_EQ(TrackerAppModelProbe::httpClient(*model)->accessToken(), user7.accessToken);
            EXPECT_EQ(layerOwner(), user7.offlineStorageOwner(server));
        }
        // Taken out so the next iteration starts with an empty queue.
        TrackerAppModelProbe::queue(*model).remove(action.id);
        // The old observer went with the model; the record is reset for the next one.
        seen = {};
    }
}

TEST_F(TrackerAppModelSignInFollowUpTest, SignOutClearsTheUsersDataUnlessTheInterfaceWasInjected)
{
    for (const bool injected : { false, true }) {
        SCOPED_TRACE(injected ? "injected interface" : "the model's offline layer");
        model.reset();
        savedSession = user7;
        customTrackingAPI = injected ? &remote : nullptr;
        build();
        settle();
        finishStartRefresh(injected);
        // Forgotten so the snapshot count below holds only what happens after sign-out.
        remote.forgetCalls();
        // An injected interface keeps what it shows, except the placeholder of a waiting start.
        seedUserData(placeholderID());
        // Must drop to 0 after sign-out.
        Probe::setConsecutiveSyncFailures(*model, 3);
        const qint64 generation = Probe::sessionGeneration(*model);
        watch();

        // The session manager signs out on its own; the model follows.
        ASSERT_EQ(runTask(auth->signOut()), SignOutResult::localOnly);
        // Both: the offline owner becomes ready after the signed-out state is shown.
        ASSERT_TRUE(processEventsUntil(
            [&] { return model->state().authState == AuthState::signedOut() && Probe::offlineOwnerReady(*model); }));
        deliverQueued();

        EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 0);
        // A sign-out raises the session generation by exactly one.
        EXPECT_EQ(Probe::sessionGeneration(*model), generation + 1);
        expectMarkersCleared();
        EXPECT_FALSE(model->state().currentEntry);
        EXPECT_EQ(seen.refreshes, 0);
        EXPECT_EQ(remote.count("snapshot"), 0);
        // With an injected interface the shown data survives; with the model's own layer it is
        // cleared and the token and owner are removed.
        if (injected) {
            EXPECT_EQ(model->state().todayEntries.size(), 1u);
            EXPECT_EQ(model->state().assignments.size(), 1u);
            EXPECT_EQ(model->state().note, kOldNote);
            EXPECT_EQ(model->state().organizationTimeSettings, kChicago);
            EXPECT_TRUE(model->state().isOffline);
            EXPECT_FALSE(reconnectionNotice.isCancelled());
        } else {
            expectUserDataCleared();
            EXPECT_EQ(TrackerAppModelProbe::httpClient(*model)->accessToken(), std::nullopt);
            EXPECT_EQ(layerOwner(), std::nullopt);
        }
        seen = {};
    }
}

TEST_F(TrackerAppModelSignInFollowUpTest, AStateOvertakenBeforeItsDeliveryIsIgnored)
{
    // The session manager publishes "authorizing" and, in the same turn, the outcome of a sign-in
    // the user gave up.
    struct Case {
        std::string name;
        bool signedIn;
        // How far the session generation must rise: 0 when the fallback is the same session, 1
        // after a failure.
        qint64 invalidations;
    };
    const std::vector<Case> cases = {
        // A workspace switch given up falls back to the session it started from: nothing changed.
        { "authorizing, then signed in again", true, 0 },
        { "authorizing, then failed", false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        // The fallback case starts from user-7, the failure case from no session.
        savedSession = c.signedIn ? std::optional(user7) : std::nullopt;
        build();
        settle();
        if (c.signedIn)
            seedUserData();
        const qint64 generation = Probe::sessionGeneration(*model);
        watch();

        // The manager turns to Authorizing at once and cancelSignIn moves it on in the same turn,
        // before the model's queued delivery of Authorizing runs.
        StartedTask<void> signIn(auth->signIn(c.signedIn));
        ASSERT_TRUE(auth->state().is<AuthState::Authorizing>());
        auth->cancelSignIn();
        // The argument to signIn decides whether cancelling falls back to a signed-in state.
        ASSERT_EQ(auth->state().is<AuthState::SignedIn>(), c.signedIn);
        ASSERT_TRUE(processEventsUntil([&] { return signIn.done(); }));
        deliverQueued();

        // A delivery whose state has already been replaced must not be shown, even briefly.
        for (const AuthState& shown : seen.authStates)
            EXPECT_FALSE(shown.is<AuthState::Authorizing>());
        EXPECT_EQ(model->state().authState, auth->state());
        EXPECT_EQ(Probe::sessionGeneration(*model), generation + c.invalidations);
        if (c.signedIn) {
            expectUserDataKept();
            expectMarkersKept();
        }
        // Each case ends only once the offline owner is ready again.
        ASSERT_TRUE(processEventsUntil([&] { return Probe::offlineOwnerReady(*model); }));
        seen = {};
    }
}

TEST_F(TrackerAppModelSignInFollowUpTest, ANewSessionOfTheSameOwnerKeepsItsDataAndEndsWithAPass)
{
    for (const bool commandRuns : { false, true }) {
        SCOPED_TRACE(commandRuns ? "a command runs" : "nothing runs");
        model.reset();
        const UserSession renewed
            = sessionOf(QStringLiteral("user-7"), clock.now().addSeconds(qint64(7200)), "renewed-token");
        // Same storage owner, different token and expiry: the data belongs to the same person.
        ASSERT_EQ(renewed.storageOwnerID(), user7.storageOwnerID());
        savedSession = renewed;
        customTrackingAPI = &remote;
        build();
        // The model shows the owner's earlier session, handed over and ready, when the manager's
        // new one is delivered.
        Probe::setAuthState(*model, AuthState::signedIn(user7));
        Probe::setOfflineOwnerReady(*model, true);
        Probe::setConsecutiveSyncFailures(*model, 2);
        seedUserData();
        // Marks a command as running, which changes what the pass sends first.
        TrackerAppModelProbe::writer(*model).setIsActionBusy(commandRuns);
        const QueuedAction action = savedStop(user7.storageOwnerID());
        TrackerAppModelProbe::queue(*model).enqueue(action);
        // A stale action of another owner replaces the shown queue; the check below expects the
        // shown queue rebuilt with only user-7's action.
        QueuedAction stale = savedStop(QStringLiteral("someone-else"));
        stale.id = FakeUuidSource::nth(73);
        TrackerAppModelProbe::writer(*model).setQueueState(OfflineQueueState { .pending = { stale } });
        // The shown idle prompt must be gone after the new session is followed.
        TrackerAppModelProbe::writer(*model).setIdlePrompt(
            IdlePrompt(FakeUuidSource::nth(74), "u7-running", 400, clock.now()));
        const qint64 generation = Probe::sessionGeneration(*model);
        const int snapshotsBefore = remote.count("snapshot");
        bool notReadyUnderNewSession = false;
        // Records whether any change under the renewed session showed the owner not ready, proving
        // readiness dropped during the hand-over before returning.
        QObject::connect(model.get(), &TrackerAppModel::changed, [&] {
            if (model->state().authState != AuthState::signedIn(renewed))
                return;
            notReadyUnderNewSession |= !Probe::offlineOwnerReady(*model);
        });

        // A pass sends the saved stop first; beside a running command only the refresh runs.
        const QString first = commandRuns ? QStringLiteral("snapshot") : QStringLiteral("stop");
        // The first request held tells which path the pass took.
        ASSERT_TRUE(processEventsUntil([&] { return remote.held(first) == 1; }));

        EXPECT_EQ(model->state().authState, AuthState::signedIn(renewed));
        EXPECT_EQ(Probe::sessionGeneration(*model), generation + 1);
        EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 2);
        expectUserDataKept();
        expectMarkersKept();
        EXPECT_TRUE(notReadyUnderNewSession);
        EXPECT_TRUE(Probe::offlineOwnerReady(*model));
        EXPECT_FALSE(model->state().idlePrompt);
        EXPECT_EQ(model->state().queueState.pending, std::vector<QueuedAction> { action });

        if (!commandRuns) {
            // The replayed stop carries the saved action's idempotency key.
            EXPECT_EQ(remote.calls().back().idempotencyKey, action.idempotencyKey());
            // Failing the stop with 404 lets the pass go on to its refresh.
            remote.fail("stop", APIError::server(404, QStringLiteral("Gone.")));
            ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        }
        remote.answer("snapshot", offlinetest::serverState(clock.now()));
        ASSERT_TRUE(processEventsUntil([&] { return !model->state().isSyncing; }));
        deliverQueued();
        // Exactly one refresh in the whole hand-over.
        EXPECT_EQ(remote.count("snapshot"), snapshotsBefore + 1);
        TrackerAppModelProbe::queue(*model).remove(action.id);
        // The observer above refers to this iteration's values.
        model.reset();
    }
}

TEST_F(TrackerAppModelSignInFollowUpTest, ADifferentUserFindsNothingOfThePreviousOwnerWhenHandedOver)
{
    // The new user's session has expired, so the offline layer answers every fetch from the saved
    // state without the network.
    const UserSession user8 = sessionOf(QStringLiteral("user-8"), clock.now().subtractSeconds(qint64(60)), "u8-token");
    const QString user8Owner = user8.offlineStorageOwner(server);
    // The store lives under the fixture's directory; the earlier API writes user-8's baseline,
    // with a running timer-8 entry, and is destroyed at the block's end so only the saved file
    // remains.
    offlineStore = OfflineTrackingStore(directory.filePath(QStringLiteral("offline")), offlinetest::kKey);
    {
        HeldSyncTransport earlierRemote;
        OfflineTrackingAPI earlier(earlierRemote, *offlineStore, clock, uuids);
        earlier.setOwner(user8Owner, 1);
        OfflineTrackingAPITestAccess::persist(earlier,
            OfflineTrackingState::baseline(offlinetest::serverState(clock.now(), QStringLiteral("rev-8"),
                                               runningEntry("u8-running", "timer-8", clock.now())),
                {}, clock.now()));
    }
    savedSession = user8;
    build();
    // The model still shows user-7, whose work is on screen, when the manager's user-8 arrives.
    Probe::setAuthState(*model, AuthState::signedIn(user7));
    Probe::setOfflineOwnerReady(*model, true);
    Probe::setConsecutiveSyncFailures(*model, 2);
    seedUserData();
    const qint64 generation = Probe::sessionGeneration(*model);

    bool handedOver = false;
    std::vector<std::string> leaks;
    // Returns until the hand-over shows, that is, until the layer owner or the client token is
    // user-8's; from then on every change must show none of user-7's seeded values.
    QObject::connect(model.get(), &TrackerAppModel::changed, [&] {
        if (layerOwner() != user8Owner && TrackerAppModelProbe::httpClient(*model)->accessToken() != user8.accessToken)
            return;
        handedOver = true;
        // Records the name of each value of user-7 still shown.
        const auto leak = [&](bool shown, const char* what) {
            if (shown)
                leaks.push_back(what);
        };
        leak(model->state().note == kOldNote, "note");
        leak(model->state().organizationTimeSettings == kChicago, "organisation settings");
        leak(
            !model->state().assignments.empty() && model->state().assignments.front().projectID == "p7", "assignments");
        leak(model->state().selectedAssignment && model->state().selectedAssignment->projectID == "p7",
            "selected assignment");
        leak(model->state().currentEntry && model->state().currentEntry->id == "u7-running", "current entry");
        leak(!model->state().todayEntries.empty() && model->state().todayEntries.front().id == "u7-today", "today");
        leak(model->state().pendingStartActionID || model->state().pendingStopEntryID, "pending markers");
        leak(
            !model->state().savedIdlePrompts.empty() && model->state().savedIdlePrompts.front().entryID == "u7-running",
            "saved idle prompts");
        leak(Probe::consecutiveSyncFailures(*model) != 0, "failure counter");
    });
    watch();

    // Waits for one finished refresh under the new user.
    ASSERT_TRUE(processEventsUntil([&] { return seen.refreshes == 1 && !model->state().isSyncing; }));
    deliverQueued();

    EXPECT_TRUE(handedOver);
    EXPECT_EQ(leaks, std::vector<std::string> {});
    EXPECT_EQ(Probe::sessionGeneration(*model), generation + 1);
    EXPECT_EQ(model->state().authState, AuthState::signedIn(user8));
    EXPECT_EQ(TrackerAppModelProbe::httpClient(*model)->accessToken(), user8.accessToken);
    ASSERT_TRUE(model->state().currentEntry);
    // The current entry comes from user-8's saved state, not from user-7's seeded one.
    EXPECT_EQ(model->state().currentEntry->timerID, QStringLiteral("timer-8"));
    EXPECT_EQ(seen.refreshes, 1);
    // The observer above refers to this test's values.
    model.reset();
}

TEST_F(TrackerAppModelSignInFollowUpTest, ASessionManagerOfAnotherServerIsNeverFollowed)
{
    savedSession = user7;
    // The session manager is set up for another base URL than the model's server, so none of its
    // states should be followed.
    authConfiguration = OAuthConfiguration(
        ServerConfiguration(QStringLiteral("https://preview.fernbrook.example"), false, kTrackerTestDeployment),
        QStringLiteral("fernbrook.example"));
    build();
    seedUserData();
    Probe::setConsecutiveSyncFailures(*model, 2);
    watch();
    deliverQueued();

    // Sign out, then sign in as user-8 by answering the fake authorization request once it has
    // been made.
    ASSERT_EQ(runTask(auth->signOut()), SignOutResult::localOnly);
    StartedTask<void> signIn(auth->signIn(false));
    ASSERT_TRUE(processEventsUntil([&] { return authorizationClient.callCount() == 1; }));
    FakeAuthorizationClient::answer(
        authorizationClient.lastCall(), sessionOf(QStringLiteral("user-8"), user7.expiresAt, "u8-token"));
    ASSERT_TRUE(processEventsUntil([&] { return signIn.done(); }));
    ASSERT_TRUE(auth->state().is<AuthState::SignedIn>());
    deliverQueued();

    EXPECT_EQ(model->state().authState, AuthState::signedOut());
    // The model either never changed its auth state or showed only signed-out.
    EXPECT_TRUE(seen.authStates.empty() || seen.authStates == std::vector { AuthState::signedOut() });
    // Generation 0, the failure count kept and no token or owner show that no session change was
    // ever followed.
    EXPECT_EQ(Probe::sessionGeneration(*model), 0);
    EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 2);
    EXPECT_FALSE(Probe::offlineOwnerReady(*model));
    expectUserDataKept();
    expectMarkersKept();
    EXPECT_EQ(TrackerAppModelProbe::httpClient(*model)->accessToken(), std::nullopt);
    EXPECT_EQ(layerOwner(), std::nullopt);
    EXPECT_EQ(seen.refreshes, 0);
}

} // namespace
