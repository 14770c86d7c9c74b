#pragma once

#include "AuthState.h"
#include "Instant.h"

namespace tallyfern {

class OAuthConfiguration;
class ServerConfiguration;

// Whether the user must sign in again, whether the model may reach the server and whether the
// tracker is usable: pure answers over the model's state at one moment, computed afresh on every
// question and never stored.
struct ReadinessRules {
    AuthState authState;
    // The offline layer (or the session's expiry) has declared the stored session unusable.
    bool offlineNeedsSignIn = false;
    // The offline layer has taken the current session's owner.
    bool offlineOwnerReady = false;
    // The session manager was built for the model's server.
    bool authConfigurationIsCompatible = false;
    // A tracking interface was injected instead of the model's own.
    bool hasCustomAPI = false;
    // The tracking interface is the offline tracking layer, which must have taken the owner first.
    bool usesOfflineTrackingLayer = false;

    // A session is present, and it has expired at `now` (an expiry equal to `now` counts) or the
    // offline layer needs a new sign-in.
    bool requiresSignIn(Instant now) const;
    // The owner is ready where the offline layer needs it, the configuration belongs to the
    // server, and shouldAccessRemoteAPI() holds.
    bool canAccessRemoteAPI() const;
    // No new sign-in required and the server may be reached.
    bool canUseTracker(Instant now) const;
    // Commands on recorded time must wait for a sign-in: one is required, the server may not be
    // reached, or the offline layer has not taken the owner yet.
    bool commandsNeedSignIn(Instant now) const;

    // An injected tracking interface, or any session, expired or not.
    static bool shouldAccessRemoteAPI(bool hasCustomAPI, const AuthState& authState);
    // The OAuth configuration was built for `server`: it embeds an equal server configuration, its
    // three endpoints are the server's, and its callback scheme is the server's. Client id, scopes,
    // callback path, workspace domain and the workspace choice are not compared.
    static bool isCompatible(const OAuthConfiguration& configuration, const ServerConfiguration& server);
};

} // namespace tallyfern
