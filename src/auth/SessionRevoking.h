#pragma once

#include "CancelToken.h"
#include "OAuthConfiguration.h"
#include "UserSession.h"

#include <QCoroTask>

namespace tallyfern {

// The server sign-out: revokes a session's token on the server. Runs on the main thread.
class SessionRevoking {
public:
    virtual ~SessionRevoking() = default;

    // Ends when the server has confirmed the revocation. Throws AuthorizationError (logoutFailed)
    // for every failure, a cancellation through `token` included.
    virtual QCoro::Task<void> revoke(UserSession session, OAuthConfiguration configuration, CancelToken token = {}) = 0;
};

} // namespace tallyfern
