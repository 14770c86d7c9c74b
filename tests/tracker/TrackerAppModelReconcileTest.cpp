#include "TrackerAppModel.h"

#include "EventStreamClient.h"
#include "FakeEventStreamSource.h"
#include "FakeNetworkMonitor.h"
#include "LogCapture.h"
#include "ProcessEvents.h"
#include "RunTask.h"
#include "TrackerAppModelCommandTestBed.h"
#include "TrackerAppModelProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <set>
#include <system_error>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

using Probe = TrackerAppModelProbe;
using Reason = ReconcilePauseReason;

// The reconcile loop over the held server: it sleeps on the fake clock, and each pass ends with a
// refresh the test answers, so the server's snapshot calls count the passes.
class TrackerAppModelReconcileTest : public TrackerAppModelCommandTestBed {
protected:
    void SetUp() override
    {
        TrackerAppModelCommandTestBed::SetUp();
        // Far from every delay the loop chooses, so that the expiry's sleep is told apart.
        savedSession = trackerTestSession(clock.now().addSeconds(qint64(kSessionLifetime.count())));
    }

    static constexpr std::chrono::seconds kSessionLifetime { 86400 };

    // The delays of the loop's sleeps (and of any other sleep but the session's expiry) so far.
    std::vector<std::chrono::nanoseconds> loopDelays() const
    {
        std::vector<std::chrono::nanoseconds> delays = clock.requestedDelays();
        std::erase(delays, std::chrono::nanoseconds(kSessionLifetime));
        return delays;
    }

    std::size_t requested(std::chrono::nanoseconds delay) const
    {
        return std::size_t(std::ranges::count(clock.requestedDelays(), delay));
    }

    // Waits for the pass's refresh and answers it with the state the model shows already.
    void answerPass()
    {
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        TrackerSnapshot shown;
        shown.serverDate = clock.now();
        remote.answer("snapshot", shown);
        ASSERT_TRUE(processEventsUntil([&] { return !model->state().isSyncing; }));
    }

    // Returns once everything queued before it (the desktop's notices included) has been handled.
    void deliverQueued()
    {
        bool reached = false;
        QMetaObject::invokeMethod(
            model.get(), [&reached] { reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(processEventsUntil([&] { return reached; }));
    }

    // An immediate pass sleeps 0 s, which completes on the clock's next move.
    void runImmediatePass()
    {
        ASSERT_TRUE(processEventsUntil([&] {
            if (remote.held("snapshot") == 0)
                clock.advance(0ns);
            return remote.held("snapshot") == 1;
        }));
        answerPass();
    }
};

TEST_F(TrackerAppModelReconcileTest, PassesComeAtThePaceOfTheModelsStateAndNeverBeforeARateLimitEnds)
{
    observesSystemEvents = false;
    buildPlain();
    ASSERT_TRUE(processEventsUntil([&] { return requested(10s) == 1; }));
    clock.clearRequestedDelays();

    clock.advance(10s);
    answerPass();
    ASSERT_TRUE(processEventsUntil([&] { return loopDelays().size() == 1; }));
    EXPECT_EQ(loopDelays().back(), 10s);

    clock.advance(10s);
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
    remote.fail("snapshot", APIError::rateLimited(120));
    ASSERT_TRUE(processEventsUntil([&] { return loopDelays().size() == 2; }));
    // One failure backs off 10 s, but the server asked for two minutes.
    EXPECT_EQ(loopDelays().back(), 120s);

    clock.advance(119s);
    EXPECT_EQ(remote.count("snapshot"), 2);
    clock.advance(1s);
    answerPass();
    ASSERT_TRUE(processEventsUntil([&] { return loopDelays().size() == 3; }));
    EXPECT_EQ(loopDelays().back(), 10s);
    EXPECT_EQ(remote.count("snapshot"), 3);
}

struct PauseKind {
    const char* name;
    void (SystemEvents::*pause)();
    void (SystemEvents::*resume)();
    // A resume of another kind, which changes nothing.
    void (SystemEvents::*otherResume)();
};

TEST_F(TrackerAppModelReconcileTest, EachPauseHoldsThePassesUntilItsOwnResumeRunsOneAtOnce)
{
    const PauseKind kinds[] = {
        { "system sleep", &SystemEvents::systemWillSleep, &SystemEvents::systemDidWake, &SystemEvents::screensDidWake },
        { "screen sleep", &SystemEvents::screensDidSleep, &SystemEvents::screensDidWake, &SystemEvents::systemDidWake },
        { "inactive session", &SystemEvents::sessionDidResignActive, &SystemEvents::sessionDidBecomeActive,
            &SystemEvents::systemDidWake },
    };
    for (const PauseKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        model.reset();
        buildPlain();
        clock.clearRequestedDelays();

        (systemEvents.*kind.pause)();
        ASSERT_TRUE(processEventsUntil([&] { return requested(3600s) == 1; }));
        (systemEvents.*kind.otherResume)();
        deliverQueued();
        clock.advance(600s);
        EXPECT_EQ(remote.count("snapshot"), 0);
        EXPECT_EQ(Probe::nextReconcileDelay(*model), 3600);
        EXPECT_EQ(requested(0s), 0u);

        (systemEvents.*kind.resume)();
        runImmediatePass();
        EXPECT_TRUE(Probe::reconcilePauseReasons(*model).empty());
        EXPECT_EQ(remote.count("snapshot"), 1);
        remote.forgetCalls();
    }
}

TEST_F(TrackerAppModelReconcileTest, OverlappingPausesEndOnlyWithTheLastResume)
{
    FakeEventStreamSource source(clock);
    eventStream = &source;
    buildPlain();
    ASSERT_TRUE(processEventsUntil([&] { return source.opens == 1; }));
    emit systemEvents.screensDidSleep();
    emit systemEvents.systemWillSleep();
    emit systemEvents.screensDidWake();
    ASSERT_TRUE(processEventsUntil(
        [&] { return Probe::reconcilePauseReasons(*model) == std::set<Reason> { Reason::systemSleep }; }));
    EXPECT_EQ(Probe::nextReconcileDelay(*model), 3600);
    EXPECT_FALSE(Probe::immediateReconcileRequested(*model));
    // The first pause ended the live stream.
    EXPECT_FALSE(TrackerAppModelProbe::eventStreamClient(*model)->isRunning());

    emit systemEvents.systemDidWake();
    runImmediatePass();
    EXPECT_EQ(remote.count("snapshot"), 1);
    // The last resume starts it again.
    EXPECT_TRUE(TrackerAppModelProbe::eventStreamClient(*model)->isRunning());
    EXPECT_TRUE(processEventsUntil([&] { return source.opens == 2; }));
    // The source goes with this test: the model's openings of it end first.
    model.reset();
    EXPECT_TRUE(processEventsUntil([&] { return source.cancelled == source.opens; }));
}

TEST_F(TrackerAppModelReconcileTest, ALostNetworkMarksTheModelOfflineAndItsReturnRunsAPassAndARefreshAtOnce)
{
    buildOffline();
    ASSERT_TRUE(networkMonitors->latest);
    TrackerAppModelProbe::writer(*model).setShowReconnectionNotice(true);

    networkMonitors->latest->report(false);
    ASSERT_TRUE(processEventsUntil([&] { return model->state().isOffline; }));
    EXPECT_FALSE(model->state().showReconnectionNotice);
    EXPECT_TRUE(Probe::awaitingOfflineRecovery(*model));
    // The loop only chooses its offline delay.
    ASSERT_TRUE(processEventsUntil([&] { return requested(5s) == 1; }));
    EXPECT_EQ(remote.calls().size(), 0u);

    networkMonitors->latest->report(true);
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
    EXPECT_FALSE(model->state().isOffline);
    EXPECT_TRUE(Probe::immediateReconcileRequested(*model));
    // The loop's pass joins the refresh that is running.
    clock.advance(0ns);
    ASSERT_TRUE(processEventsUntil([&] { return Probe::refreshWaiterCount(*model) == 1; }));
    remote.answer("snapshot", offlinetest::serverState(clock.now()));
    ASSERT_TRUE(
        processEventsUntil([&] { return !model->state().isSyncing && Probe::refreshWaiterCount(*model) == 0; }));
    EXPECT_EQ(remote.count("snapshot"), 1);
    EXPECT_FALSE(Probe::immediateReconcileRequested(*model));
    // Back online after a loss: the notice shows for a few seconds.
    EXPECT_TRUE(model->state().showReconnectionNotice);
    ASSERT_TRUE(processEventsUntil([&] { return requested(6s) == 1; }));
    clock.advance(6s);
    EXPECT_TRUE(processEventsUntil([&] { return !model->state().showReconnectionNotice; }));
}

// A clock that cannot arm a timer (out of file descriptors, say) fails a sleep at once.
std::exception_ptr timerFailure()
{
    return std::make_exception_ptr(std::system_error(EMFILE, std::generic_category(), "timerfd_create"));
}

TEST_F(TrackerAppModelReconcileTest, AFailedSleepIsLoggedByItsKindAndFollowedByAPauseBeforeThePass)
{
    observesSystemEvents = false;
    buildPlain();
    ASSERT_TRUE(processEventsUntil([&] { return requested(10s) == 1; }));
    LogCapture log;
    clock.failSleepsOf(10s, timerFailure());
    clock.clearRequestedDelays();
    clock.advance(10s);
    answerPass();

    // The next sleep fails: the loop pauses on the clock instead of passing at once.
    ASSERT_TRUE(processEventsUntil([&] { return requested(Probe::failedSleepPause) == 1; }));
    EXPECT_EQ(requested(10s), 1u);
    clock.advance(Probe::failedSleepPause - 1s);
    deliverQueued();
    EXPECT_EQ(remote.held("snapshot"), 0);
    EXPECT_EQ(remote.count("snapshot"), 1);
    clock.advance(1s);
    answerPass();
    EXPECT_EQ(remote.count("snapshot"), 2);

    // The log names the kind of failure, never its text.
    const auto& messages = log.messages();
    const auto logged = std::ranges::find_if(
        messages, [](const QString& message) { return message.contains(QStringLiteral("system_error")); });
    ASSERT_NE(logged, messages.end());
    EXPECT_FALSE(logged->contains(QStringLiteral("timerfd")));
}

TEST_F(TrackerAppModelReconcileTest, AClockThatCannotArmATimerAtAllCannotSpinTheLoop)
{
    observesSystemEvents = false;
    buildPlain();
    ASSERT_TRUE(processEventsUntil([&] { return requested(10s) == 1; }));
    LogCapture log;
    clock.failSleepsOf(10s, timerFailure());
    clock.failSleepsOf(Probe::failedSleepPause, timerFailure());
    clock.clearRequestedDelays();
    clock.advance(10s);
    answerPass();

    ASSERT_TRUE(processEventsUntil([&] { return requested(Probe::failedSleepPause) == 1; }));
    // The pause lasts until the next wake: turns of the event loop pass without another pass or
    // another attempt to sleep.
    for (int turn = 0; turn < 50; ++turn)
        deliverQueued();
    EXPECT_EQ(remote.held("snapshot"), 0);
    EXPECT_EQ(remote.count("snapshot"), 1);
    EXPECT_EQ(requested(10s), 1u);
    EXPECT_EQ(requested(Probe::failedSleepPause), 1u);

    // A wake ends it with the pass it asks for: the user is back after five minutes away.
    Probe::setLastObservedIdleSeconds(*model, 400);
    Probe::idleSecondsChanged(*model, 0);
    answerPass();
    EXPECT_EQ(remote.count("snapshot"), 2);
}

TEST_F(TrackerAppModelReconcileTest, WhileNobodyIsSignedInOnlyTheIdlePollWakesAndASignInBringsThePassesBack)
{
    // The application's own tracking: a pass needs a session.
    savedSession.reset();
    build();
    settle();
    // The delays asked of the clock over ten minutes of a user at work: only the idle monitor's
    // interval, and the loop's rest until something wakes it.
    const auto restsForTenMinutes = [&] {
        clock.clearRequestedDelays();
        for (int step = 0; step < 20; ++step) {
            clock.advance(30s);
            finishQueuedCalls();
        }
        const std::set<std::chrono::nanoseconds> atRest { 30s, Clock::kMaxDelay };
        return std::ranges::all_of(clock.requestedDelays(), [&](auto delay) { return atRest.contains(delay); })
            && std::isinf(Probe::nextReconcileDelay(*model));
    };
    EXPECT_TRUE(restsForTenMinutes()) << ::testing::PrintToString(clock.requestedDelays());

    StartedTask<void> signIn(model->signIn());
    ASSERT_TRUE(processEventsUntil([&] { return authorizationClient.callCount() == 1; }));
    FakeAuthorizationClient::answer(
        authorizationClient.lastCall(), trackerTestSession(clock.now().addSeconds(qint64(kSessionLifetime.count()))));
    finishSessionCommand(signIn);
    ASSERT_TRUE(model->state().authState.is<AuthState::SignedIn>());
    // The sign-in wakes the resting loop, which takes up the pace of a user at work at once, before
    // the first pass finds the server out of reach.
    EXPECT_TRUE(processEventsUntil([&] { return requested(10s) >= 1; }));

    signOut();
    ASSERT_TRUE(model->state().authState.is<AuthState::SignedOut>());
    finishQueuedCalls();
    EXPECT_TRUE(restsForTenMinutes()) << ::testing::PrintToString(clock.requestedDelays());
}

TEST_F(TrackerAppModelReconcileTest, WithoutTheOfflineLayerTheNetworkIsNotWatched)
{
    buildPlain();
    EXPECT_EQ(networkMonitors->made, 0);
    runTask(Probe::networkChanged(*model, false));
    EXPECT_FALSE(model->state().isOffline);
    EXPECT_FALSE(Probe::awaitingOfflineRecovery(*model));
}

} // namespace
