#pragma once

#include "CancelToken.h"

#include <coroutine>
#include <memory>

namespace tallyfern {

// An awaitable that ends either when its owner completes it or when its token is cancelled,
// whichever happens first; the loser changes nothing. A cancelled wait throws Cancelled, also when
// the token is already cancelled as the wait begins; a completed wait returns normally even when the
// token is cancelled before the waiter has run again.
//
// Both complete() and cancellation resume the waiter on a later turn of the main thread's event
// loop, never inside the call that ended the wait. Await each wait once, on the main thread.
class CancellableWait {
    struct State;

public:
    // The owner's side. Safe to keep and call after the wait has ended or gone.
    class Completer {
    public:
        Completer() = default;
        void complete() const;
        // Resumes the waiter inside this call; only for callers whose own state stays valid
        // whatever the waiter does next (a test clock moving virtual time).
        void completeNow() const;
        bool isPending() const;

    private:
        friend class CancellableWait;
        explicit Completer(std::weak_ptr<State> state)
            : m_state(std::move(state))
        { }

        std::weak_ptr<State> m_state;
    };

    explicit CancellableWait(CancelToken token);
    ~CancellableWait();
    CancellableWait(const CancellableWait&) = delete;
    CancellableWait& operator=(const CancellableWait&) = delete;

    Completer completer() const;

    // The wait stays in place while awaited; the compiler only ever holds this small view of it.
    class Awaiter {
    public:
        bool await_ready() const noexcept { return m_wait->isReady(); }
        void await_suspend(std::coroutine_handle<> waiter) { m_wait->suspend(waiter); }
        void await_resume() { m_wait->resume(); }

    private:
        friend class CancellableWait;
        explicit Awaiter(CancellableWait* wait)
            : m_wait(wait)
        { }

        CancellableWait* m_wait;
    };
    Awaiter operator co_await() & noexcept { return Awaiter(this); }

private:
    static void resumeLater(std::weak_ptr<State> state);
    bool isReady() const noexcept;
    void suspend(std::coroutine_handle<> waiter);
    void resume();

    CancelToken m_token;
    std::shared_ptr<State> m_state;
};

} // namespace tallyfern
