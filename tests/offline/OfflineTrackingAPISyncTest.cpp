/*
 * Tests how the offline layer synchronises. It uploads the open batch before a state fetch, moves
 * events recorded meanwhile into a second batch, and backs off after failures. It also turns
 * refusals into a review and takes the server's state as the new baseline. A held transport keeps
 * each request pending until the test answers or fails it, so the order of requests and the sealed
 * state between them can be checked. A fake clock drives the back-off and clock-change cases, and
 * Access reads the layer's inner state such as its wait, failure count and busy flag.
 */
#include "OfflineTrackingAPITestSupport.h"

#include <QDir>

using namespace tallyfern;
using namespace tallyfern::offlinetest;
using namespace std::chrono_literals;

namespace {

const StartTimerRequest kStartP1({ .projectID = "p1", .taskID = QString("t1"), .note = "draft" });

class OfflineTrackingAPISync : public OfflineLayerTest {
protected:
    // Signs in with a baseline and records a start offline: one open batch of one event.
    void recordOneStart()
    {
        signInWithBaseline(serverState(kStart));
        runTask(m_api.start(kStartP1, "K1"));
        ASSERT_EQ(state().batch->events.size(), 1u);
    }

    // How long the layer now waits before its next network attempt, in seconds.
    double waitingSeconds() const { return Access::retryNotBefore(m_api)->secondsSince(m_clock.now()); }

    // A snapshot whose fetch fails with `error`; answers what the snapshot answered or threw.
    void failFetch(const APIError& error)
    {
        StartedTask<TrackerSnapshot> refresh(m_api.snapshot());
        m_remote.fail("snapshot", error);
        ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
        // Some failures are absorbed and answered from the cache while others are thrown. Callers
        // of failFetch check the layer's state afterwards, so the error is swallowed here.
        try {
            refresh.result();
        } catch (const APIError&) { }
    }
};

} // namespace

TEST_F(OfflineTrackingAPISync, TheBatchIsUploadedUnderItsIdBeforeTheFetchAndTheServersStateBecomesTheBaseline)
{
    recordOneStart();
    const OfflineBatch batch = *state().batch;
    m_clock.advance(30s);

    // The snapshot first sends the batch and holds its state fetch until the receipt comes back.
    StartedTask<TrackerSnapshot> refresh(m_api.snapshot());
    ASSERT_EQ(m_remote.held("reconcileOffline"), 1);
    EXPECT_EQ(m_remote.calls().back().batch, batch);
    // The batch id doubles as its idempotency key.
    EXPECT_EQ(m_remote.calls().back().idempotencyKey, batch.id);
    // Sealed as sent before it leaves, so that a restart sends the same batch again.
    EXPECT_TRUE(sealed()->sent);

    // Meanwhile: other snapshots answer from the cache, edits are refused.
    const TrackerSnapshot cached = runTask(m_api.snapshot());
    EXPECT_EQ(cached.current->projectID, "p1");
    // Only the sign-in fetch and the upload have been sent, so the cached snapshot sent nothing.
    EXPECT_EQ(m_remote.calls().size(), 2u);
    // While the layer is busy, edits that need the server are refused.
    EXPECT_EQ(apiErrorOf([&] { m_api.requireOnline(); }), APIError::validation(OfflineTrackingAPI::requireOnlineText));

    m_remote.answer("reconcileOffline", OfflineReceipt { .revision = "rev-2" });
    ASSERT_TRUE(processEventsUntil([&] { return m_remote.held("snapshot") == 1; }));
    // The receipt clears the batch and seals its revision before the fetch answers.
    EXPECT_FALSE(sealed()->batch);
    EXPECT_EQ(sealed()->snapshot.offlineRevision, "rev-2");

    const Instant serverNow = m_clock.now().addSeconds(qint64(45));
    m_remote.answer("snapshot", serverState(serverNow, QStringLiteral("rev-2")));
    ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
    const TrackerSnapshot answer = refresh.result();
    EXPECT_FALSE(answer.current);
    EXPECT_FALSE(Access::busy(m_api));
    EXPECT_NO_THROW(m_api.requireOnline());
    // The server clock ran 45 s ahead of the device. That is stored as the offset, together with
    // the device date it was measured at.
    EXPECT_EQ(sealed()->serverOffset, 45);
    EXPECT_EQ(sealed()->lastDeviceDate, m_clock.now());
    // The new anchor: stamps are the server's clock.
    EXPECT_EQ(Access::captureDate(m_api).at, serverNow);
}

TEST_F(OfflineTrackingAPISync, EventsRecordedDuringTheUploadFollowAndGoInASecondPassUnderANewBatch)
{
    recordOneStart();
    const QString firstID = state().batch->id;
    StartedTask<TrackerSnapshot> refresh(m_api.snapshot());
    ASSERT_EQ(m_remote.held("reconcileOffline"), 1);

    const TimeEntry running = *state().snapshot.current;
    runTask(m_api.stop(running.id, "K2"));
    // A stop recorded during the upload goes to following, not into the batch in flight, yet both
    // count as pending.
    EXPECT_EQ(kindsOf(state().following), std::vector<QString> { "stop" });
    EXPECT_EQ(state().batch->events.size(), 1u);
    EXPECT_EQ(m_api.status().pending, 2);

    m_remote.answer("reconcileOffline", OfflineReceipt { .revision = "rev-2" });
    ASSERT_TRUE(processEventsUntil([&] { return m_remote.held("reconcileOffline") == 1; }));
    // The second pass starts by itself after the first receipt, under a fresh batch.
    const OfflineBatch second = *m_remote.calls().back().batch;
    EXPECT_NE(second.id, firstID);
    EXPECT_EQ(second.id, second.id.toUpper());
    // The id is uppercase canonical UUID text, 36 characters long.
    EXPECT_EQ(second.id.size(), 36);
    // The new batch is based on the revision from the first receipt.
    EXPECT_EQ(second.revision, "rev-2");
    EXPECT_EQ(kindsOf(second.events), std::vector<QString> { "stop" });
    EXPECT_TRUE(sealed()->sent);
    EXPECT_TRUE(sealed()->following.empty());

    m_remote.answer("reconcileOffline", OfflineReceipt { .revision = "rev-3" });
    ASSERT_TRUE(processEventsUntil([&] { return m_remote.held("snapshot") == 1; }));
    m_remote.answer("snapshot", serverState(m_clock.now(), QStringLiteral("rev-3")));
    ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
    refresh.result();
    EXPECT_EQ(m_api.status().pending, 0);
}

TEST_F(OfflineTrackingAPISync, TheLayerStaysBusyUntilTheLastOfTwoFirstSnapshotsEnds)
{
    // A first sign-in on this computer: no stored state to answer from, so both go to the server.
    m_api.setOwner(kOwnerA, 1);
    // With no stored state there is nothing to answer from, so both snapshots fetch.
    StartedTask<TrackerSnapshot> first(m_api.snapshot());
    StartedTask<TrackerSnapshot> second(m_api.snapshot());
    ASSERT_EQ(m_remote.held("snapshot"), 2);
    m_remote.answer("snapshot", serverState(kStart));
    ASSERT_TRUE(processEventsUntil([&] { return first.done(); }));
    first.result();
    // The first answer created a state, so a start can now be recorded.
    runTask(m_api.start(kStartP1, "K1"));

    // The second phase still runs: a snapshot now answers from the stored state and sends nothing,
    // and edits wait.
    EXPECT_TRUE(Access::busy(m_api));
    runTask(m_api.snapshot());
    EXPECT_EQ(m_remote.count("reconcileOffline"), 0);
    EXPECT_EQ(apiErrorOf([&] { m_api.requireOnline(); }), APIError::validation(OfflineTrackingAPI::requireOnlineText));

    m_remote.answer("snapshot", serverState(kStart));
    ASSERT_TRUE(processEventsUntil([&] { return second.done(); }));
    // Pending time is kept over the server's state, and the next snapshot uploads it.
    EXPECT_EQ(second.result().current->projectID, "p1");
    EXPECT_FALSE(Access::busy(m_api));
    StartedTask<TrackerSnapshot> next(m_api.snapshot());
    // Now that the layer is no longer busy, the next snapshot uploads the start first.
    EXPECT_EQ(m_remote.held("reconcileOffline"), 1);
    m_remote.answer("reconcileOffline", OfflineReceipt { .revision = "rev-2" });
    ASSERT_TRUE(processEventsUntil([&] { return m_remote.held("snapshot") == 1; }));
    m_remote.answer("snapshot", serverState(m_clock.now(), QStringLiteral("rev-2")));
    ASSERT_TRUE(processEventsUntil([&] { return next.done(); }));
    next.result();
    EXPECT_EQ(m_api.status().pending, 0);
}

TEST_F(OfflineTrackingAPISync, AReceiptForABatchAlreadyConfirmedLeavesTheEventsRecordedSinceAlone)
{
    // The same batch with the server twice, a stop recorded meanwhile: the first receipt turns the
    // stop into a batch of its own, and the second must not drop it.
    recordOneStart();
    // Two uploads of the same batch are in flight at once.
    StartedTask<void> firstUpload(Access::synchronize(m_api));
    StartedTask<void> secondUpload(Access::synchronize(m_api));
    ASSERT_EQ(m_remote.held("reconcileOffline"), 2);
    const QString startBatch = state().batch->id;
    runTask(m_api.stop(state().snapshot.current->id, "K2"));
    const QString stopEvent = state().following.at(0).id;

    m_remote.answer("reconcileOffline", OfflineReceipt { .revision = "rev-2" });
    // The first receipt turns the stop into a batch of its own and sends it as the third upload.
    ASSERT_TRUE(processEventsUntil([&] { return m_remote.count("reconcileOffline") == 3; }));
    EXPECT_NE(state().batch->id, startBatch);
    // This second receipt for the start's batch is stale and must leave the stop's batch alone.
    m_remote.answer("reconcileOffline", OfflineReceipt { .revision = "rev-2" });
    ASSERT_TRUE(processEventsUntil([&] { return secondUpload.done(); }));
    secondUpload.result();
    // The stop's own upload fails: it waits, sealed, to be sent again under its batch's id.
    m_remote.fail("reconcileOffline", APIError::offline());
    // firstUpload ran the second pass, so it is the one that reports the offline failure.
    ASSERT_TRUE(processEventsUntil([&] { return firstUpload.done(); }));
    EXPECT_EQ(apiErrorOf([&] { firstUpload.result(); }), APIError::offline());
    const std::vector<OfflineEvent> pending = sealed()->pendingEvents();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, stopEvent);
    EXPECT_TRUE(sealed()->sent);
}

TEST_F(OfflineTrackingAPISync, AnOwnerSwitchDuringTheUploadEndsItUnauthorisedBeforeTheNewOwnersStateIsTouched)
{
    recordOneStart();
    StartedTask<TrackerSnapshot> refresh(m_api.snapshot());
    ASSERT_EQ(m_remote.held("reconcileOffline"), 1);

    // The owner switches while the upload is held, so the receipt arrives for the old owner.
    m_api.setOwner(kOwnerB, 2);
    m_remote.answer("reconcileOffline", OfflineReceipt { .revision = "rev-2" });
    ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
    EXPECT_EQ(apiErrorOf([&] { refresh.result(); }), APIError::unauthorized());
    EXPECT_FALSE(Access::busy(m_api));
    // No state is loaded for owner B, and nothing was sealed for B.
    EXPECT_FALSE(Access::state(m_api));
    EXPECT_FALSE(sealed(kOwnerB));
    // Owner A's batch stays sent, to be sent again under the same id.
    EXPECT_TRUE(sealed(kOwnerA)->sent);
    EXPECT_EQ(sealed(kOwnerA)->batch->events.size(), 1u);
    // There is no follow-up fetch: only the sign-in fetch reached the transport.
    EXPECT_EQ(m_remote.count("snapshot"), 1);
}

TEST_F(OfflineTrackingAPISync, TransientFailuresWaitLongerEachTimeAndASuccessStartsAgain)
{
    signInWithBaseline(serverState(kStart));
    struct Step {
        APIError failure;
        double wait;
    };
    // Each consecutive failure doubles the wait from 10 s up to a cap of 300 s, so the fifth waits
    // 160 s and the sixth, which would be 320 s, is cut to 300 s. A 30 s retry-after on the ninth
    // failure is below the computed 300 s, so 300 s holds. The 1000 s retry-after is above it and
    // wins.
    const std::vector<Step> steps {
        { APIError::server(503, "down"), 10 },
        { APIError::server(500, "down"), 20 },
        { APIError::server(502, "down"), 40 },
        { APIError::server(500, "down"), 80 },
        { APIError::server(500, "down"), 160 },
        { APIError::server(500, "down"), 300 },
        { APIError::server(500, "down"), 300 },
        // Offline waits 5 s whatever the count, and counts.
        { APIError::offline(), 5 },
        // A retry-after is a floor under the computed time.
        { APIError::rateLimited(30.0), 300 },
        { APIError::rateLimited(1000.0), 1000 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.failure.what());
        // The previous wait is passed first. Otherwise the snapshot would answer from the cache
        // and never reach the transport.
        if (Access::retryNotBefore(m_api))
            m_clock.advance(std::chrono::seconds(qint64(waitingSeconds())));
        failFetch(step.failure);
        EXPECT_DOUBLE_EQ(waitingSeconds(), step.wait);
        // Only an offline failure marks the layer offline, and only the other failures show the
        // retry message.
        EXPECT_EQ(m_api.status().offline, step.failure.kind() == APIError::Kind::offline);
        EXPECT_EQ(m_api.status().syncMessage,
            step.failure.kind() == APIError::Kind::offline ? std::nullopt
                                                           : std::optional(OfflineTrackingAPI::syncRetryText));
    }

    // A success resets the count: the next 5xx waits 10 s again.
    m_clock.advance(1000s);
    StartedTask<TrackerSnapshot> refresh(m_api.snapshot());
    m_remote.answer("snapshot", serverState(m_clock.now()));
    ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
    refresh.result();
    EXPECT_FALSE(m_api.status().syncMessage);
    EXPECT_EQ(Access::failureCount(m_api), 0);
    failFetch(APIError::server(500, "down"));
    EXPECT_DOUBLE_EQ(waitingSeconds(), 10);
}

TEST_F(OfflineTrackingAPISync, ARateLimitOutlastsTheNetworksReturnAndAnOtherWaitDoesNot)
{
    signInWithBaseline(serverState(kStart));
    failFetch(APIError::server(500, "down"));
    m_clock.advance(10s);
    // This second failure computes 20 s, which the 120 s retry-after raises.
    failFetch(APIError::rateLimited(120.0));
    // The sign-in fetch plus two failed fetches.
    EXPECT_EQ(m_remote.count("snapshot"), 3);
    m_api.requestRetry();
    m_api.networkChanged(true);
    // Neither an explicit retry nor the network's return shortens a rate-limited wait.
    EXPECT_DOUBLE_EQ(waitingSeconds(), 120);
    // The wait answers from the cache without a request until it is over.
    m_clock.advance(119s);
    EXPECT_TRUE(runTask(m_api.snapshot()).offlineRevision);
    EXPECT_EQ(m_remote.count("snapshot"), 3);
    m_clock.advance(1s);
    failFetch(APIError::server(500, "down"));
    // The wait is over, so the fetch goes out and fails again.
    EXPECT_EQ(m_remote.count("snapshot"), 4);
    m_api.networkChanged(true);
    // This wait comes from a 5xx (40 s, the third failure in a row), so the network's return
    // clears it.
    EXPECT_FALSE(Access::retryNotBefore(m_api));
}

TEST_F(OfflineTrackingAPISync, AWallClockSetBackDuringAWaitShortensItToTheWaitingTime)
{
    signInWithBaseline(serverState(kStart));
    failFetch(APIError::server(500, "down"));
    m_clock.advance(4s);
    // Four seconds into a ten-second wait, the wall clock jumps back an hour.
    m_clock.setNow(m_clock.now().subtractSeconds(3600));

    // Not an hour and six seconds: at most the ten seconds that were chosen.
    runTask(m_api.snapshot());
    EXPECT_EQ(m_remote.count("snapshot"), 2);
    m_clock.advance(9s);
    runTask(m_api.snapshot());
    // Nine seconds after the set-back the wait still holds. It runs the full ten seconds from the
    // snapshot that saw the jump, so one more second lets the fetch out.
    EXPECT_EQ(m_remote.count("snapshot"), 2);
    m_clock.advance(1s);
    failFetch(APIError::server(500, "down"));
    EXPECT_EQ(m_remote.count("snapshot"), 3);
}

TEST_F(OfflineTrackingAPISync, RefusalsOfTheBatchGoToReviewAndOtherFailuresByTheirCase)
{
    struct Case {
        const char* name;
        bool batch;
        APIError failure;
        // The review sealed, or none when the failure is passed on or absorbed otherwise.
        std::optional<QString> review;
        bool passedOn;
        bool needsSignIn = false;
    };
    // Conflicts go to review with or without a batch. Validation and 422 go to review only while a
    // batch is uploading; otherwise they are passed on, like a 404 or a malformed answer. An
    // unauthorised answer is absorbed and asks for a new sign-in.
    const std::vector<Case> cases {
        { "conflict while uploading", true, APIError::conflict("Timer moved."), "Timer moved.", false },
        { "conflict without a batch", false, APIError::conflict("Timer moved."), "Timer moved.", false },
        { "validation while uploading", true, APIError::validation("Bad event."), "Bad event.", false },
        { "validation without a batch", false, APIError::validation("Bad."), std::nullopt, true },
        { "422 while uploading", true, APIError::server(422, "Unprocessable."), "Unprocessable.", false },
        { "404 without a batch", false, APIError::server(404, "Gone."), std::nullopt, true },
        { "unauthorised", true, APIError::unauthorized(), std::nullopt, false, true },
        { "malformed", true, APIError::malformedResponse(), std::nullopt, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets its own folder, uuid source and transport, and shares only the fixture's
        // clock.
        QTemporaryDir folder;
        FakeUuidSource uuids;
        HeldSyncTransport remote;
        OfflineTrackingAPI api(remote, OfflineTrackingStore(folder.path(), kKey), m_clock, uuids);
        api.setOwner(kOwnerA, 1);
        StartedTask<TrackerSnapshot> first(api.snapshot());
        remote.answer("snapshot", serverState(m_clock.now()));
        ASSERT_TRUE(processEventsUntil([&] { return first.done(); }));
        if (test.batch)
            runTask(api.start(kStartP1, "K"));

        StartedTask<TrackerSnapshot> refresh(api.snapshot());
        remote.fail(test.batch ? "reconcileOffline" : "snapshot", test.failure);
        ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
        if (test.passedOn)
            EXPECT_EQ(apiErrorOf([&] { refresh.result(); }), test.failure);
        else
            EXPECT_EQ(refresh.result().offlineRevision, "rev-1");
        const auto saved = OfflineTrackingStore(folder.path(), kKey).loadValue<OfflineTrackingState>(kOwnerA);
        EXPECT_EQ(saved->review, test.review);
        EXPECT_EQ(api.status().review, test.review);
        EXPECT_EQ(api.status().needsSignIn, test.needsSignIn);
        // A batch sent to review is kept, not dropped.
        EXPECT_EQ(api.status().pending, test.batch ? 1 : 0);
        EXPECT_FALSE(Access::busy(api));
    }
}

TEST_F(OfflineTrackingAPISync, WithoutAStoredStateFailuresArePassedOnAndNothingHoldsTheNetworkBack)
{
    m_api.setOwner(kOwnerA, 1);
    // A new sign-in is needed, but there is nothing to answer with.
    m_api.setSessionExpired(true);
    StartedTask<TrackerSnapshot> refused(m_api.snapshot());
    m_remote.fail("snapshot", APIError::unauthorized());
    ASSERT_TRUE(processEventsUntil([&] { return refused.done(); }));
    // Without a stored state, even an expired session's refusal is passed on.
    EXPECT_EQ(apiErrorOf([&] { refused.result(); }), APIError::unauthorized());
    m_api.setSessionExpired(false);

    StartedTask<TrackerSnapshot> refresh(m_api.snapshot());
    m_remote.fail("snapshot", APIError::server(500, "down"));
    ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
    EXPECT_EQ(apiErrorOf([&] { refresh.result(); }), APIError::server(500, "down"));

    // A waiting time without a stored state does not hold a snapshot back either.
    StartedTask<TrackerSnapshot> next(m_api.snapshot());
    // The wait left by the 500 does not hold this snapshot back, so it reaches the transport at
    // once.
    EXPECT_EQ(m_remote.held("snapshot"), 1);
    m_remote.answer("snapshot", serverState(m_clock.now()));
    ASSERT_TRUE(processEventsUntil([&] { return next.done(); }));
    next.result();

    // With a stored state a refused session holds snapshots to the cache until the model says so.
    failFetch(APIError::unauthorized());
    EXPECT_TRUE(m_api.status().needsSignIn);
    runTask(m_api.snapshot());
    // There have been four fetches so far, and the cached answer added none.
    EXPECT_EQ(m_remote.count("snapshot"), 4);
    EXPECT_EQ(apiErrorOfTask(m_api.start(kStartP1, "K")), APIError::unauthorized());
    // A layer with no owner set refuses snapshots outright.
    OfflineTrackingAPI signedOut(m_remote, store(), m_clock, m_uuids);
    EXPECT_EQ(apiErrorOfTask(signedOut.snapshot()), APIError::unauthorized());
}

TEST_F(OfflineTrackingAPISync, AStateWithoutARevisionIsFetchedOnceMoreAndNeverReplacesTheStoredOne)
{
    signInWithBaseline(serverState(kStart));
    m_clock.advance(60s);
    // The second answer is taken.
    TrackerSnapshot answer = snapshotAnswering([&] {
        // An answer without a revision triggers one more fetch.
        m_remote.answer("snapshot", serverState(m_clock.now(), std::nullopt));
        ASSERT_TRUE(processEventsUntil([&] { return m_remote.held("snapshot") == 1; }));
        m_remote.answer("snapshot", serverState(m_clock.now(), QStringLiteral("rev-9")));
    });
    EXPECT_EQ(answer.offlineRevision, "rev-9");
    EXPECT_EQ(sealed()->snapshot.offlineRevision, "rev-9");

    // Neither has one: the stored state answers, and the failure bookkeeping stays.
    failFetch(APIError::server(500, "down"));
    m_clock.advance(10s);
    answer = snapshotAnswering([&] {
        m_remote.answer("snapshot", serverState(m_clock.now(), std::nullopt));
        ASSERT_TRUE(processEventsUntil([&] { return m_remote.held("snapshot") == 1; }));
        m_remote.answer("snapshot", serverState(m_clock.now(), std::nullopt));
    });
    EXPECT_EQ(answer.offlineRevision, "rev-9");
    // Two answers without a revision count as neither a success nor a new failure. The count stays
    // at 1 from the 500, and the message remains.
    EXPECT_EQ(Access::failureCount(m_api), 1);
    EXPECT_TRUE(m_api.status().syncMessage);
}

TEST_F(OfflineTrackingAPISync, ANewBaselineDropsOldFinishedEntriesAndKeepsRunningOnesAndIdlePrompts)
{
    signInWithBaseline(serverState(kStart));
    const IdlePrompt prompt(FakeUuidSource::nth(99), "e-old", 300, kStart);
    m_api.rememberIdle(prompt);

    // An entry finished eight days before kStart falls outside what a baseline keeps, and one
    // finished six days before falls inside. The running entry is kept however old it is.
    const Instant eightDaysAgo = kStart.subtractSeconds(8 * 24 * 3600);
    const Instant sixDaysAgo = kStart.subtractSeconds(6 * 24 * 3600);
    TrackerSnapshot server = serverState(kStart, QStringLiteral("rev-2"), runningEntry("e-run", "t-run", eightDaysAgo));
    TimeEntry finishedOld = runningEntry("e-old", "t-old", eightDaysAgo);
    finishedOld.endedAt = eightDaysAgo.addSeconds(qint64(60));
    TimeEntry finishedRecent = runningEntry("e-new", "t-new", sixDaysAgo);
    finishedRecent.endedAt = sixDaysAgo.addSeconds(qint64(60));
    server.weekEntries.push_back(finishedOld);
    server.weekEntries.push_back(finishedRecent);
    // todayEntries holds only the old finished entry, so it ends up empty.
    server.todayEntries = { finishedOld };

    snapshotAnswering([&] { m_remote.answer("snapshot", server); });
    const OfflineTrackingState baseline = *sealed();
    std::vector<QString> kept;
    for (const TimeEntry& entry : baseline.snapshot.weekEntries)
        kept.push_back(entry.id);
    EXPECT_EQ(kept, (std::vector<QString> { "e-run", "e-new" }));
    EXPECT_TRUE(baseline.snapshot.todayEntries.empty());
    // The idle prompt for e-old stays even though its entry was dropped.
    EXPECT_EQ(baseline.idlePrompts, std::vector<IdlePrompt> { prompt });
}

TEST_F(OfflineTrackingAPISync, SavedTimeUnderReviewIsNotUploadedAndNotReplaced)
{
    recordOneStart();
    OfflineTrackingState reviewed = state();
    reviewed.review = QStringLiteral("Check this.");
    Access::persist(m_api, reviewed);

    const TrackerSnapshot answer
        = snapshotAnswering([&] { m_remote.answer("snapshot", serverState(m_clock.now(), QStringLiteral("rev-5"))); });
    // Under review the batch is not uploaded, and the server's rev-5 does not replace the stored
    // state.
    EXPECT_EQ(m_remote.count("reconcileOffline"), 0);
    EXPECT_EQ(answer.offlineRevision, "rev-1");
    // The pending start still shows as the running timer.
    EXPECT_TRUE(answer.current);
    EXPECT_EQ(sealed()->review, "Check this.");
    EXPECT_EQ(sealed()->batch->events.size(), 1u);
}

TEST_F(OfflineTrackingAPISync, AStateThatCouldNotBeOpenedIsOpenedAgainBySnapshot)
{
    // The state is sealed with a key other than kKey, so this layer's store cannot open it.
    OfflineTrackingStore(m_folder.path(), QByteArray(32, 'x')).saveValue(OfflineTrackingState {}, kOwnerA);
    m_api.setOwner(kOwnerA, 1);
    EXPECT_EQ(apiErrorOfTask(m_api.snapshot()), APIError::validation(OfflineTrackingAPI::loadErrorText));
    // The load error is reported without contacting the server.
    EXPECT_EQ(m_remote.calls().size(), 0u);

    // Once the unreadable file is removed, the next snapshot loads afresh from the server.
    ASSERT_TRUE(QFile::remove(store().filePath(kOwnerA)));
    const TrackerSnapshot answer = snapshotAnswering([&] { m_remote.answer("snapshot", serverState(kStart)); });
    EXPECT_EQ(answer.offlineRevision, "rev-1");
    EXPECT_FALSE(m_api.status().review);
}

TEST_F(OfflineTrackingAPISync, SearchLooksThroughTheCachedAssignmentsOnly)
{
    m_api.setOwner(kOwnerA, 1);
    // Before any state exists, there are no cached assignments to search.
    EXPECT_EQ(
        apiErrorOfTask(m_api.searchAssignments("x")), APIError::validation(OfflineTrackingAPI::noAssignmentsText));

    TrackerSnapshot server = serverState(kStart);
    // Assignment ids are the project and task joined by a colon, as the expected lists show.
    server.assignments = { assignment("p1", "t1"), assignment("p2", "design"), assignment("p3", "t3", true) };
    server.assignments[1].taskName = "Design Review";
    signInWithBaseline(server);
    const auto ids = [](const std::vector<Assignment>& found) {
        std::vector<QString> ids;
        for (const Assignment& assignment : found)
            ids.push_back(assignment.id);
        return ids;
    };
    // Surrounding whitespace is ignored and case does not matter: "DESIGN" and "rev" together find
    // only "Design Review".
    EXPECT_EQ(ids(runTask(m_api.searchAssignments(" \n DESIGN rev\t"))), std::vector<QString> { "p2:design" });
    // An empty query returns every assignment, with p3 (built with the third argument true) listed
    // first.
    EXPECT_EQ(ids(runTask(m_api.searchAssignments(""))), (std::vector<QString> { "p3:t3", "p1:t1", "p2:design" }));
    EXPECT_EQ(m_remote.count("searchAssignments"), 0);
}

// Time recorded during the upload that went under review waits for the user, not for a second pass.
TEST_F(OfflineTrackingAPISync, EventsRecordedUnderReviewDuringTheUploadAreNotSentByTheSecondPass)
{
    recordOneStart();
    StartedTask<TrackerSnapshot> refresh(m_api.snapshot());
    ASSERT_EQ(m_remote.held("reconcileOffline"), 1);
    // The clock is set back while the start's batch is in flight, so the stop lands under review.
    m_clock.setNow(m_clock.now().subtractSeconds(3600));
    runTask(m_api.stop(state().snapshot.current->id, "K"));
    EXPECT_EQ(state().review, OfflineTrackingAPI::clockChangedText);

    m_remote.answer("reconcileOffline", OfflineReceipt { .revision = "rev-2" });
    ASSERT_TRUE(processEventsUntil([&] { return m_remote.held("snapshot") == 1; }));
    // There is no second pass, so the stop waits under review.
    EXPECT_EQ(m_remote.count("reconcileOffline"), 1);
    m_remote.answer("snapshot", serverState(m_clock.now(), QStringLiteral("rev-2")));
    ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
    refresh.result();
    EXPECT_EQ(kindsOf(sealed()->batch->events), std::vector<QString> { "stop" });
    // The stop became the batch, based on the receipt's revision.
    EXPECT_EQ(sealed()->batch->revision, "rev-2");
    EXPECT_EQ(sealed()->review, OfflineTrackingAPI::clockChangedText);
}
