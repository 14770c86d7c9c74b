#pragma once

#include "CancelToken.h"
#include "OAuthConfiguration.h"
#include "UserSession.h"

#include <QCoroTask>

namespace tallyfern {

// The browser sign-in: the authorisation-code flow with PKCE, ending in a signed-in session.
// Main thread only.
class AuthorizationClient {
public:
    virtual ~AuthorizationClient() = default;

    // Throws AuthorizationError (every case but logoutFailed), or Cancelled when `token` is
    // cancelled while the sign-in runs.
    virtual QCoro::Task<UserSession> authorize(OAuthConfiguration configuration, CancelToken token = {}) = 0;

    // Ends a sign-in that waits for the browser exactly as if the user had cancelled it in the
    // browser (authorize() throws AuthorizationError::cancelled): the desktop's browser cannot
    // tell us that its window was closed. Does nothing when no sign-in waits.
    virtual void cancelAuthorization() = 0;
};

} // namespace tallyfern
