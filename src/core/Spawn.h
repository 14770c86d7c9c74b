#pragma once

#include "CancelToken.h"

#include <QByteArray>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tallyfern {

using TaskBody = std::function<QCoro::Task<void>(CancelToken)>;

// The handle of a task started with spawn(). Copies refer to the same task; dropping every copy
// neither cancels nor stops it. A default-constructed handle refers to no task: it is finished and
// never cancelled.
class TaskHandle {
public:
    TaskHandle() = default;

    // Cooperative: sets the task's token, which wakes a sleep waiting on it (on a later turn) with
    // Cancelled; work the task does past that point runs on until it checks the token. May be
    // called from any thread.
    void cancel() const;
    bool isCancelled() const;
    bool isFinished() const;
    CancelToken token() const;

private:
    struct State;
    friend TaskHandle spawn(TaskBody body);
    explicit TaskHandle(std::shared_ptr<State> state)
        : m_state(std::move(state))
    { }
    static QCoro::Task<void> run(std::shared_ptr<State> state, TaskBody body);

    std::shared_ptr<State> m_state;
};

// Starts `body` on a later turn of the main thread's event loop, with the token of the returned
// handle; a task cancelled before it starts still starts and sees its token cancelled. The body is
// kept alive until the task ends, so a coroutine lambda may use its captures throughout. Whatever
// the task throws ends it there: Cancelled silently, anything else with a warning that names only
// the kind of failure.
TaskHandle spawn(TaskBody body);

// The kind of a failure, fit for a log: the name of the exception's type, never its message, which
// may carry text from the server. Nothing for Cancelled, which is no failure.
std::optional<QByteArray> loggableFailureKind(const std::exception_ptr& error);

} // namespace tallyfern
