#pragma once

#include "Clock.h"

namespace tallyfern {

// The real clock. Sleeps run on a CLOCK_BOOTTIME timerfd watched by the main thread's event loop,
// so they count time the computer spends asleep.
class SystemClock final : public Clock {
public:
    Instant now() const override;
    std::chrono::nanoseconds bootTime() const override;
    // Throws std::system_error when the system refuses a timer.
    QCoro::Task<void> sleep(std::chrono::nanoseconds delay, CancelToken token = {}) override;
};

} // namespace tallyfern
