#pragma once

#include <coroutine>

namespace tallyfern {

// `co_await nextEventLoopTurn()` lets everything already queued on the main thread's event loop run
// first: the waiter resumes on a later turn, as a queued call of the application object. Main
// thread only, with an application object.
class nextEventLoopTurn {
public:
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const;
    void await_resume() const noexcept { }
};

} // namespace tallyfern
