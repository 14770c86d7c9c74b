#pragma once

#include "UserSession.h"

#include <QCoroTask>

#include <optional>

namespace tallyfern {

// Where the signed-in session survives restarts. Every call is asynchronous (the keychain may wait
// for the user or hang) and throws on failure; a failure never reads as "no session". Await each
// call on the main thread; the store must outlive its calls.
class TokenStoring {
public:
    TokenStoring() = default;
    TokenStoring(const TokenStoring&) = delete;
    TokenStoring& operator=(const TokenStoring&) = delete;
    virtual ~TokenStoring() = default;

    // The saved session, or nullopt when none is saved.
    virtual QCoro::Task<std::optional<UserSession>> load() = 0;
    // Replaces whatever was saved before.
    virtual QCoro::Task<void> save(UserSession session) = 0;
    // Succeeds when nothing was saved.
    virtual QCoro::Task<void> clear() = 0;
};

} // namespace tallyfern
