/*
 * Holds the non-template side of running a widget's command: logging what escaped, catching it
 * around a task with no result, and calling the callback only when the task ended normally.
 */
#include "RunCommand.h"

#include "LogCategories.h"
#include "Spawn.h"

namespace tallyfern {

namespace detail {

void logCommandFailure(const std::exception_ptr& failure)
{
    // Nothing is logged when loggableFailureKind gives no kind for the failure.
    if (const auto kind = loggableFailureKind(failure))
        qCWarning(lcUi, "A command ended with %s", kind->constData());
}

QCoro::Task<bool> containedCommand(QCoro::Task<void> task)
{
    std::exception_ptr failure;
    try {
        co_await task;
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    logCommandFailure(failure);
    co_return false;
}

} // namespace detail

void runCommand(QObject* context, QCoro::Task<void> task, std::function<void()> onDone)
{
    // The continuation is tied to `context`, so once that object is destroyed the lambda does not
    // run and `onDone` is dropped unused.
    QCoro::connect(detail::containedCommand(std::move(task)), context, [onDone = std::move(onDone)](bool succeeded) {
        if (succeeded)
            detail::invokeContained(onDone);
    });
}

} // namespace tallyfern
