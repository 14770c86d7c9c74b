#pragma once

#include <QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace tallyfern {

namespace detail {

// Logs, in the `tallyfern.ui` category, the kind of what a command or its callback threw.
void logCommandFailure(const std::exception_ptr& failure);

template <class T> QCoro::Task<std::optional<T>> containedCommand(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    try {
        co_return std::optional<T>(co_await task);
    } catch (...) {
        failure = std::current_exception();
    }
    logCommandFailure(failure);
    co_return std::nullopt;
}

// Whether the command ended normally.
QCoro::Task<bool> containedCommand(QCoro::Task<void> task);

template <class Callback, class... Args> void invokeContained(const Callback& callback, Args&&... args)
{
    if (!callback)
        return;
    try {
        callback(std::forward<Args>(args)...);
    } catch (...) {
        logCommandFailure(std::current_exception());
    }
}

} // namespace detail

// How a widget runs a model command: the task runs on, and when it ends `onDone` receives its
// result, unless `context` (the widget) is gone by then, in which case the result is dropped. The
// callback runs on the turn the task ends, inside this call when the task has already ended.
//
// Model commands report failures in their results and do not throw. Should something escape the
// task anyway, or the callback, it ends there: its kind is logged, the callback is not called, and
// nothing crosses the event loop. A task that ends with Cancelled drops the result without a log.
template <class T>
void runCommand(QObject* context, QCoro::Task<T> task, std::type_identity_t<std::function<void(T)>> onDone = {})
{
    QCoro::connect(
        detail::containedCommand(std::move(task)), context, [onDone = std::move(onDone)](std::optional<T> result) {
            if (result)
                detail::invokeContained(onDone, std::move(*result));
        });
}

void runCommand(QObject* context, QCoro::Task<void> task, std::function<void()> onDone = {});

} // namespace tallyfern
