#include "FakeClock.h"
#include "ProcessEvents.h"
#include "SystemClock.h"

#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

#include <ctime>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

enum class Outcome { Pending, Completed, Cancelled };

QCoro::Task<void> sleepAndRecord(Clock& clock, std::chrono::nanoseconds delay, CancelToken token, Outcome& outcome)
{
    try {
        co_await clock.sleep(delay, token);
        outcome = Outcome::Completed;
    } catch (const Cancelled&) {
        outcome = Outcome::Cancelled;
    }
}

bool ends(const Outcome& outcome)
{
    return processEventsUntil([&] { return outcome != Outcome::Pending; });
}

// Real time passes by itself; virtual time has to be moved.
struct SystemClockDriver {
    SystemClock clock;
    void letPass(std::chrono::nanoseconds) { }
};

struct FakeClockDriver {
    FakeClock clock;
    void letPass(std::chrono::nanoseconds duration) { clock.advance(duration); }
};

template <typename Driver> class ClockSleep : public ::testing::Test {
protected:
    Driver driver;
};

struct DriverNames {
    template <typename Driver> static std::string GetName(int)
    {
        return std::is_same_v<Driver, SystemClockDriver> ? "SystemClock" : "FakeClock";
    }
};

using Drivers = ::testing::Types<SystemClockDriver, FakeClockDriver>;
TYPED_TEST_SUITE(ClockSleep, Drivers, DriverNames);

TYPED_TEST(ClockSleep, CompletesAfterItsDelayAndALaterCancelChangesNothing)
{
    const auto token = CancelToken::create();
    Outcome outcome = Outcome::Pending;
    sleepAndRecord(this->driver.clock, 3ms, token, outcome);
    EXPECT_EQ(outcome, Outcome::Pending);

    this->driver.letPass(3ms);
    ASSERT_TRUE(ends(outcome));
    EXPECT_EQ(outcome, Outcome::Completed);

    token.cancel();
    processEventsFor(2ms);
    EXPECT_EQ(outcome, Outcome::Completed);
}

TYPED_TEST(ClockSleep, AnAlreadyCancelledTokenThrowsWithoutWaiting)
{
    const auto token = CancelToken::create();
    token.cancel();
    Outcome outcome = Outcome::Pending;
    sleepAndRecord(this->driver.clock, 1h, token, outcome);
    EXPECT_EQ(outcome, Outcome::Cancelled);
}

TYPED_TEST(ClockSleep, CancelWakesAPendingSleepOnALaterTurn)
{
    const auto token = CancelToken::create();
    Outcome outcome = Outcome::Pending;
    sleepAndRecord(this->driver.clock, 1h, token, outcome);
    processEventsFor(1ms);

    token.cancel();
    EXPECT_EQ(outcome, Outcome::Pending) << "resumed inside cancel()";
    ASSERT_TRUE(ends(outcome));
    EXPECT_EQ(outcome, Outcome::Cancelled);
}

TYPED_TEST(ClockSleep, NegativeAndZeroDelaysCompleteOnALaterTurn)
{
    for (const auto delay : { 0ns, std::chrono::nanoseconds(-5s), std::chrono::nanoseconds::min() }) {
        SCOPED_TRACE(delay.count());
        Outcome outcome = Outcome::Pending;
        sleepAndRecord(this->driver.clock, delay, {}, outcome);
        EXPECT_EQ(outcome, Outcome::Pending);
        this->driver.letPass(0ns);
        ASSERT_TRUE(ends(outcome));
        EXPECT_EQ(outcome, Outcome::Completed);
    }
}

TYPED_TEST(ClockSleep, HugeDelaysDoNotFireEarly)
{
    const std::chrono::nanoseconds delays[]
        = { Clock::kMaxDelay, std::chrono::nanoseconds::max(), std::chrono::hours(24 * 365 * 200) };
    for (const auto delay : delays) {
        SCOPED_TRACE(delay.count());
        const auto token = CancelToken::create();
        Outcome outcome = Outcome::Pending;
        sleepAndRecord(this->driver.clock, delay, token, outcome);
        this->driver.letPass(std::chrono::hours(24 * 365 * 50));
        processEventsFor(3ms);
        EXPECT_EQ(outcome, Outcome::Pending);

        token.cancel();
        ASSERT_TRUE(ends(outcome));
        EXPECT_EQ(outcome, Outcome::Cancelled);
    }
}

std::chrono::nanoseconds readClock(clockid_t id)
{
    timespec time {};
    clock_gettime(id, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

TEST(SystemClock, ReadsTheWallTimeAndTheBootClock)
{
    const SystemClock clock;
    const qint64 wallBefore = QDateTime::currentMSecsSinceEpoch();
    const Instant now = clock.now();
    EXPECT_GE(now.toMSecsSinceEpoch(), wallBefore);
    EXPECT_LE(now.toMSecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch());

    // The boot clock runs ahead of the monotonic clock by the time spent asleep, never behind it.
    const auto monotonic = readClock(CLOCK_MONOTONIC);
    const auto boot = clock.bootTime();
    EXPECT_GE(boot, monotonic);
    EXPECT_GE(clock.bootTime(), boot);
}

TEST(SystemClock, SleepLastsItsDelayOnTheBootClock)
{
    SystemClock clock;
    const auto start = clock.bootTime();
    Outcome outcome = Outcome::Pending;
    sleepAndRecord(clock, 20ms, {}, outcome);
    ASSERT_TRUE(ends(outcome));
    const auto elapsed = clock.bootTime() - start;
    EXPECT_GE(elapsed, 20ms);
    // Late only by what a busy machine adds, never by anything near a wrong order of magnitude.
    EXPECT_LT(elapsed, 30s);
}

int openDescriptorCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

TEST(SystemClock, ReleasesItsTimerHoweverTheSleepEnds)
{
    SystemClock clock;
    const int before = openDescriptorCount();
    const auto token = CancelToken::create();
    std::vector<Outcome> completed(5, Outcome::Pending);
    std::vector<Outcome> cancelled(5, Outcome::Pending);
    for (auto& outcome : completed)
        sleepAndRecord(clock, 1ms, {}, outcome);
    for (auto& outcome : cancelled)
        sleepAndRecord(clock, 1h, token, outcome);
    token.cancel();

    ASSERT_TRUE(processEventsUntil([&] {
        return std::ranges::none_of(completed, [](Outcome o) { return o == Outcome::Pending; })
            && std::ranges::none_of(cancelled, [](Outcome o) { return o == Outcome::Pending; });
    }));
    EXPECT_EQ(std::ranges::count(completed, Outcome::Completed), 5);
    EXPECT_EQ(std::ranges::count(cancelled, Outcome::Cancelled), 5);
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(Clock, DelayFromSecondsIsClamped)
{
    struct Case {
        double seconds;
        std::chrono::nanoseconds expected;
    };
    const Case cases[] = {
        { 0.3, 300ms },
        { 1.5e-9, 2ns },
        { -1, 0ns },
        { std::nan(""), 0ns },
        { -INFINITY, 0ns },
        { INFINITY, Clock::kMaxDelay },
        { 1e300, Clock::kMaxDelay },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Clock::delayFromSeconds(c.seconds), c.expected);
    }
}

} // namespace
