#pragma once

#include "ReadinessRules.h"
#include "ResponseContext.h"

#include <QtGlobal>

#include <functional>
#include <vector>

namespace tallyfern {

class AuthManager;
class Clock;
class TrackerStateWriter;

// What every part of the application model checks its asynchronous results and its commands
// against: the sign-in generation and owner of a response, the count of commands, and the
// readiness rules over the published state. Main thread only.
class SessionContext {
public:
    // What is fixed once the model has its collaborators.
    struct Fixed {
        // The session manager was built for the model's server.
        bool authConfigurationIsCompatible = false;
        // A tracking interface was injected instead of the model's own.
        bool hasCustomAPI = false;
        // The tracking interface is the offline layer, which must take the owner first.
        bool usesOfflineTrackingLayer = false;
    };

    SessionContext(const TrackerStateWriter& published, const AuthManager& auth, const Clock& clock, Fixed fixed);
    SessionContext(const SessionContext&) = delete;
    SessionContext& operator=(const SessionContext&) = delete;

    // The sign-in generation and owner that results of asynchronous work are checked against.
    ResponseContext responseContext() const;
    // A result captured under `context` may still be applied: no invalidation since, and both the
    // model and the session manager still show its owner.
    bool isCurrent(const ResponseContext& context) const;
    // Makes every earlier context stale, lets each part forget what belonged to the session (in
    // the order they asked), and answers the new context.
    ResponseContext invalidate();
    void onInvalidate(std::function<void()> forget);
    qint64 generation() const { return m_generation; }

    // Counts commands; a refresh applies its snapshot only while the count is unchanged.
    qint64 actionGeneration() const { return m_actionGeneration; }
    void countCommand() { ++m_actionGeneration; }

    // The offline layer has accepted the current owner.
    bool offlineOwnerReady() const { return m_offlineOwnerReady; }
    void setOfflineOwnerReady(bool ready) { m_offlineOwnerReady = ready; }

    const Fixed& fixed() const { return m_fixed; }
    bool authConfigurationIsCompatible() const { return m_fixed.authConfigurationIsCompatible; }

    // Readiness, evaluated afresh on every call.
    ReadinessRules readiness() const;
    bool requiresSignIn() const;
    bool canAccessRemoteAPI() const;
    bool canUseTracker() const;
    // Commands on recorded time need a new sign-in, the server out of reach, or the offline owner
    // not ready.
    bool commandsNeedSignIn() const;

private:
    const TrackerStateWriter& m_published;
    const AuthManager& m_auth;
    const Clock& m_clock;
    const Fixed m_fixed;
    qint64 m_generation = 0;
    qint64 m_actionGeneration = 0;
    bool m_offlineOwnerReady = false;
    std::vector<std::function<void()>> m_forgetters;
};

} // namespace tallyfern
