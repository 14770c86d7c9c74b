#pragma once

#include "ProcessEvents.h"

#include <QCoroTask>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <type_traits>

namespace tallyfern {

// Runs a task on the test's event loop until it ends and hands back its result, or rethrows what
// it threw (QCoro::waitFor loses exceptions and would wait forever). A task that does not end in
// time aborts the test binary: its frame still refers to this function's locals.
template <class T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = kConditionTimeout)
{
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result {};
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper();
    if (!processEventsUntil([&] { return done; }, timeout)) {
        std::fputs("runTask: the task did not finish in time\n", stderr);
        std::abort();
    }
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace tallyfern
