#include "TrackerAppModel.h"

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "FakeEventStreamSource.h"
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
#include <optional>
#include <vector>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

using Probe = TrackerAppModelProbe;
using Notification = EventStreamClient::Notification;

const QString kOwnUser = QStringLiteral("user-7");
const QString kOtherUser = QStringLiteral("user-8");

Notification event(TrackerStreamEvent::Case value)
{
    return Notification { Notification::Event { TrackerStreamEvent { std::move(value) } } };
}

Notification entryEvent(std::optional<QString> userID)
{
    return event(TrackerStreamEvent::Entry {
        .userID = std::move(userID), .entryID = QStringLiteral("e-1"), .workDate = std::nullopt, .at = std::nullopt });
}

Notification timerEvent(std::optional<QString> userID)
{
    return event(TrackerStreamEvent::Timer {
        .userID = std::move(userID), .timerID = QStringLiteral("t-1"), .at = std::nullopt });
}

// A server that refuses every opening of its event stream, as after a revoked session.
class RefusingEventStreamSource final : public EventStreamSource {
public:
    int opens = 0;

    QCoro::Task<EventStreamConnection> openEventStream(std::optional<QString>, CancelToken) override
    {
        ++opens;
        co_return EventStreamConnection { .statusCode = 401, .retryAfter = std::nullopt, .lines = nullptr };
    }
};

// A signed-in model whose tracking interface is a held server (plain) or a real offline layer over
// it, with an event stream whose openings never answer unless a test gives a source of its own.
class TrackerAppModelEventStreamTest : public TrackerAppModelTestBed {
protected:
    void SetUp() override
    {
        TrackerAppModelTestBed::SetUp();
        savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
        observesSystemEvents = false;
        eventStream = &source;
    }

    void buildPlain()
    {
        customTrackingAPI = &remote;
        build();
        settle();
    }

    // The offline layer over the held server, with a saved baseline.
    void buildOffline()
    {
        layer.setOwner(offlinetest::kOwnerA, 1);
        StartedTask<TrackerSnapshot> baseline(layer.snapshot());
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        remote.answer("snapshot", serverState());
        ASSERT_TRUE(processEventsUntil([&] { return baseline.done(); }));
        customTrackingAPI = &layer;
        customOfflineLayer = &layer;
        build();
        settle();
    }

    TrackerSnapshot serverState() const { return offlinetest::serverState(clock.now()); }

    bool idle() const
    {
        return !model->state().isSyncing && remote.held("snapshot") == 0 && !Probe::refreshQueued(*model);
    }

    // Answers every snapshot call the model makes until it rests; the number of calls answered.
    int answerUntilIdle()
    {
        int answered = 0;
        for (;;) {
            EXPECT_TRUE(processEventsUntil([&] { return idle() || remote.held("snapshot") > 0; }));
            if (remote.held("snapshot") == 0)
                return answered;
            remote.answer("snapshot", serverState());
            ++answered;
        }
    }

    // The start-up refreshes answered, the stream running and the loop asleep.
    void settleStartup()
    {
        answerUntilIdle();
        ASSERT_TRUE(processEventsUntil(
            [&] { return TrackerAppModelProbe::eventStreamClient(*model)->isRunning() && source.opens == 1; }));
        snapshotsBefore = remote.count("snapshot");
    }

    int debounceSleeps() const
    {
        const std::vector<std::chrono::nanoseconds>& delays = clock.requestedDelays();
        return int(std::count(delays.begin(), delays.end(), std::chrono::nanoseconds(300ms)));
    }

    // Hands the model a notification of its stream and, when that starts a debounced refresh,
    // waits until its sleep has begun (the task starts on a later turn).
    void deliver(const Notification& notification)
    {
        const int before = debounceSleeps();
        Probe::handleEventStream(*model, notification);
        if (Probe::hasEventRefreshTask(*model)) {
            ASSERT_TRUE(processEventsUntil([&] { return debounceSleeps() == before + 1; }));
        }
    }

    int newSnapshots() const { return remote.count("snapshot") - snapshotsBefore; }

    // The reconcile loop's latest sleep, once it has chosen `expected` after being woken.
    bool loopSleeps(std::chrono::seconds expected)
    {
        return processEventsUntil([&] {
            const std::vector<std::chrono::nanoseconds>& delays = clock.requestedDelays();
            return !Probe::reconcileRescheduleRequested(*model) && !delays.empty() && delays.back() == expected;
        });
    }

    FakeEventStreamSource source { clock };
    HeldSyncTransport remote;
    FakeUuidSource layerIds;
    OfflineTrackingAPI layer { remote,
        OfflineTrackingStore(directory.filePath(QStringLiteral("offline")), offlinetest::kKey), clock, layerIds };
    int snapshotsBefore = 0;
};

// Which events cause a refresh, for a model signed in as user-7 or showing no session.
struct EventCase {
    const char* name;
    bool signedIn;
    std::function<Notification()> notification;
    bool refreshes;
};

class TrackerAppModelEventStreamEvents : public TrackerAppModelEventStreamTest,
                                         public ::testing::WithParamInterface<EventCase> { };

// What keeps the stream from running, applied to a model whose stream is connected.
struct StopCase {
    const char* name;
    // Given the model, the clock and the session's expiry.
    std::function<void(TrackerAppModel&, FakeClock&, Instant)> apply;
};

class TrackerAppModelEventStreamStops : public TrackerAppModelEventStreamTest,
                                        public ::testing::WithParamInterface<StopCase> { };

} // namespace

TEST_P(TrackerAppModelEventStreamEvents, OnlyChangesThatMayConcernTheShownUserRefresh)
{
    const EventCase& row = GetParam();
    if (!row.signedIn)
        savedSession.reset();
    buildPlain();
    settleStartup();

    deliver(row.notification());
    EXPECT_FALSE(Probe::reconcileRescheduleRequested(*model)) << "events never wake the loop";
    clock.advance(300ms);
    if (row.refreshes) {
        ASSERT_TRUE(processEventsUntil([&] { return newSnapshots() == 1; }));
        remote.answer("snapshot", serverState());
        ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    } else {
        EXPECT_FALSE(Probe::hasEventRefreshTask(*model));
        EXPECT_EQ(answerUntilIdle(), 0);
    }
    EXPECT_EQ(newSnapshots(), row.refreshes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackerAppModelEventStreamEvents,
    ::testing::Values(EventCase { "OwnEntry", true, [] { return entryEvent(kOwnUser); }, true },
        EventCase { "OwnTimer", true, [] { return timerEvent(kOwnUser); }, true },
        EventCase { "OtherUsersTimer", true, [] { return timerEvent(kOtherUser); }, false },
        EventCase { "OtherUsersEntry", true, [] { return entryEvent(kOtherUser); }, false },
        // Ids compare exactly.
        EventCase { "UserIdOfOtherCase", true, [] { return timerEvent(QStringLiteral("USER-7")); }, false },
        EventCase { "TimerWithoutUser", true, [] { return timerEvent(std::nullopt); }, true },
        EventCase { "OtherUserWhileNoSessionIsShown", false, [] { return timerEvent(kOtherUser); }, true },
        EventCase { "Assignments", true, [] { return event(TrackerStreamEvent::Assignments {}); }, true },
        EventCase { "Ready", true, [] { return event(TrackerStreamEvent::Ready { 1 }); }, false }),
    [](const ::testing::TestParamInfo<EventCase>& info) { return info.param.name; });

TEST_F(TrackerAppModelEventStreamTest, ABurstOfEventsRefreshesOnceAFewTenthsOfASecondAfterItsLastEvent)
{
    buildPlain();
    settleStartup();

    for (int index = 0; index < 5; ++index) {
        if (index > 0)
            clock.advance(50ms);
        deliver(entryEvent(kOwnUser));
    }
    clock.advance(299ms);
    // Each event restarted the wait; an earlier one still running would have refreshed by now.
    EXPECT_EQ(debounceSleeps(), 5);
    EXPECT_EQ(newSnapshots(), 0);

    clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return newSnapshots() == 1; }));
    // Cleared before the refresh: an event now starts a new wait instead of cancelling it.
    EXPECT_FALSE(Probe::hasEventRefreshTask(*model));
    remote.answer("snapshot", serverState());
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    EXPECT_EQ(newSnapshots(), 1);
}

TEST_F(TrackerAppModelEventStreamTest, AnEventDuringARefreshWaitsForItAndThenRefreshesOnceMore)
{
    buildPlain();
    settleStartup();

    StartedTask<void> running(model->refresh());
    ASSERT_TRUE(processEventsUntil([&] { return newSnapshots() == 1; }));
    deliver(timerEvent(kOwnUser));
    clock.advance(300ms);
    ASSERT_TRUE(processEventsUntil([&] { return Probe::refreshWaiterCount(*model) == 1; }))
        << "the debounced refresh joins the running one";
    EXPECT_EQ(newSnapshots(), 1);

    remote.answer("snapshot", serverState());
    ASSERT_TRUE(processEventsUntil([&] { return newSnapshots() == 2; }))
        << "the server may have answered before the event's change";
    remote.answer("snapshot", serverState());
    ASSERT_TRUE(processEventsUntil([&] { return running.done() && idle(); }));
    EXPECT_EQ(newSnapshots(), 2);
}

TEST_F(TrackerAppModelEventStreamTest, ConnectionChangesWakeTheLoopForItsDelayAndRefreshNothing)
{
    buildPlain();
    settleStartup();

    // Connected: the loop polls rarely while the stream keeps the model current.
    deliver(Notification { Notification::Connected { false } });
    EXPECT_TRUE(model->state().isStreamConnected);
    EXPECT_TRUE(loopSleeps(600s));

    const std::vector<Notification> losses { Notification { Notification::Disconnected {} },
        Notification { Notification::Disabled {} } };
    for (const Notification& loss : losses) {
        deliver(loss);
        EXPECT_FALSE(model->state().isStreamConnected);
        EXPECT_TRUE(loopSleeps(10s));
        deliver(Notification { Notification::Connected { false } });
        EXPECT_TRUE(loopSleeps(600s));
    }
    EXPECT_FALSE(Probe::hasEventRefreshTask(*model));
    EXPECT_EQ(newSnapshots(), 0);
    EXPECT_EQ(answerUntilIdle(), 0);
}

TEST_F(TrackerAppModelEventStreamTest, ARefusedStreamDisconnectsWakesTheLoopAndRefreshesAtOnce)
{
    buildPlain();
    settleStartup();
    deliver(Notification { Notification::Connected { false } });
    ASSERT_TRUE(loopSleeps(600s));

    deliver(Notification { Notification::Unauthorized {} });
    EXPECT_FALSE(model->state().isStreamConnected);
    EXPECT_TRUE(Probe::eventStreamRefused(*model));
    ASSERT_TRUE(processEventsUntil([&] { return newSnapshots() == 1; })) << "no debounce";
    EXPECT_TRUE(loopSleeps(10s));
    remote.answer("snapshot", serverState());
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
}

TEST_F(TrackerAppModelEventStreamTest, AReconnectionCountsAsTheNetworksReturnAndRefreshesAgainAfterTheDebounce)
{
    buildOffline();
    settleStartup();
    // The server out of reach: the layer answers from its saved state and the model shows offline.
    StartedTask<void> lost(model->refresh());
    ASSERT_TRUE(processEventsUntil([&] { return newSnapshots() == 1; }));
    remote.fail("snapshot", APIError::offline());
    ASSERT_TRUE(processEventsUntil([&] { return lost.done() && idle(); }));
    ASSERT_TRUE(model->state().isOffline);
    ASSERT_TRUE(layer.status().offline);

    deliver(Notification { Notification::Connected { true } });
    EXPECT_TRUE(model->state().isStreamConnected);
    EXPECT_TRUE(Probe::hasEventRefreshTask(*model));
    // The network's return: the layer tries again at once and the model shows online.
    ASSERT_TRUE(processEventsUntil([&] { return newSnapshots() == 2; }));
    EXPECT_FALSE(model->state().isOffline);
    EXPECT_FALSE(layer.status().offline);
    answerUntilIdle();
    const int afterRecovery = newSnapshots();

    clock.advance(300ms);
    ASSERT_TRUE(processEventsUntil([&] { return newSnapshots() == afterRecovery + 1; }));
    answerUntilIdle();
    EXPECT_EQ(newSnapshots(), afterRecovery + 1);
    // The back-online notice would hide itself a few seconds later.
    ASSERT_TRUE(Probe::reconnectionNoticeTask(*model));
    Probe::reconnectionNoticeTask(*model)->cancel();
}

TEST_P(TrackerAppModelEventStreamStops, AReasonNotToRunStopsARunningStreamAndItsWaitingRefresh)
{
    buildPlain();
    settleStartup();
    deliver(Notification { Notification::Connected { false } });
    ASSERT_TRUE(loopSleeps(600s));
    deliver(entryEvent(kOwnUser));
    Probe::updateEventStreamState(*model);
    ASSERT_TRUE(TrackerAppModelProbe::eventStreamClient(*model)->isRunning());

    GetParam().apply(*model, clock, savedSession->expiresAt);
    EXPECT_FALSE(Probe::shouldRunEventStream(*model));
    Probe::updateEventStreamState(*model);
    EXPECT_FALSE(TrackerAppModelProbe::eventStreamClient(*model)->isRunning());
    EXPECT_FALSE(model->state().isStreamConnected);
    EXPECT_FALSE(Probe::hasEventRefreshTask(*model));
    EXPECT_TRUE(Probe::reconcileRescheduleRequested(*model)) << "the loop leaves its long connected sleep";
    EXPECT_TRUE(processEventsUntil([&] { return source.cancelled == 1; }));
    Probe::updateEventStreamState(*model);
    EXPECT_FALSE(TrackerAppModelProbe::eventStreamClient(*model)->isRunning());
    EXPECT_EQ(source.opens, 1);
    clock.advance(300ms);
    EXPECT_EQ(answerUntilIdle(), 0);
}

INSTANTIATE_TEST_SUITE_P(Reasons, TrackerAppModelEventStreamStops,
    ::testing::Values(StopCase { "ExpiredSession",
                          [](TrackerAppModel&, FakeClock& clock, Instant expiresAt) { clock.setNow(expiresAt); } },
        StopCase { "Pause",
            [](TrackerAppModel& model, FakeClock&, Instant) {
                Probe::addReconcilePauseReason(model, ReconcilePauseReason::screenSleep);
            } },
        StopCase { "OfflineStoreNeedsSignIn",
            [](TrackerAppModel& model, FakeClock&, Instant) {
                TrackerAppModelProbe::writer(model).setOfflineNeedsSignIn(true);
            } }),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

TEST_F(TrackerAppModelEventStreamTest, StoppingAStreamThatIsNotRunningOnlyDropsTheWaitingRefresh)
{
    buildPlain();
    settleStartup();
    Probe::stopEventStream(*model);
    ASSERT_FALSE(TrackerAppModelProbe::eventStreamClient(*model)->isRunning());
    ASSERT_TRUE(processEventsUntil([&] {
        return source.cancelled == 1 && !Probe::reconcileRescheduleRequested(*model);
    })) << "a stream that was not connected does not wake the loop";

    deliver(entryEvent(kOwnUser));
    ASSERT_TRUE(Probe::hasEventRefreshTask(*model));
    Probe::stopEventStream(*model);
    EXPECT_FALSE(Probe::hasEventRefreshTask(*model));
    EXPECT_FALSE(Probe::reconcileRescheduleRequested(*model));
    EXPECT_FALSE(model->state().isStreamConnected);
    clock.advance(300ms);
    EXPECT_EQ(answerUntilIdle(), 0);
    EXPECT_EQ(newSnapshots(), 0);
}

// A server that refuses the stream but takes the session must not make the client reopen the
// stream on every refresh: the refresh the refusal asks for only checks the session, and the
// stream is opened again once a later refresh has reached the server, never for a refresh the
// layer answered from its saved data.
TEST_F(TrackerAppModelEventStreamTest, ARefusedStreamOpensAgainOnlyAfterALaterRefreshReachedTheServer)
{
    RefusingEventStreamSource refusing;
    eventStream = &refusing;
    buildOffline();

    const auto answerHeldRefresh = [&] {
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        remote.answer("snapshot", serverState());
        ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    };
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // The refusal's own refresh reaches the server: the stream stays closed.
        ASSERT_TRUE(processEventsUntil([&] { return refusing.opens == round && remote.held("snapshot") == 1; }));
        answerHeldRefresh();
        EXPECT_EQ(refusing.opens, round);
        EXPECT_TRUE(Probe::eventStreamRefused(*model));
        EXPECT_FALSE(TrackerAppModelProbe::eventStreamClient(*model)->isRunning());
        // A later one does: the stream is tried once more, and refused again.
        StartedTask<void> later(model->refresh());
        answerHeldRefresh();
        ASSERT_TRUE(processEventsUntil([&] { return later.done(); }));
    }
    ASSERT_TRUE(processEventsUntil([&] { return refusing.opens == 4 && remote.held("snapshot") == 1; }));

    // The server failed: the layer waits, and the model's own refreshes meanwhile answer from its
    // saved state, which is no reason to try again. (The user's refresh would end the wait.)
    remote.fail("snapshot", APIError::server(503, "down"));
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    ASSERT_TRUE(layer.isWaitingAfterFailure());
    const int calls = remote.count("snapshot");
    for (int refresh = 0; refresh < 3; ++refresh)
        runTask(TrackerAppModelProbe::refresh(*model, TrackerAppModelProbe::responseContext(*model)));
    ASSERT_EQ(remote.count("snapshot"), calls) << "answered from the saved state";
    EXPECT_EQ(refusing.opens, 4);
    EXPECT_TRUE(Probe::eventStreamRefused(*model));

    // The wait ends early: the first refresh to reach the server stands for the refusal's own,
    // the next one tries again.
    layer.networkChanged(true);
    for (int reached = 1; reached <= 2; ++reached) {
        StartedTask<void> refresh(model->refresh());
        answerHeldRefresh();
        ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
    }
    ASSERT_TRUE(processEventsUntil([&] { return refusing.opens == 5 && remote.held("snapshot") == 1; }));
    remote.fail("snapshot", APIError::server(503, "down"));
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    EXPECT_EQ(refusing.opens, 5);
}

TEST_F(TrackerAppModelEventStreamTest, ARefusedStreamWaitsForASuccessfulSnapshotOrANewSession)
{
    buildPlain();
    settleStartup();
    deliver(Notification { Notification::Unauthorized {} });
    Probe::stopEventStream(*model);
    ASSERT_TRUE(processEventsUntil([&] { return newSnapshots() == 1; }));

    // A failed snapshot leaves the refusal standing.
    remote.fail("snapshot", APIError::server(500, "down"));
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
    EXPECT_FALSE(Probe::shouldRunEventStream(*model));
    Probe::updateEventStreamState(*model);
    EXPECT_FALSE(TrackerAppModelProbe::eventStreamClient(*model)->isRunning());

    // The server answered: the first answer only checks the session, after the next one the
    // stream may be tried again.
    for (int answers = 1; answers <= 2; ++answers) {
        StartedTask<void> answered(model->refresh());
        ASSERT_TRUE(processEventsUntil([&] { return newSnapshots() == 1 + answers; }));
        remote.answer("snapshot", serverState());
        ASSERT_TRUE(processEventsUntil([&] { return answered.done() && idle(); }));
        EXPECT_EQ(Probe::shouldRunEventStream(*model), answers == 2);
    }

    // A change of session forgets the refusal of the one before.
    deliver(Notification { Notification::Unauthorized {} });
    ASSERT_TRUE(processEventsUntil([&] { return newSnapshots() == 4; }));
    Probe::invalidateAsyncResponses(*model);
    EXPECT_FALSE(Probe::eventStreamRefused(*model));
    remote.answer("snapshot", serverState());
    ASSERT_TRUE(processEventsUntil([&] { return idle(); }));
}
