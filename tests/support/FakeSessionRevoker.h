#pragma once

#include "AuthorizationError.h"
#include "CancellableWait.h"
#include "SessionRevoking.h"

#include <memory>
#include <optional>
#include <vector>

namespace tallyfern {

// A server sign-out for tests. Each revoke() is recorded; it ends at once with `nextFailure` (or
// success), unless `holdCalls` is set: then it waits until the test calls release(). A cancelled
// token ends a held call with logoutFailed, as the real call does.
class FakeSessionRevoker final : public SessionRevoking {
public:
    struct Call {
        UserSession session;
        OAuthConfiguration configuration;
        std::optional<AuthorizationError> failure;
        CancellableWait::Completer completer;
    };

    QCoro::Task<void> revoke(UserSession session, OAuthConfiguration configuration, CancelToken token = {}) override
    {
        auto call = std::make_shared<Call>(Call { std::move(session), std::move(configuration), nextFailure, {} });
        m_calls.push_back(call);
        if (holdCalls) {
            CancellableWait wait(token);
            call->completer = wait.completer();
            try {
                co_await wait;
            } catch (const Cancelled&) {
                call->failure = AuthorizationError::logoutFailed(QStringLiteral("cancelled"));
            }
        }
        if (call->failure)
            throw *call->failure;
    }

    // Ends a held call with `failure`, or with success.
    void release(int index, std::optional<AuthorizationError> failure = std::nullopt)
    {
        Call& call = *m_calls.at(static_cast<size_t>(index));
        call.failure = std::move(failure);
        call.completer.complete();
    }

    int callCount() const { return static_cast<int>(m_calls.size()); }
    const Call& call(int index) const { return *m_calls.at(static_cast<size_t>(index)); }

    std::optional<AuthorizationError> nextFailure;
    bool holdCalls = false;

private:
    std::vector<std::shared_ptr<Call>> m_calls;
};

} // namespace tallyfern
