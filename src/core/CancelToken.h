#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

namespace tallyfern {

// The error an operation ends with when it is cancelled: a cancelled sleep, a cancelled transfer.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override;
};

// A cheap, copyable handle to one cancellation flag; every copy shares the flag. A
// default-constructed token can never be cancelled; create() makes one that can. Cancelling is
// final and may happen on any thread.
class CancelToken {
public:
    // Keeps a callback registered for as long as it lives; moving transfers the registration.
    class Registration {
    public:
        Registration() = default;
        void reset() { m_callback.reset(); }

    private:
        friend class CancelToken;
        using Callback = std::stop_callback<std::function<void()>>;
        explicit Registration(std::unique_ptr<Callback> callback)
            : m_callback(std::move(callback))
        { }

        std::unique_ptr<Callback> m_callback;
    };

    CancelToken() = default;
    static CancelToken create();

    // Sets the flag and runs the registered callbacks; later calls do nothing.
    void cancel() const;
    bool isCancelled() const { return m_source.stop_requested(); }
    // Throws Cancelled when the flag is set: the check a cooperative task makes.
    void throwIfCancelled() const;

    // The callback runs once: inside cancel(), on the thread that cancels, or at once inside this
    // call when the token is already cancelled. It must only record the cancellation and post any
    // further work to the event loop (a queued resume, a queued abort); resuming a coroutine inline
    // would run the task inside its canceller. Destroying the registration unregisters the callback
    // (waiting for it when it is running on another thread). A token that can never be cancelled
    // registers nothing.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

private:
    explicit CancelToken(std::stop_source source)
        : m_source(std::move(source))
    { }

    std::stop_source m_source { std::nostopstate };
};

} // namespace tallyfern
