#pragma once

#include "CancelToken.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

class QNetworkReply;

namespace tallyfern {

// Watches one reply while it is awaited. It aborts the reply after `timeout` without progress (our
// own inactivity timer rather than Qt's transfer time-out, whose abort cannot be told apart from
// a cancellation) and when `token` is cancelled, from any thread (the abort is posted to the main
// thread). Lives on the awaiting coroutine's frame, on the main thread; after stop() or its end it
// aborts nothing.
class ReplyWatch {
public:
    ReplyWatch(QNetworkReply* reply, std::chrono::milliseconds timeout, const CancelToken& token);
    ReplyWatch(const ReplyWatch&) = delete;
    ReplyWatch& operator=(const ReplyWatch&) = delete;

    // The reply has ended: no later abort.
    void stop();
    bool timedOut() const { return m_flags->timedOut; }
    bool cancelled() const { return m_flags->cancelled; }

private:
    struct Flags {
        bool timedOut = false;
        bool cancelled = false;
    };

    std::shared_ptr<Flags> m_flags = std::make_shared<Flags>();
    QTimer m_inactivity;
    CancelToken::Registration m_registration;
};

} // namespace tallyfern
