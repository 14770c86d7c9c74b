#include "SecondTicker.h"
#include "FakeClock.h"
#include "ProcessEvents.h"

#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

class SecondTickerTest : public ::testing::Test {
protected:
    SecondTickerTest()
    {
        QObject::connect(&ticker, &SecondTicker::ticked, [this](Instant now) { ticks.push_back(now); });
    }

    // Lets the loop reach its next sleep, then moves the clock past it.
    void tickOnce()
    {
        ASSERT_TRUE(processEventsUntil([this] { return clock.pendingSleepCount() == 1; }));
        clock.advance(1s);
    }

    // The loop has ended: its last sleep was cancelled and nothing waits any more.
    bool stopped()
    {
        return processEventsUntil([this] { return clock.pendingSleepCount() == 0; }) && !ticker.isRunning();
    }

    FakeClock clock;
    SecondTicker ticker { clock };
    std::vector<Instant> ticks;
};

TEST_F(SecondTickerTest, TicksEverySecondWithTheClocksTimeWhileAnOwnerWantsIt)
{
    QObject owner;
    ticker.setWanted(&owner, true);
    EXPECT_TRUE(ticker.isRunning());
    const Instant start = clock.now();
    tickOnce();
    tickOnce();
    ASSERT_TRUE(processEventsUntil([this] { return ticks.size() == 2; }));
    EXPECT_EQ(ticks[0], start.addSeconds(qint64(1)));
    EXPECT_EQ(ticks[1], start.addSeconds(qint64(2)));
}

TEST_F(SecondTickerTest, RunsOneLoopForManyOwnersAndStopsWhenTheLastLetsGoOrIsDestroyed)
{
    QObject first;
    auto second = std::make_unique<QObject>();
    ticker.setWanted(&first, true);
    ticker.setWanted(second.get(), true);
    ticker.setWanted(&first, true);
    tickOnce();
    // One loop: one wait, armed again after the tick.
    EXPECT_EQ(clock.pendingSleepCount(), 1);

    ticker.setWanted(&first, false);
    EXPECT_TRUE(ticker.isRunning());
    second.reset();
    EXPECT_TRUE(stopped());

    ticker.setWanted(&first, true);
    EXPECT_TRUE(ticker.isRunning());
    tickOnce();
    ticker.setWanted(&first, false);
    EXPECT_TRUE(stopped());
}

} // namespace
