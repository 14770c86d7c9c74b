/*
 * Checks asynchronous results against a generation counter and the storage owner seen by both the
 * published state and the session manager. Invalidating bumps the generation and runs the
 * registered forget callbacks, and each readiness query rebuilds its rules from published state
 * plus the fixed flags.
 */
#include "SessionContext.h"

#include "AuthManager.h"
#include "Clock.h"
#include "TrackerStateWriter.h"

namespace tallyfern {

SessionContext::SessionContext(
    const TrackerStateWriter& published, const AuthManager& auth, const Clock& clock, Fixed fixed)
    : m_published(published)
    , m_auth(auth)
    , m_clock(clock)
    , m_fixed(fixed)
{ }

ResponseContext SessionContext::responseContext() const
{
    return ResponseContext { m_generation, storageOwnerOf(m_published.state().authState) };
}

bool SessionContext::isCurrent(const ResponseContext& context) const
{
    // A context fails as soon as either side shows another owner, for instance while the published
    // state has not yet caught up with a new sign-in.
    return context.generation == m_generation && context.ownerUserID == storageOwnerOf(m_published.state().authState)
        && context.ownerUserID == storageOwnerOf(m_auth.state());
}

ResponseContext SessionContext::invalidate()
{
    // The generation rises before the forgetters run, so any isCurrent check they make on an older
    // context already fails; the returned context carries the new generation.
    ++m_generation;
    for (const std::function<void()>& forget : m_forgetters)
        forget();
    return responseContext();
}

void SessionContext::onInvalidate(std::function<void()> forget)
{
    m_forgetters.push_back(std::move(forget));
}

ReadinessRules SessionContext::readiness() const
{
    const TrackerState& state = m_published.state();
    return ReadinessRules {
        .authState = state.authState,
        .offlineNeedsSignIn = state.offlineNeedsSignIn,
        .offlineOwnerReady = m_offlineOwnerReady,
        .authConfigurationIsCompatible = m_fixed.authConfigurationIsCompatible,
        .hasCustomAPI = m_fixed.hasCustomAPI,
        .usesOfflineTrackingLayer = m_fixed.usesOfflineTrackingLayer,
    };
}

bool SessionContext::requiresSignIn() const
{
    return readiness().requiresSignIn(m_clock.now());
}

bool SessionContext::canAccessRemoteAPI() const
{
    return readiness().canAccessRemoteAPI();
}

bool SessionContext::canUseTracker() const
{
    return readiness().canUseTracker(m_clock.now());
}

bool SessionContext::commandsNeedSignIn() const
{
    return readiness().commandsNeedSignIn(m_clock.now());
}

} // namespace tallyfern
