#pragma once

#include "SystemClock.h"

#include <chrono>
#include <optional>

namespace tallyfern {

// The real clock, which a test can move forward at once, as when minutes pass while the user is
// away, or hold still for a while, as if no time passed meanwhile. The wall and boot readings are
// the system's shifted by one offset, so the two keep agreeing. Sleeps are the system's: neither
// a skip nor a hold changes one that already runs.
class ShiftedClock final : public Clock {
public:
    Instant now() const override { return m_held ? m_held->wall : m_system.now().addNanoseconds(m_offset.count()); }
    std::chrono::nanoseconds bootTime() const override
    {
        return m_held ? m_held->boot : m_system.bootTime() + m_offset;
    }
    QCoro::Task<void> sleep(std::chrono::nanoseconds delay, CancelToken token = {}) override
    {
        return m_system.sleep(delay, std::move(token));
    }

    void skip(std::chrono::nanoseconds duration)
    {
        if (m_held) {
            m_held->wall = m_held->wall.addNanoseconds(duration.count());
            m_held->boot += duration;
        }
        m_offset += duration;
    }
    // The readings stand still until release(); they then go on from where they stood.
    void hold()
    {
        if (!m_held)
            m_held = Readings { now(), bootTime() };
    }
    void release()
    {
        if (!m_held)
            return;
        m_offset = m_held->boot - m_system.bootTime();
        m_held.reset();
    }

private:
    struct Readings {
        Instant wall;
        std::chrono::nanoseconds boot;
    };

    SystemClock m_system;
    std::chrono::nanoseconds m_offset { 0 };
    std::optional<Readings> m_held;
};

} // namespace tallyfern
