#pragma once

#include "CancelToken.h"
#include "Instant.h"

#include <QCoroTask>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tallyfern {

// The source of the current time and of waits. Everything runs on the main thread; the clock
// outlives every sleep it has started.
class Clock {
public:
    // Every delay handed to a timer is clamped to this (about 100 years).
    static constexpr std::chrono::nanoseconds kMaxDelay = std::chrono::hours(24) * 36525;

    virtual ~Clock() = default;

    // The wall time.
    virtual Instant now() const = 0;
    // The boot clock: monotonic, keeps counting while the computer sleeps, ignores changes of the
    // wall time. Only differences between readings mean anything.
    virtual std::chrono::nanoseconds bootTime() const = 0;

    // Waits `delay` on the boot clock, on a later turn of the event loop even for a delay of 0.
    // Negative delays count as 0. Throws Cancelled when the token is cancelled before the sleep has
    // completed, including when it is cancelled already; a completed sleep never throws.
    virtual QCoro::Task<void> sleep(std::chrono::nanoseconds delay, CancelToken token = {}) = 0;

    static constexpr std::chrono::nanoseconds clampedDelay(std::chrono::nanoseconds delay)
    {
        return delay < std::chrono::nanoseconds::zero() ? std::chrono::nanoseconds::zero() : std::min(delay, kMaxDelay);
    }

    // A delay from a number of seconds, clamped like clampedDelay(); not a number counts as 0.
    static std::chrono::nanoseconds delayFromSeconds(double seconds)
    {
        if (!(seconds > 0))
            return std::chrono::nanoseconds::zero();
        if (seconds >= std::chrono::duration<double>(kMaxDelay).count())
            return kMaxDelay;
        return std::chrono::nanoseconds(std::llround(seconds * 1e9));
    }
};

} // namespace tallyfern
