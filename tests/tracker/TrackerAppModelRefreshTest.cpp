/*
 * Runs refresh scenarios against a held server: the fixture builds the model either straight over
 * the held server or over an offline layer that itself talks to that server, answers the start-up
 * refresh, and clears the recorded calls. Each scenario then starts refreshes, waits until a
 * "snapshot" call is held, and answers or fails it, checking what the model shows, counts and
 * queues. heldRefresh, finish and refreshAnswering are the usual steps; Probe reaches the model's
 * inner state (contexts, waiters, failure counts, rate-limit marks). TearDown requires that no
 * sync is still running whenever a model remains.
 */
#include "TrackerAppModel.h"

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "AuthManager.h"
#include "DiagnosticHistory.h"
#include "HeldSyncTransport.h"
#include "OfflineTrackingAPI.h"
#include "ProcessEvents.h"
#include "RunTask.h"
#include "StartedTask.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

using Probe = TrackerAppModelProbe;
using ::testing::_;

// The texts the model is expected to put in lastError; they are compared exactly, so a change in
// the model's wording must be made here too.
const QString kOfflineText = QStringLiteral("Offline. Pending actions will retry automatically.");
const QString kExpiredText = QStringLiteral("Your session has expired. Sign in again.");
const QString kLocalOnlyText = QStringLiteral(
    "Signed out on this computer. The server could not be reached, so its session will expire normally.");
// Set before a scenario, so a check can tell whether the model left lastError alone, replaced it
// or cleared it.
const QString kEarlierError = QStringLiteral("An earlier message.");

// The server's state with one assignment named after `project`, so that a test can tell which
// answer the model shows.
TrackerSnapshot stateNaming(const char* project, Instant now, std::optional<TimeEntry> running = std::nullopt)
{
    TrackerSnapshot snapshot = offlinetest::serverState(now, QStringLiteral("rev-1"), std::move(running));
    // Replaces the base state's assignments with exactly one, for `project` and task "t1", so
    // projectsOf reads back e.g. {"fresh"} for the answer that was shown.
    snapshot.assignments = { offlinetest::assignment(project, "t1") };
    return snapshot;
}

// Keeps the assignments' order; comparing against a one-element vector checks both the count and
// which answer is shown, and an empty list gives an empty vector.
std::vector<QString> projectsOf(const std::vector<Assignment>& assignments)
{
    std::vector<QString> projects;
    for (const Assignment& assignment : assignments)
        projects.push_back(assignment.projectID);
    return projects;
}

// A session of a different user with the same shape as the saved one; the caller picks its expiry.
UserSession otherUser(Instant expiresAt)
{
    return UserSession { QStringLiteral("user-8"), QStringLiteral("user-8@fernbrook.example"), QStringLiteral("Grace"),
        QStringLiteral("other-token"), expiresAt, std::nullopt, QStringLiteral("ws-8"), QStringLiteral("Eight") };
}

// Holds the held server, an offline layer built over that same server with its store under the
// test directory, and a flag recording whether the model was ever seen syncing.
class TrackerAppModelRefreshTest : public TrackerAppModelTestBed {
protected:
    void SetUp() override
    {
        TrackerAppModelTestBed::SetUp();
        // The restored session lasts an hour on the fake clock, so the model starts signed in with
        // it.
        savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
        // Builds without desktop notices; the history scenario turns it back on before building.
        observesSystemEvents = false;
    }

    void TearDown() override
    {
        // Checked only while a model remains, since some scenarios reset it.
        if (model) {
            EXPECT_FALSE(model->state().isSyncing);
        }
        TrackerAppModelTestBed::TearDown();
    }

    // The plain interface: the held server is the injected tracking interface.
    void buildPlain()
    {
        // The model talks to the held server directly, with no offline layer between them.
        customTrackingAPI = &remote;
        build();
        settle();
        answerInitialRefresh();
        // Connected only after the start-up refresh is answered, so everSyncing reflects syncing
        // that the scenario caused.
        watchSyncing();
    }

    // The offline layer over the held server.
    void buildOffline()
    {
        // The layer serves both as the tracking interface and as the model's offline layer, so the
        // model sees its status and its owner hand-over.
        customTrackingAPI = &layer;
        customOfflineLayer = &layer;
        build();
        settle();
        answerInitialRefresh();
        watchSyncing();
    }

    // The model refreshes once after it starts with a restored session: the server's state then
    // holds nothing, and a scenario counts the server's calls from there.
    void answerInitialRefresh()
    {
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        TrackerSnapshot empty = offlinetest::serverState(clock.now());
        // With no assignments here, projectsOf stays empty until a scenario's answer is shown.
        empty.assignments.clear();
        remote.answer("snapshot", empty);
        ASSERT_TRUE(processEventsUntil([&] { return !model->state().isSyncing; }));
        // Recorded calls start from zero for the scenario, so counts like remote.count("snapshot")
        // mean fetches of the scenario only.
        remote.forgetCalls();
    }

    void watchSyncing()
    {
        // Ors the sync flag in at every change, so a sync that begins and ends between two checks
        // is still seen.
        QObject::connect(model.get(), &TrackerAppModel::changed, [this] { everSyncing |= model->state().isSyncing; });
    }

    // Starts a refresh of the present context and waits until it asks the server.
    StartedTask<void> heldRefresh()
    {
        // Compares against the calls made so far rather than held ones, so it works after earlier
        // fetches were answered.
        const int before = remote.count("snapshot");
        StartedTask<void> refresh(model->refresh());
        EXPECT_TRUE(processEventsUntil([&] { return remote.count("snapshot") == before + 1; }));
        // The fetch is still held, so the model must be showing a sync.
        EXPECT_TRUE(model->state().isSyncing);
        return refresh;
    }

    void finish(StartedTask<void>& task)
    {
        ASSERT_TRUE(processEventsUntil([&] { return task.done(); }));
        task.result();
    }

    // Runs a task that waits on the model's 1 ms sleeps to its end, moving the clock on every look.
    template <class T> void finishMovingTheClock(StartedTask<T>& task)
    {
        // Looks at done() before advancing, so the clock never moves past the task's end; each 1
        // ms step lets one of the model's sleeps complete.
        ASSERT_TRUE(processEventsUntil([&] {
            if (!task.done())
                clock.advance(1ms);
            return task.done();
        }));
    }

    // A whole refresh answered with `snapshot`.
    void refreshAnswering(const TrackerSnapshot& snapshot)
    {
        StartedTask<void> refresh = heldRefresh();
        remote.answer("snapshot", snapshot);
        finish(refresh);
    }

    HeldSyncTransport remote;
    FakeUuidSource layerIds;
    // The layer's own calls (snapshot, reconcileOffline) go to the same held server, so the test
    // holds and answers them like the model's.
    OfflineTrackingAPI layer { remote,
        OfflineTrackingStore(directory.filePath(QStringLiteral("offline")), offlinetest::kKey), clock, layerIds };
    // Cleared by a scenario before a case and checked afterwards to learn whether any sync began.
    bool everSyncing = false;
};

TEST_F(TrackerAppModelRefreshTest, ASnapshotFetchedWhileACommandRanIsDroppedAndExactlyOneFollowUpRuns)
{
    buildPlain();
    // A selected assignment gives startTimer something to start.
    model->setSelectedAssignment(offlinetest::assignment("p1", "t1"));
    StartedTask<void> refresh = heldRefresh();

    // A timer start runs to its end while the snapshot is on its way.
    StartedTask<bool> start(model->startTimer());
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("start") == 1; }));
    const TimeEntry started = offlinetest::runningEntry("e1", "timer-1", clock.now());
    remote.answer("start", started);
    ASSERT_TRUE(processEventsUntil([&] { return start.done(); }));
    ASSERT_TRUE(start.result());

    // The older answer knows nothing of the timer: showing it would drop the running entry.
    remote.answer("snapshot", stateNaming("stale", clock.now()));
    finish(refresh);
    ASSERT_TRUE(model->state().currentEntry);
    EXPECT_EQ(model->state().currentEntry->id, started.id);
    // The stale answer is dropped whole: the assignments stay as the empty start-up state, not
    // "stale".
    EXPECT_TRUE(projectsOf(model->state().assignments).empty());

    // The finished command asked for a follow-up refresh, which starts by itself after the dropped
    // one.
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
    EXPECT_TRUE(model->state().isSyncing);
    // The follow-up's answer includes the started entry, so it is shown as it stands.
    remote.answer("snapshot", stateNaming("fresh", clock.now(), started));
    ASSERT_TRUE(processEventsUntil([&] { return !model->state().isSyncing; }));
    EXPECT_EQ(projectsOf(model->state().assignments), std::vector<QString> { "fresh" });
    EXPECT_EQ(model->state().currentEntry, started);

    // A short wait shows no further fetch: two in total and nothing left queued.
    processEventsFor(5ms);
    EXPECT_EQ(remote.count("snapshot"), 2);
    EXPECT_FALSE(Probe::refreshQueued(*model));
}

TEST_F(TrackerAppModelRefreshTest, CallsOfOneContextShareOneFetchAndResumeInOrderAfterTheClosingSteps)
{
    buildPlain();
    // What each caller sees as it resumes: the sync flag, whether a follow-up is queued, and the
    // number of fetches so far.
    struct Resumed {
        int caller;
        bool syncing;
        bool queued;
        int fetches;
    };
    std::vector<Resumed> resumed;
    auto caller = [&](int id) -> QCoro::Task<void> {
        co_await model->refresh();
        resumed.push_back({ id, model->state().isSyncing, Probe::refreshQueued(*model), remote.count("snapshot") });
    };

    // The first caller starts the fetch; the next two join it instead of fetching again.
    StartedTask<void> first(caller(1));
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
    StartedTask<void> second(caller(2));
    StartedTask<void> third(caller(3));
    // The first caller runs the fetch and is not counted among the waiters, so two calls give 2.
    EXPECT_EQ(Probe::refreshWaiterCount(*model), 2u);
    EXPECT_EQ(remote.count("snapshot"), 1);
    // A command meanwhile asks for one more refresh.
    Probe::countCommand(*model);

    remote.answer("snapshot", stateNaming("p1", clock.now()));
    // Waiting for the third is enough, since callers resume in the order they called.
    ASSERT_TRUE(processEventsUntil([&] { return third.done(); }));
    first.result();
    second.result();
    third.result();
    // Every caller returns after the closing steps: nothing syncs, the follow-up is decided and
    // has not asked yet.
    ASSERT_EQ(resumed.size(), 3u);
    for (size_t i = 0; i < resumed.size(); ++i) {
        SCOPED_TRACE(i);
        // Resume order matches call order: index 0 is caller 1.
        EXPECT_EQ(resumed[i].caller, int(i) + 1);
        EXPECT_FALSE(resumed[i].syncing);
        EXPECT_FALSE(resumed[i].queued);
        EXPECT_EQ(resumed[i].fetches, 1);
    }
    // Every waiter has been released before the follow-up starts.
    EXPECT_EQ(Probe::refreshWaiterCount(*model), 0u);

    // The follow-up, and no third fetch.
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
    remote.answer("snapshot", stateNaming("p2", clock.now()));
    ASSERT_TRUE(processEventsUntil([&] { return !model->state().isSyncing; }));
    processEventsFor(5ms);
    EXPECT_EQ(remote.count("snapshot"), 2);
    EXPECT_EQ(projectsOf(model->state().assignments), std::vector<QString> { "p2" });
}

TEST_F(TrackerAppModelRefreshTest, ACallOfAnotherContextLeadsToOneMoreRefreshWithTheContextOfThatMoment)
{
    buildPlain();
    // A visible list, so a dropped answer can be seen to leave it in place.
    TrackerAppModelProbe::writer(*model).setAssignments({ offlinetest::assignment("shown", "t1") });
    StartedTask<void> running = heldRefresh();

    // Two calls of newer contexts; the first is stale again before the running refresh ends.
    Probe::invalidateAsyncResponses(*model);
    StartedTask<void> newer(Probe::refresh(*model, Probe::responseContext(*model)));
    EXPECT_TRUE(newer.done());
    EXPECT_TRUE(Probe::refreshQueued(*model));
    // The second invalidation leaves `newer`'s context stale too, yet only one follow-up results.
    Probe::invalidateAsyncResponses(*model);
    StartedTask<void> newest(Probe::refresh(*model, Probe::responseContext(*model)));
    EXPECT_TRUE(newest.done());

    // The running refresh's answer belongs to a context that is gone.
    remote.answer("snapshot", stateNaming("old", clock.now()));
    finish(running);
    // The running refresh's answer belongs to a gone context and is not shown: "shown" remains.
    EXPECT_EQ(projectsOf(model->state().assignments), std::vector<QString> { "shown" });

    // One follow-up, under the present context: its answer is shown.
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
    // The follow-up takes the context current when it starts, not the context of either call.
    EXPECT_EQ(Probe::activeRefreshContext(*model), Probe::responseContext(*model));
    remote.answer("snapshot", stateNaming("new", clock.now()));
    ASSERT_TRUE(processEventsUntil([&] { return !model->state().isSyncing; }));
    processEventsFor(5ms);
    EXPECT_EQ(remote.count("snapshot"), 2);
    EXPECT_EQ(projectsOf(model->state().assignments), std::vector<QString> { "new" });
}

TEST_F(TrackerAppModelRefreshTest, ARefreshThatMayNotRunReturnsAtOnceAndTouchesNothing)
{
    // The offline layer's path, where the owner's hand-over also gates remote access.
    buildOffline();
    // Fixed once, so each rate-limit mark below is relative to the same moment.
    const Instant now = clock.now();
    // Each arranges the situation and answers the context to refresh with.
    const struct {
        const char* situation;
        std::function<ResponseContext()> arrange;
        bool runs;
    } cases[] = {
        { "stale context",
            [&] {
                // Returns the context from before the invalidation, so the refresh is called with
                // a stale one.
                const ResponseContext before = Probe::responseContext(*model);
                Probe::invalidateAsyncResponses(*model);
                return before;
            },
            false },
        { "owner not handed over",
            [&] {
                Probe::setOfflineOwnerReady(*model, false);
                return Probe::responseContext(*model);
            },
            false },
        { "inside the rate-limit window",
            [&] {
                Probe::setRetryNotBefore(*model, now.addSeconds(qint64(5)));
                return Probe::responseContext(*model);
            },
            false },
        { "the window ends now",
            [&] {
                // A mark equal to now no longer blocks: the window counts as ended at its mark.
                Probe::setRetryNotBefore(*model, now);
                return Probe::responseContext(*model);
            },
            true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        // Every gate and the earlier message are reset per case, so each case sees only its own
        // arrangement.
        Probe::setRetryNotBefore(*model, std::nullopt);
        Probe::setOfflineOwnerReady(*model, true);
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        everSyncing = false;
        const int fetches = remote.count("snapshot");
        const ResponseContext context = row.arrange();

        StartedTask<void> refresh(Probe::refresh(*model, context));
        // A refresh that runs and succeeds syncs, clears the earlier message and removes the mark.
        if (row.runs) {
            ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
            remote.answer("snapshot", stateNaming("p1", now));
            finish(refresh);
            EXPECT_TRUE(everSyncing);
            EXPECT_FALSE(model->state().lastError);
            EXPECT_FALSE(Probe::retryNotBefore(*model));
            continue;
        }
        // A blocked refresh ends without awaiting anything; after a short wait there is still no
        // fetch, no sync, no follow-up and the same message.
        EXPECT_TRUE(refresh.done());
        processEventsFor(2ms);
        EXPECT_EQ(remote.count("snapshot"), fetches);
        EXPECT_FALSE(everSyncing);
        EXPECT_FALSE(Probe::refreshQueued(*model));
        EXPECT_EQ(model->state().lastError, kEarlierError);
    }
}

TEST_F(TrackerAppModelRefreshTest, EachFailureShowsItsTextCountsAndKeepsWhatWasShown)
{
    buildPlain();
    // An answer is shown first, so each failure can be seen to keep it.
    refreshAnswering(stateNaming("shown", clock.now()));
    const struct {
        APIError error;
        QString text;
    } cases[] = {
        { APIError::offline(), kOfflineText },
        { APIError::server(503, QStringLiteral("Maintenance")), QStringLiteral("Server error (503): Maintenance") },
        { APIError::conflict(QStringLiteral("Timer moved")), QStringLiteral("Timer moved") },
        { APIError::validation(QStringLiteral("Bad request")), QStringLiteral("Bad request") },
        { APIError::malformedResponse(), QStringLiteral("The server returned an invalid response.") },
        { APIError::rateLimited(1.5), QStringLiteral("Tallyfern is busy. Retrying shortly.") },
    };
    qint64 failures = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        // Clears any mark an earlier row left, so each row's refresh reaches the server.
        Probe::setRetryNotBefore(*model, std::nullopt);
        StartedTask<void> refresh = heldRefresh();
        remote.fail("snapshot", row.error);
        finish(refresh);
        EXPECT_EQ(model->state().lastError, row.text);
        // The count rises by one per failure whatever its kind; the shown assignments and the
        // session survive each.
        EXPECT_EQ(Probe::consecutiveSyncFailures(*model), ++failures);
        EXPECT_EQ(projectsOf(model->state().assignments), std::vector<QString> { "shown" });
        EXPECT_TRUE(model->state().authState.session());
    }

    // A success clears the message, the count and the waiting mark.
    Probe::setRetryNotBefore(*model, std::nullopt);
    refreshAnswering(stateNaming("next", clock.now()));
    EXPECT_FALSE(model->state().lastError);
    EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 0);
}

TEST_F(TrackerAppModelRefreshTest, AFailureForAContextThatIsGoneIsNeitherShownNorCounted)
{
    buildPlain();
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    StartedTask<void> refresh = heldRefresh();
    // Invalidating while the fetch is held makes its failure belong to a context that is gone.
    Probe::invalidateAsyncResponses(*model);
    remote.fail("snapshot", APIError::rateLimited());
    finish(refresh);
    EXPECT_EQ(model->state().lastError, kEarlierError);
    EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 0);
    EXPECT_FALSE(Probe::retryNotBefore(*model));
}

TEST_F(TrackerAppModelRefreshTest, AFailureThatIsNotTheServersShowsAPlainTextAndCounts)
{
    // Uses the mocked interface instead of the held server; every snapshot fails with an exception
    // that is not an APIError.
    useCustomAPI = true;
    EXPECT_CALL(customAPI, snapshot(_)).WillRepeatedly([](CancelToken) -> QCoro::Task<TrackerSnapshot> {
        throw std::runtime_error("socket detail that must not be shown");
        // The co_return makes the lambda a coroutine, so the exception is kept in the returned
        // task and reaches the model when it awaits it.
        co_return TrackerSnapshot {};
    });
    build();
    settle();

    // The refresh after start meets it.
    ASSERT_TRUE(
        processEventsUntil([&] { return Probe::consecutiveSyncFailures(*model) == 1 && !model->state().isSyncing; }));
    // The exception's own text is never shown: a generic text takes its place, with no rate-limit
    // mark.
    EXPECT_EQ(model->state().lastError, QStringLiteral("Something went wrong. Please try again."));
    EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 1);
    EXPECT_FALSE(Probe::retryNotBefore(*model));
    EXPECT_FALSE(model->state().isSyncing);
}

TEST_F(TrackerAppModelRefreshTest, ARateLimitWithoutAHintWaitsTenSecondsAndTheLaterMarkWins)
{
    buildPlain();
    const Instant now = clock.now();
    StartedTask<void> refresh = heldRefresh();
    remote.fail("snapshot", APIError::rateLimited());
    finish(refresh);
    // Without a hint from the server the mark lies 10 s after the failure.
    EXPECT_EQ(Probe::retryNotBefore(*model), now.addSeconds(qint64(10)));

    // A shorter hint arriving at once keeps the later mark; a longer one moves it.
    Probe::recordSyncFailure(*model, APIError::rateLimited(2.0));
    EXPECT_EQ(Probe::retryNotBefore(*model), now.addSeconds(qint64(10)));
    Probe::recordSyncFailure(*model, APIError::rateLimited(30.0));
    EXPECT_EQ(Probe::retryNotBefore(*model), now.addSeconds(qint64(30)));
    EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 3);
    // Other failures leave the mark alone.
    Probe::recordSyncFailure(*model, APIError::offline());
    // nullopt stands for a failure that is not an APIError.
    Probe::recordSyncFailure(*model, std::nullopt);
    EXPECT_EQ(Probe::retryNotBefore(*model), now.addSeconds(qint64(30)));

    // Inside the window nothing is asked; once it has passed a success clears it.
    runTask(model->refresh());
    EXPECT_EQ(remote.count("snapshot"), 1);
    // Moving exactly 30 s puts now on the mark, which no longer blocks.
    clock.advance(30s);
    refreshAnswering(stateNaming("p1", clock.now()));
    EXPECT_FALSE(Probe::retryNotBefore(*model));
    EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 0);
}

TEST_F(TrackerAppModelRefreshTest, AnUnauthorizedAnswerSignsOutAndShowsTheExpiryOnlyWhenNoSessionRemains)
{
    for (const bool signInMeanwhile : { false, true }) {
        SCOPED_TRACE(signInMeanwhile);
        // Each pass starts from a freshly built model.
        model.reset();
        buildPlain();
        StartedTask<void> refresh = heldRefresh();
        remote.fail("snapshot", APIError::unauthorized());
        ASSERT_TRUE(processEventsUntil([&] { return auth->state().is<AuthState::SignedOut>(); }));
        // The sign-out also removes the saved token.
        EXPECT_EQ(tokenStore.saved, std::nullopt);
        if (signInMeanwhile) {
            // Another user signs in while the sign-out waits for the model to follow it.
            StartedTask<void> signIn(model->signIn());
            ASSERT_TRUE(processEventsUntil([&] { return authorizationClient.callCount() > 0; }));
            // Answers with another user's session, with the saved session's expiry.
            FakeAuthorizationClient::answer(authorizationClient.lastCall(), otherUser(savedSession->expiresAt));
            // Both states show the new session before the sign-out's wait may look again.
            ASSERT_TRUE(processEventsUntil([&] { return model->state().authState.session().has_value(); }));
            // The sign-in and the sign-out's wait both run on the model's 1 ms sleeps, so the
            // clock must move for them to end.
            finishMovingTheClock(signIn);
            signIn.result();
        }
        finishMovingTheClock(refresh);
        refresh.result();
        // With no session left the expiry text shows; when another user signed in meanwhile, that
        // session stays and the text says only this computer was signed out.
        EXPECT_EQ(model->state().authState.session().has_value(), signInMeanwhile);
        EXPECT_EQ(
            model->state().lastError, signInMeanwhile ? std::optional(kLocalOnlyText) : std::optional(kExpiredText));
        // The new session's own refresh, asked for while this one ran.
        if (signInMeanwhile) {
            // The new session asked for its own refresh, which must be answered before the pass
            // ends.
            ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
            remote.answer("snapshot", stateNaming("p1", clock.now()));
            ASSERT_TRUE(processEventsUntil([&] { return !model->state().isSyncing; }));
        }

        EXPECT_FALSE(model->state().isSyncing);
    }
}

TEST_F(TrackerAppModelRefreshTest, TheHistoryRecordsFailuresAndOneRecoveryAfterThem)
{
    // Only a model with its own tracking interface that observes the desktop keeps a history.
    observesSystemEvents = true;
    // Built without a custom interface, so the model uses its own and keeps a history.
    build();
    settle();
    ASSERT_TRUE(TrackerAppModelProbe::diagnosticHistory(*model));
    // Each sync event must carry the key of the signed-in session's storage owner.
    const std::optional<QString> owner
        = DiagnosticHistory::ownerKey(model->state().authState.session()->storageOwnerID());
    auto syncEvents = [&] {
        std::vector<DiagnosticEvent> events = TrackerAppModelProbe::diagnosticHistory(*model)->events();
        std::erase_if(events, [](const DiagnosticEvent& event) {
            return event.kind != DiagnosticKind::syncFailure && event.kind != DiagnosticKind::syncRecovered;
        });
        return events;
    };

    // The refresh after start fails (the way out is closed) and is recorded; a success after it
    // records the recovery.
    ASSERT_TRUE(
        processEventsUntil([&] { return Probe::consecutiveSyncFailures(*model) == 1 && !model->state().isSyncing; }));
    // The start-up failure and this success give two events: one failure and one recovery.
    Probe::recordSyncSuccess(*model);
    const std::size_t before = syncEvents().size();
    ASSERT_EQ(before, 2u);

    // A success without failures before it records nothing.
    Probe::recordSyncSuccess(*model);
    EXPECT_EQ(syncEvents().size(), before);

    // Three failures in a row become one event with occurrences 3, not three events.
    for (int i = 0; i < 3; ++i)
        Probe::recordSyncFailure(*model, APIError::offline());
    // A mark set here lets the check below see that a success also clears it.
    Probe::setRetryNotBefore(*model, clock.now().addSeconds(qint64(60)));
    EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 3);
    Probe::recordSyncSuccess(*model);
    // The second success follows no failure and records nothing.
    Probe::recordSyncSuccess(*model);

    std::vector<DiagnosticEvent> events = syncEvents();
    // Drops the two start-up events, leaving only those of this sequence.
    events.erase(events.begin(), events.begin() + std::ptrdiff_t(before));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, DiagnosticKind::syncFailure);
    EXPECT_EQ(events[0].occurrences, 3);
    EXPECT_EQ(events[0].owner, owner);
    EXPECT_EQ(events[1].kind, DiagnosticKind::syncRecovered);
    EXPECT_EQ(events[1].owner, owner);
    EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 0);
    EXPECT_FALSE(Probe::retryNotBefore(*model));
}

TEST_F(TrackerAppModelRefreshTest, OnTheOfflineLayerTheStatusIsCopiedAndAnOfflineAnswerStillSucceeds)
{
    buildOffline();
    refreshAnswering(stateNaming("p1", clock.now()));
    EXPECT_FALSE(model->state().isOffline);
    EXPECT_EQ(projectsOf(model->state().assignments), std::vector<QString> { "p1" });

    // Out of reach: the layer answers from its saved state.
    layer.networkChanged(false);
    // A start queued while out of reach stays pending in the layer's store.
    runTask(layer.start(StartTimerRequest({ .projectID = "p1", .taskID = QString("t1") }), QStringLiteral("K")));
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    // An earlier message and a failure count, which an answer from the saved state should clear.
    Probe::recordSyncFailure(*model, APIError::offline());
    StartedTask<void> refresh(model->refresh());
    // The upload of the saved start finds the server out of reach.
    ASSERT_TRUE(processEventsUntil([&] { return refresh.done() || remote.held("reconcileOffline") == 1; }));
    if (!refresh.done())
        remote.fail("reconcileOffline", APIError::offline());
    finish(refresh);

    const OfflineTrackingStatus status = layer.status();
    ASSERT_TRUE(status.offline);
    EXPECT_TRUE(model->state().isOffline);
    EXPECT_EQ(model->state().offlinePendingCount, 1);
    EXPECT_EQ(model->state().offlineEvents, status.events);
    EXPECT_EQ(model->state().offlineSyncMessage, status.syncMessage);
    EXPECT_EQ(model->state().offlineNeedsSignIn, status.needsSignIn);
    ASSERT_TRUE(model->state().currentEntry);
    EXPECT_TRUE(model->state().currentEntry->isRunning());
    // An answer from the saved state counts as a success: message and failure count are cleared.
    EXPECT_FALSE(model->state().lastError);
    EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 0);
}

TEST_F(TrackerAppModelRefreshTest, TheUsersRefreshEndsTheLayersWaitAfterAFailureUnlessTheServerAskedForIt)
{
    buildOffline();
    // Out of reach: the layer waits before it asks the server again.
    StartedTask<void> failed = heldRefresh();
    remote.fail("snapshot", APIError::offline());
    finish(failed);
    // After the offline failure the layer waits before it asks the server again.
    ASSERT_TRUE(layer.isWaitingAfterFailure());
    ASSERT_TRUE(model->state().isOffline);

    // The user's refresh asks now, and the state it brings is shown.
    refreshAnswering(stateNaming("p1", clock.now()));
    EXPECT_FALSE(model->state().isOffline);
    EXPECT_EQ(projectsOf(model->state().assignments), std::vector<QString> { "p1" });

    // A wait the server asked for holds: the refresh answers from the saved state.
    StartedTask<void> limited = heldRefresh();
    remote.fail("snapshot", APIError::rateLimited());
    finish(limited);
    // A rate limit also puts the layer into waiting, and this wait holds.
    ASSERT_TRUE(layer.isWaitingAfterFailure());
    const int asked = remote.count("snapshot");
    StartedTask<void> refresh(model->refresh());
    finish(refresh);
    // The refresh is answered from the saved state with no new fetch.
    EXPECT_EQ(remote.count("snapshot"), asked);
}

TEST_F(TrackerAppModelRefreshTest, ASavedIdlePromptThatAppliesIsShownButNeverReplacesAShownOne)
{
    // The running entry began 30 minutes before now.
    const Instant started = clock.now().subtractSeconds(qint64(1800));
    const TimeEntry running = offlinetest::runningEntry("e1", "timer-1", started);
    // A prompt for entry "e0", which does not apply to the running "e1".
    const IdlePrompt elsewhere(FakeUuidSource::nth(70), QStringLiteral("e0"), 120, clock.now());
    IdlePrompt saved(FakeUuidSource::nth(71), QStringLiteral("e1"), 300, clock.now());
    IdlePrompt shown(FakeUuidSource::nth(72), QStringLiteral("e1"), 60, clock.now());

    for (const bool alreadyShown : { false, true }) {
        SCOPED_TRACE(alreadyShown);
        model.reset();
        buildOffline();
        refreshAnswering(stateNaming("p1", clock.now(), running));
        ASSERT_TRUE(model->state().currentEntry);
        ASSERT_EQ(model->state().currentEntry->id, QStringLiteral("e1"));
        // Both prompts are remembered in the layer; the refresh copies them into savedIdlePrompts.
        layer.rememberIdle(elsewhere);
        layer.rememberIdle(saved);
        ASSERT_FALSE(elsewhere.applies(model->state().currentEntry));
        ASSERT_TRUE(saved.applies(model->state().currentEntry));
        if (alreadyShown)
            TrackerAppModelProbe::writer(*model).setIdlePrompt(shown);

        refreshAnswering(stateNaming("p1", clock.now(), running));
        EXPECT_EQ(model->state().savedIdlePrompts.size(), 2u);
        // The applying saved prompt is shown only when no prompt is shown already; a shown prompt
        // is kept.
        EXPECT_EQ(model->state().idlePrompt, alreadyShown ? shown : saved);
    }
}

TEST_F(TrackerAppModelRefreshTest, ARefreshOutlivedByTheModelEndsQuietly)
{
    buildPlain();
    StartedTask<void> refresh = heldRefresh();
    // The model is destroyed while its fetch is held; the answer then arrives with no model, and
    // the task must still finish. TearDown skips its check since no model remains.
    model.reset();
    remote.answer("snapshot", stateNaming("p1", clock.now()));
    finish(refresh);
}

} // namespace
