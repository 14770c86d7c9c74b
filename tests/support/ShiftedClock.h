#pragma once

#include "SystemClock.h"

#include <chrono>

namespace tallyfern {

// The real clock, which a test can move forward at once, as when minutes pass while the user is
// away: the wall and boot readings are the system's plus the time skipped so far, so the two
// keep agreeing. Sleeps are the system's; a skip does not shorten one that already runs.
class ShiftedClock final : public Clock {
public:
    Instant now() const override { return m_system.now().addSeconds(qint64(m_skipped.count())); }
    std::chrono::nanoseconds bootTime() const override { return m_system.bootTime() + m_skipped; }
    QCoro::Task<void> sleep(std::chrono::nanoseconds delay, CancelToken token = {}) override
    {
        return m_system.sleep(delay, std::move(token));
    }

    void skip(std::chrono::seconds duration) { m_skipped += duration; }

private:
    SystemClock m_system;
    std::chrono::seconds m_skipped { 0 };
};

} // namespace tallyfern
