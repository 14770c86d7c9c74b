#include "EventStreamLines.h"

namespace tallyfern {

std::shared_ptr<EventStreamLines> EventStreamLines::create()
{
    return std::shared_ptr<EventStreamLines>(new EventStreamLines());
}

EventStreamLines::~EventStreamLines() = default;

QCoro::Task<std::optional<QString>> EventStreamLines::next(CancelToken token)
{
    // A waiting consumer keeps the sequence, and with it the producer, alive.
    const std::shared_ptr<EventStreamLines> self = shared_from_this();
    for (;;) {
        token.throwIfCancelled();
        if (!m_lines.empty()) {
            QString line = std::move(m_lines.front());
            m_lines.pop_front();
            co_return line;
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_ended)
            co_return std::nullopt;
        CancellableWait arrival(token);
        m_waiter = arrival.completer();
        co_await arrival;
    }
}

void EventStreamLines::cancel()
{
    if (!m_ended) {
        m_ended = true;
        m_failure = std::make_exception_ptr(Cancelled());
    }
    m_lines.clear();
    m_producer.reset();
    wake();
}

void EventStreamLines::deliver(QString line)
{
    if (m_ended)
        return;
    m_lines.push_back(std::move(line));
    wake();
}

void EventStreamLines::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    wake();
}

void EventStreamLines::fail(std::exception_ptr failure)
{
    if (m_ended)
        return;
    m_ended = true;
    m_failure = std::move(failure);
    wake();
}

void EventStreamLines::wake()
{
    // Resumes the consumer on a later turn, never inside the producer's call.
    m_waiter.complete();
}

} // namespace tallyfern
