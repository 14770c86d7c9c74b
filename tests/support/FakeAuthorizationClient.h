#pragma once

#include "AuthorizationClient.h"
#include "AuthorizationError.h"
#include "CancellableWait.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tallyfern {

// A browser sign-in that waits until the test answers it. Every authorize() is recorded with its
// configuration and token and waits until answered with answer() or fail(), or until its token is
// cancelled (then it throws Cancelled, as the real client does; with `ignoresCancellation` it
// waits for its answer all the same). Answers resume the sign-in on a
// later turn of the event loop.
class FakeAuthorizationClient final : public AuthorizationClient {
public:
    struct Call {
        OAuthConfiguration configuration;
        CancelToken token;
        std::optional<UserSession> session;
        std::exception_ptr failure;
        CancellableWait::Completer completer;
        // Set once authorize() has ended, as the caller resumes.
        bool returned = false;

        bool isWaiting() const { return completer.isPending(); }
    };

    QCoro::Task<UserSession> authorize(OAuthConfiguration configuration, CancelToken token = {}) override
    {
        auto call = std::make_shared<Call>(Call { std::move(configuration), token, {}, {}, {} });
        m_calls.push_back(call);
        CancellableWait wait(ignoresCancellation ? CancelToken() : token);
        call->completer = wait.completer();
        try {
            co_await wait;
        } catch (...) {
            call->returned = true;
            throw;
        }
        call->returned = true;
        if (call->failure)
            std::rethrow_exception(call->failure);
        co_return *call->session;
    }

    void cancelAuthorization() override
    {
        ++m_cancelAuthorizationCount;
        for (const auto& call : m_calls) {
            if (call->isWaiting())
                fail(*call, std::make_exception_ptr(AuthorizationError::cancelled()));
        }
    }

    static void answer(Call& call, UserSession session)
    {
        call.session = std::move(session);
        call.completer.complete();
    }
    static void fail(Call& call, std::exception_ptr failure)
    {
        call.failure = std::move(failure);
        call.completer.complete();
    }

    int callCount() const { return static_cast<int>(m_calls.size()); }
    Call& call(int index) { return *m_calls.at(static_cast<size_t>(index)); }
    Call& lastCall() { return *m_calls.back(); }
    int cancelAuthorizationCount() const { return m_cancelAuthorizationCount; }

    bool ignoresCancellation = false;

private:
    std::vector<std::shared_ptr<Call>> m_calls;
    int m_cancelAuthorizationCount = 0;
};

} // namespace tallyfern
