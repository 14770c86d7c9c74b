#include "FakeClock.h"
#include "ProcessEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

using Wake = std::pair<std::string, std::chrono::nanoseconds>;

// Records its label and the boot time at which it woke.
QCoro::Task<void> sleepThenLog(
    FakeClock& clock, std::string label, std::chrono::nanoseconds delay, std::vector<Wake>& log, CancelToken token = {})
{
    try {
        co_await clock.sleep(delay, token);
        log.emplace_back(label, clock.bootTime());
    } catch (const Cancelled&) {
        log.emplace_back(label + " cancelled", clock.bootTime());
    }
}

TEST(FakeClock, AdvanceWakesDueSleepsInDeadlineOrderAtTheirDeadlines)
{
    FakeClock clock;
    const auto boot = clock.bootTime();
    const Instant wall = clock.now();
    std::vector<Wake> log;
    sleepThenLog(clock, "30", 30s, log);
    sleepThenLog(clock, "10a", 10s, log);
    sleepThenLog(clock, "20", 20s, log);
    sleepThenLog(clock, "10b", 10s, log);
    sleepThenLog(clock, "50", 50s, log);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(clock.pendingSleepCount(), 5);

    clock.advance(30s);
    const std::vector<Wake> expected { { "10a", boot + 10s }, { "10b", boot + 10s }, { "20", boot + 20s },
        { "30", boot + 30s } };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(clock.pendingSleepCount(), 1);
    EXPECT_EQ(clock.bootTime(), boot + 30s);
    EXPECT_EQ(clock.now(), wall.addSeconds(qint64(30)));
    const std::vector<std::chrono::nanoseconds> requested { 30s, 10s, 20s, 10s, 50s };
    EXPECT_EQ(clock.requestedDelays(), requested);

    EXPECT_TRUE(clock.advanceToNextSleep());
    EXPECT_EQ(log.back(), Wake("50", boot + 50s));
    EXPECT_FALSE(clock.advanceToNextSleep());
    EXPECT_EQ(clock.bootTime(), boot + 50s);
}

QCoro::Task<void> tick(FakeClock& clock, int times, std::vector<std::chrono::nanoseconds>& wakes)
{
    for (int i = 0; i < times; ++i) {
        co_await clock.sleep(10s);
        wakes.push_back(clock.bootTime());
    }
}

TEST(FakeClock, ASleeperThatSleepsAgainWithinTheSpanWakesAgain)
{
    FakeClock clock;
    const auto boot = clock.bootTime();
    std::vector<std::chrono::nanoseconds> wakes;
    tick(clock, 3, wakes);

    clock.advance(25s);
    EXPECT_EQ(wakes, (std::vector<std::chrono::nanoseconds> { boot + 10s, boot + 20s }));
    EXPECT_EQ(clock.bootTime(), boot + 25s);
    clock.advance(5s);
    EXPECT_EQ(wakes.size(), 3u);
    EXPECT_EQ(clock.pendingSleepCount(), 0);
}

TEST(FakeClock, SetNowMovesOnlyTheWallTime)
{
    FakeClock clock;
    const auto boot = clock.bootTime();
    const Instant earlier = Instant::fromUnix(1'600'000'000);
    clock.setNow(earlier);
    EXPECT_EQ(clock.now(), earlier);
    EXPECT_EQ(clock.bootTime(), boot);
    clock.advance(1500ms);
    EXPECT_EQ(clock.now(), earlier.addNanoseconds(1'500'000'000));
}

TEST(FakeClock, ACancelledSleepLeavesThePendingSleepsAtOnce)
{
    FakeClock clock;
    const auto boot = clock.bootTime();
    const auto token = CancelToken::create();
    std::vector<Wake> log;
    sleepThenLog(clock, "kept", 10s, log);
    sleepThenLog(clock, "dropped", 5s, log, token);

    token.cancel();
    EXPECT_EQ(clock.pendingSleepCount(), 1);
    EXPECT_TRUE(processEventsUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log, (std::vector<Wake> { { "dropped cancelled", boot } }));

    EXPECT_TRUE(clock.advanceToNextSleep());
    EXPECT_EQ(log.back(), Wake("kept", boot + 10s));
}

} // namespace
