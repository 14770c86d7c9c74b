#pragma once

#include "UserSession.h"

#include <optional>

namespace tallyfern {

// Where the signed-in session survives restarts. Every call is synchronous, runs on the caller's
// thread and throws on failure; a failure never reads as "no session".
class TokenStoring {
public:
    TokenStoring() = default;
    TokenStoring(const TokenStoring&) = delete;
    TokenStoring& operator=(const TokenStoring&) = delete;
    virtual ~TokenStoring() = default;

    // The saved session, or nullopt when none is saved.
    virtual std::optional<UserSession> load() = 0;
    // Replaces whatever was saved before.
    virtual void save(const UserSession& session) = 0;
    // Succeeds when nothing was saved.
    virtual void clear() = 0;
};

} // namespace tallyfern
