#pragma once

#include "CancellableWait.h"
#include "Clock.h"

#include <chrono>
#include <exception>
#include <utility>
#include <vector>

namespace tallyfern {

// A clock for tests: wall time is set by hand, boot time is virtual and moves only through
// advance(). Sleeps wait on the virtual boot clock and are cancelled through their token as on the
// real clock (resuming on a later turn of the event loop). A test ends every sleep it starts, by
// advancing past it or cancelling it: a sleep left pending keeps its coroutine frame alive.
class FakeClock final : public Clock {
public:
    explicit FakeClock(
        Instant now = Instant::fromUnix(1'700'000'000), std::chrono::nanoseconds bootTime = std::chrono::hours(1));

    Instant now() const override { return m_now; }
    std::chrono::nanoseconds bootTime() const override { return m_bootTime; }
    // A delay of 0 (or less) is due at once and completes on the next advance(), advance(0) too.
    QCoro::Task<void> sleep(std::chrono::nanoseconds delay, CancelToken token = {}) override;

    // Moves the wall time alone, as when the computer's clock is set.
    void setNow(Instant now) { m_now = now; }
    // Moves wall and boot time forward. Due sleeps complete one at a time in deadline order (equal
    // deadlines in the order they were requested), each with the clocks at its deadline, and their
    // sleepers run inside this call, so a sleeper that sleeps again within the span wakes again.
    void advance(std::chrono::nanoseconds duration);
    // Advances to the earliest pending sleep and completes it; false when none is pending.
    bool advanceToNextSleep();

    // Every later sleep of exactly `delay` fails at once with `failure`, as a clock that cannot arm
    // a timer does (it is still counted among the requested delays).
    void failSleepsOf(std::chrono::nanoseconds delay, std::exception_ptr failure)
    {
        m_failingSleeps.push_back({ delay, std::move(failure) });
    }

    // Every delay asked of sleep(), as given, in order.
    const std::vector<std::chrono::nanoseconds>& requestedDelays() const { return m_requestedDelays; }
    void clearRequestedDelays() { m_requestedDelays.clear(); }
    // Sleeps neither completed nor cancelled.
    int pendingSleepCount() const;

private:
    struct Sleeper {
        std::chrono::nanoseconds deadline;
        CancellableWait::Completer completer;
    };

    void moveTo(std::chrono::nanoseconds bootTime);
    // Completes the earliest pending sleep due by `limit`; false when there is none.
    bool wakeFirstDue(std::chrono::nanoseconds limit);

    Instant m_now;
    std::chrono::nanoseconds m_bootTime;
    std::vector<Sleeper> m_sleepers;
    std::vector<std::chrono::nanoseconds> m_requestedDelays;
    std::vector<std::pair<std::chrono::nanoseconds, std::exception_ptr>> m_failingSleeps;
};

} // namespace tallyfern
