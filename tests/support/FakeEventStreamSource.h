#pragma once

#include "APIError.h"
#include "CancelToken.h"
#include "Clock.h"
#include "EventStreamSource.h"

#include <chrono>

namespace tallyfern {

// An event-stream source whose openings never answer: each waits on the clock until its token is
// cancelled. Counts the openings and the cancelled ones. Outlives every opening it started.
class FakeEventStreamSource final : public EventStreamSource {
public:
    explicit FakeEventStreamSource(Clock& clock)
        : m_clock(clock)
    { }

    int opens = 0;
    int cancelled = 0;

    QCoro::Task<EventStreamConnection> openEventStream(std::optional<QString>, CancelToken token) override
    {
        ++opens;
        try {
            co_await m_clock.sleep(std::chrono::hours(24), token);
        } catch (const Cancelled&) {
            ++cancelled;
            throw;
        }
        throw APIError::offline();
    }

private:
    Clock& m_clock;
};

} // namespace tallyfern
