#include "OrderlyQuit.h"

#include "../tracker/TrackerAppModelCommandTestBed.h"
#include "CancellableWait.h"
#include "LogCapture.h"
#include "ProcessEvents.h"
#include "SecondTicker.h"
#include "SpawnedTasks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

// A signed-in application model with its background work running (the reconcile loop, the idle
// polling, the session's expiry), and the quit as the program has it: every task counted from
// the start, and the filter on the application object that takes its quit requests.
class OrderlyQuitTest : public TrackerAppModelCommandTestBed {
protected:
    void TearDown() override
    {
        QCoreApplication::instance()->removeEventFilter(&quit);
        TrackerAppModelCommandTestBed::TearDown();
    }

    // What QCoreApplication::quit() sends the application object, whoever asks.
    static void requestQuit()
    {
        QEvent event(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
    }

    SpawnedTasks tasks;
    int loopEnds = 0;
    // The tasks still running when the loop was told to end.
    std::size_t runningAtEnd = 0;
    OrderlyQuit quit { tasks, clock, OrderlyQuit::kDefaultBound, [this] {
                          ++loopEnds;
                          runningAtEnd = tasks.runningCount();
                      } };
};

TEST_F(OrderlyQuitTest, AQuitEndsTheModelsAndTheViewsTasksBeforeTheEventLoop)
{
    buildPlain();
    SecondTicker ticker(clock);
    const QObject runningTotal;
    ticker.setWanted(&runningTotal, true);
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingSleepCount() >= 4; }));
    const int sleepsBefore = clock.pendingSleepCount();
    QCoreApplication::instance()->installEventFilter(&quit);

    requestQuit();
    EXPECT_TRUE(quit.isQuitting());
    // The waits end on later turns; until then the loop runs on.
    EXPECT_EQ(loopEnds, 0);
    EXPECT_GT(tasks.runningCount(), 0U);
    // A second request while the tasks end changes nothing.
    requestQuit();

    ASSERT_TRUE(processEventsUntil([&] { return loopEnds > 0; }));
    EXPECT_EQ(runningAtEnd, 0U);
    EXPECT_EQ(loopEnds, 1);
    // Every sleep ended: the reconcile loop's, the idle polling's, the session's expiry, the
    // ticker's, and the bound of the quit itself. No virtual time passed.
    EXPECT_EQ(clock.pendingSleepCount(), 0) << sleepsBefore << " sleeps were pending";
    EXPECT_TRUE(TrackerAppModelProbe::reconcileTask(*model)->isFinished());
    processEventsFor(2ms);
    EXPECT_EQ(loopEnds, 1);
}

TEST_F(OrderlyQuitTest, ATaskThatDoesNotEndHoldsTheQuitOnlyUntilTheBound)
{
    QCoreApplication::instance()->installEventFilter(&quit);
    // Work that watches no token, such as a transfer the server does not answer.
    CancellableWait transfer { CancelToken() };
    bool started = false;
    const TaskHandle stuck = spawn([&](CancelToken) -> QCoro::Task<void> {
        started = true;
        co_await transfer;
    });
    ASSERT_TRUE(processEventsUntil([&] { return started; }));
    const LogCapture log;

    requestQuit();
    processEventsFor(2ms);
    clock.advance(OrderlyQuit::kDefaultBound - 1ms);
    processEventsFor(2ms);
    EXPECT_EQ(loopEnds, 0);

    clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return loopEnds == 1; }));
    EXPECT_EQ(runningAtEnd, 1U);
    ASSERT_EQ(log.messages().size(), 1U);
    EXPECT_TRUE(log.messages().front().contains(QStringLiteral("had not ended")))
        << log.messages().front().toStdString();

    transfer.completer().complete();
    ASSERT_TRUE(processEventsUntil([&] { return stuck.isFinished(); }));
}

TEST_F(OrderlyQuitTest, ATaskStartedAsTheLastOneEndsIsWaitedForToo)
{
    QCoreApplication::instance()->installEventFilter(&quit);
    // A task whose end starts another through a queued call, as the end of a sign-in reaches the
    // model a turn later and starts its follow-up: nothing runs for a moment in between.
    bool followUpRan = false;
    const TaskHandle first = spawn([&](CancelToken token) -> QCoro::Task<void> {
        try {
            co_await clock.sleep(1h, token);
        } catch (const Cancelled&) { }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                spawn([&](CancelToken) -> QCoro::Task<void> {
                    followUpRan = true;
                    co_return;
                });
            },
            Qt::QueuedConnection);
    });
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingSleepCount() == 1; }));

    requestQuit();
    ASSERT_TRUE(processEventsUntil([&] { return loopEnds == 1; }));
    EXPECT_TRUE(followUpRan);
    EXPECT_EQ(runningAtEnd, 0U);
}

TEST_F(OrderlyQuitTest, OnlyTheApplicationsQuitIsHeldAndWithNothingRunningTheLoopEndsATurnLater)
{
    QCoreApplication::instance()->installEventFilter(&quit);
    QEvent other(QEvent::User);
    EXPECT_FALSE(quit.eventFilter(QCoreApplication::instance(), &other));
    QObject someObject;
    QEvent quitOfAnother(QEvent::Quit);
    EXPECT_FALSE(quit.eventFilter(&someObject, &quitOfAnother));
    EXPECT_FALSE(quit.isQuitting());

    requestQuit();
    EXPECT_TRUE(quit.isQuitting());
    ASSERT_TRUE(processEventsUntil([&] { return loopEnds == 1; }));
    EXPECT_EQ(clock.pendingSleepCount(), 0);
}

} // namespace
