#include "Spawn.h"

#include <QCoreApplication>
#include <QtDebug>

#include <atomic>
#include <exception>

namespace tallyfern {

struct TaskHandle::State {
    CancelToken token = CancelToken::create();
    std::atomic<bool> finished { false };
};

// Takes everything by value so that the frame owns the body, and with it the captures of a
// coroutine lambda, until the task ends.
QCoro::Task<void> TaskHandle::run(std::shared_ptr<State> state, TaskBody body)
{
    try {
        co_await body(state->token);
    } catch (const Cancelled&) {
    } catch (const std::exception& error) {
        qWarning("A background task ended with an error: %s", error.what());
    } catch (...) {
        qWarning("A background task ended with an unknown error");
    }
    state->finished = true;
}

void TaskHandle::cancel() const
{
    if (m_state)
        m_state->token.cancel();
}

bool TaskHandle::isCancelled() const
{
    return m_state && m_state->token.isCancelled();
}

bool TaskHandle::isFinished() const
{
    return !m_state || m_state->finished.load();
}

CancelToken TaskHandle::token() const
{
    return m_state ? m_state->token : CancelToken();
}

TaskHandle spawn(TaskBody body)
{
    auto state = std::make_shared<TaskHandle::State>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, body = std::move(body)]() mutable { TaskHandle::run(state, std::move(body)); }, Qt::QueuedConnection);
    return TaskHandle(state);
}

} // namespace tallyfern
