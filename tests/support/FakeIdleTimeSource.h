#pragma once

#include "CancellableWait.h"
#include "IdleTimeSource.h"

#include <deque>
#include <memory>

namespace tallyfern {

// An idle time set by hand. By default a query answers at once with `reading`, as a local query
// does; with `holdAnswers` each query waits, as one over the bus does, until answerOldest() answers
// it. A test answers every query it holds: a held query keeps the poll waiting on it alive.
class FakeIdleTimeSource final : public IdleTimeSource {
public:
    std::optional<std::chrono::milliseconds> reading;
    bool holdAnswers = false;
    int queries = 0;

    QCoro::Task<std::optional<std::chrono::milliseconds>> idleTime() override
    {
        ++queries;
        if (!holdAnswers)
            co_return reading;
        auto answer = std::make_shared<std::optional<std::chrono::milliseconds>>();
        CancellableWait wait { CancelToken() };
        m_held.push_back({ wait.completer(), answer });
        co_await wait;
        co_return *answer;
    }

    int heldCount() const { return static_cast<int>(m_held.size()); }

    // Answer the oldest or the newest held query; its caller runs on inside this call.
    void answerOldest(std::optional<std::chrono::milliseconds> answer)
    {
        const Held held = m_held.front();
        m_held.pop_front();
        answerHeld(held, answer);
    }
    void answerNewest(std::optional<std::chrono::milliseconds> answer)
    {
        const Held held = m_held.back();
        m_held.pop_back();
        answerHeld(held, answer);
    }

private:
    struct Held {
        CancellableWait::Completer completer;
        std::shared_ptr<std::optional<std::chrono::milliseconds>> answer;
    };

    static void answerHeld(const Held& held, std::optional<std::chrono::milliseconds> answer)
    {
        *held.answer = answer;
        held.completer.completeNow();
    }

    std::deque<Held> m_held;
};

} // namespace tallyfern
