#include "SpawnedTasks.h"

#include "CancellableWait.h"
#include "FakeClock.h"
#include "ProcessEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

TEST(SpawnedTasks, CountEachTaskFromItsSpawnUntilItsEndAndTellWhenTheLastHasEnded)
{
    FakeClock clock;
    SpawnedTasks tasks;
    const TaskHandle shorter = spawn([&clock](CancelToken token) { return clock.sleep(1s, token); });
    const TaskHandle longer = spawn([&clock](CancelToken token) { return clock.sleep(2s, token); });
    // Counted before they start, a turn later.
    EXPECT_EQ(tasks.runningCount(), 2U);
    int told = 0;
    tasks.whenAllEnded([&told] { ++told; });
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingSleepCount() == 2; }));

    clock.advance(1s);
    ASSERT_TRUE(processEventsUntil([&] { return shorter.isFinished(); }));
    EXPECT_EQ(tasks.runningCount(), 1U);
    EXPECT_EQ(told, 0);

    clock.advance(1s);
    ASSERT_TRUE(processEventsUntil([&] { return longer.isFinished(); }));
    EXPECT_EQ(tasks.runningCount(), 0U);
    EXPECT_EQ(told, 1);
    // With nothing running, at once.
    tasks.whenAllEnded([&told] { ++told; });
    EXPECT_EQ(told, 2);
}

TEST(SpawnedTasks, CancellingAllWakesTheWaitingTasksAndCancelsEveryLaterOneAsItIsSpawned)
{
    FakeClock clock;
    SpawnedTasks tasks;
    bool pastSleep = false;
    const TaskHandle sleeping = spawn([&](CancelToken token) -> QCoro::Task<void> {
        co_await clock.sleep(1h, token);
        pastSleep = true;
    });
    // Not yet started when everything is cancelled: it still starts, and sees it.
    bool sawCancelled = false;
    const TaskHandle unstarted = spawn([&](CancelToken token) -> QCoro::Task<void> {
        sawCancelled = token.isCancelled();
        co_return;
    });
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingSleepCount() == 1; }));
    EXPECT_TRUE(unstarted.isFinished());
    EXPECT_FALSE(sawCancelled);

    bool allEnded = false;
    tasks.cancelAll();
    tasks.whenAllEnded([&allEnded] { allEnded = true; });
    EXPECT_TRUE(sleeping.isCancelled());
    // The sleep ends on a later turn, never inside the call that cancelled it.
    EXPECT_EQ(tasks.runningCount(), 1U);
    EXPECT_FALSE(allEnded);
    ASSERT_TRUE(processEventsUntil([&] { return allEnded; }));
    EXPECT_TRUE(sleeping.isFinished());
    EXPECT_FALSE(pastSleep);
    EXPECT_EQ(clock.pendingSleepCount(), 0);

    const TaskHandle later = spawn([&](CancelToken token) -> QCoro::Task<void> {
        sawCancelled = token.isCancelled();
        co_return;
    });
    EXPECT_TRUE(later.isCancelled());
    EXPECT_TRUE(tasks.isCancellingAll());
    ASSERT_TRUE(processEventsUntil([&] { return later.isFinished(); }));
    EXPECT_TRUE(sawCancelled);
    EXPECT_EQ(tasks.runningCount(), 0U);
}

TEST(SpawnedTasks, ATaskOutlivingTheCountEndsAsUsualAndLaterTasksCountNowhere)
{
    FakeClock clock;
    std::optional<SpawnedTasks> tasks;
    tasks.emplace();
    const TaskHandle outliving = spawn([&clock](CancelToken token) { return clock.sleep(1s, token); });
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingSleepCount() == 1; }));
    tasks.reset();

    clock.advance(1s);
    ASSERT_TRUE(processEventsUntil([&] { return outliving.isFinished(); }));
    // Nobody cancels it but its owner.
    const TaskHandle later = spawn([](CancelToken) -> QCoro::Task<void> { co_return; });
    EXPECT_FALSE(later.isCancelled());
    ASSERT_TRUE(processEventsUntil([&] { return later.isFinished(); }));
}

} // namespace
