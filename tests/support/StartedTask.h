#pragma once

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace tallyfern {

// A task started now and left running, for tests that act while it waits: done() turns true
// once it ended, result() hands back its value or rethrows what it threw. The task's frame must
// end before whatever it refers to: a test finishes every task it starts.
template <class T> class StartedTask {
public:
    explicit StartedTask(QCoro::Task<T> task)
        : m_outcome(std::make_shared<Outcome>())
        , m_runner(run(std::move(task), m_outcome))
    { }

    bool done() const { return m_outcome->done; }
    T result()
    {
        if (m_outcome->error)
            std::rethrow_exception(m_outcome->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_outcome->value);
    }

private:
    struct Outcome {
        bool done = false;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value {};
        std::exception_ptr error;
    };

    static QCoro::Task<void> run(QCoro::Task<T> task, std::shared_ptr<Outcome> outcome)
    {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                outcome->value.emplace(co_await task);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }

    std::shared_ptr<Outcome> m_outcome;
    QCoro::Task<void> m_runner;
};

} // namespace tallyfern
