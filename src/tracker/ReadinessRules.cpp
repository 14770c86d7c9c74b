/*
 * Answers the readiness questions from the struct's flags and auth state. requiresSignIn and
 * canAccessRemoteAPI are the two base checks, and canUseTracker and commandsNeedSignIn combine
 * them. The static helpers take their inputs as arguments, so they can be asked without building a
 * ReadinessRules.
 */
#include "ReadinessRules.h"

#include "OAuthConfiguration.h"
#include "ServerConfiguration.h"

namespace tallyfern {

bool ReadinessRules::requiresSignIn(Instant now) const
{
    const std::optional<UserSession> session = authState.session();
    // Without any session there is nothing to sign in again to, so even a set offlineNeedsSignIn
    // yields false.
    if (!session)
        return false;
    return offlineNeedsSignIn || session->isExpired(now);
}

bool ReadinessRules::canAccessRemoteAPI() const
{
    // The offline layer's check comes first: while usesOfflineTrackingLayer holds and the owner is
    // not yet taken, the answer is false whatever the session or configuration.
    if (usesOfflineTrackingLayer && !offlineOwnerReady)
        return false;
    if (!authConfigurationIsCompatible)
        return false;
    return shouldAccessRemoteAPI(hasCustomAPI, authState);
}

bool ReadinessRules::canUseTracker(Instant now) const
{
    return !requiresSignIn(now) && canAccessRemoteAPI();
}

bool ReadinessRules::commandsNeedSignIn(Instant now) const
{
    return requiresSignIn(now) || !canAccessRemoteAPI() || (usesOfflineTrackingLayer && !offlineOwnerReady);
}

bool ReadinessRules::shouldAccessRemoteAPI(bool hasCustomAPI, const AuthState& authState)
{
    return hasCustomAPI || authState.is<AuthState::SignedIn>();
}

bool ReadinessRules::isCompatible(const OAuthConfiguration& configuration, const ServerConfiguration& server)
{
    // A configuration with no embedded server configuration is never compatible. Otherwise its own
    // endpoints and callback scheme must match the server's as well as the embedded copy.
    const std::optional<ServerConfiguration>& embedded = configuration.serverConfiguration();
    // ServerConfiguration's equality compares the flag and the six addresses.
    return embedded && *embedded == server && configuration.authorizationURL() == server.authorizationURL()
        && configuration.tokenURL() == server.tokenURL() && configuration.logoutURL() == server.logoutURL()
        && configuration.callbackScheme() == server.callbackScheme();
}

} // namespace tallyfern
