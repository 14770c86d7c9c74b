#include "CancellableWait.h"

#include <QCoreApplication>

#include <atomic>

namespace tallyfern {

struct CancellableWait::State {
    enum class Outcome { Pending, Completed, Cancelled };

    std::atomic<Outcome> outcome { Outcome::Pending };
    std::coroutine_handle<> waiter;
    CancelToken::Registration registration;

    // True for the first of completion and cancellation only.
    bool end(Outcome to)
    {
        Outcome expected = Outcome::Pending;
        return outcome.compare_exchange_strong(expected, to);
    }
};

// The waiter may already be gone when the event arrives (its frame destroyed without resuming), so
// the posted call holds the state weakly.
void CancellableWait::resumeLater(std::weak_ptr<State> weakState)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weakState] {
            if (const auto state = weakState.lock(); state && state->waiter)
                state->waiter.resume();
        },
        Qt::QueuedConnection);
}

CancellableWait::CancellableWait(CancelToken token)
    : m_token(std::move(token))
    , m_state(std::make_shared<State>())
{ }

CancellableWait::~CancellableWait() = default;

CancellableWait::Completer CancellableWait::completer() const
{
    return Completer(m_state);
}

bool CancellableWait::isReady() const noexcept
{
    return m_state->outcome.load() != State::Outcome::Pending || m_token.isCancelled();
}

void CancellableWait::suspend(std::coroutine_handle<> waiter)
{
    m_state->waiter = waiter;
    // Registered only now that there is a waiter to wake; a cancellation that slipped in since
    // await_ready() runs the callback right here, which still resumes on a later turn.
    m_state->registration = m_token.onCancel([weakState = std::weak_ptr<State>(m_state)] {
        if (const auto state = weakState.lock(); state && state->end(State::Outcome::Cancelled))
            resumeLater(weakState);
    });
}

void CancellableWait::resume()
{
    m_state->registration.reset();
    if (m_state->outcome.load() != State::Outcome::Completed) {
        m_state->end(State::Outcome::Cancelled);
        throw Cancelled();
    }
}

void CancellableWait::Completer::complete() const
{
    if (const auto state = m_state.lock(); state && state->end(State::Outcome::Completed) && state->waiter)
        resumeLater(m_state);
}

void CancellableWait::Completer::completeNow() const
{
    if (const auto state = m_state.lock(); state && state->end(State::Outcome::Completed) && state->waiter)
        state->waiter.resume();
}

bool CancellableWait::Completer::isPending() const
{
    const auto state = m_state.lock();
    return state && state->outcome.load() == State::Outcome::Pending;
}

} // namespace tallyfern
