#include "Spawn.h"

#include "LogCategories.h"
#include "SpawnedTasks.h"

#include <QCoreApplication>
#include <QtDebug>

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace tallyfern {

struct TaskHandle::State {
    CancelToken token = CancelToken::create();
    std::atomic<bool> finished { false };
    // Where the task counts until it ends; nowhere when nothing counted tasks as it was spawned.
    SpawnedTasks::Enrolment enrolment;
};

// Takes everything by value so that the frame owns the body, and with it the captures of a
// coroutine lambda, until the task ends.
QCoro::Task<void> TaskHandle::run(std::shared_ptr<State> state, TaskBody body)
{
    std::exception_ptr failure;
    try {
        co_await body(state->token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (const auto kind = loggableFailureKind(failure))
            qCWarning(lcTasks, "A background task ended with %s", kind->constData());
    }
    state->finished = true;
    // The frame ends right after this.
    SpawnedTasks::ended(state->enrolment);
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

namespace {

QByteArray readableTypeName(const std::type_info& type)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? QByteArray(demangled.get()) : QByteArray(type.name());
}

} // namespace

std::optional<QByteArray> loggableFailureKind(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return std::nullopt;
    } catch (const std::exception& exception) {
        // The dynamic type: an API error shows as such, not as a plain std::exception.
        return "an error of type " + readableTypeName(typeid(exception));
    } catch (...) {
        return QByteArray("a thrown value that is no exception");
    }
}

TaskHandle spawn(TaskBody body)
{
    auto state = std::make_shared<TaskHandle::State>();
    state->enrolment = SpawnedTasks::enrol(state->token);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, body = std::move(body)]() mutable { TaskHandle::run(state, std::move(body)); }, Qt::QueuedConnection);
    return TaskHandle(state);
}

} // namespace tallyfern
