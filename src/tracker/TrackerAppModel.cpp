#include "TrackerAppModel.h"

#include "AuthManager.h"
#include "Clock.h"
#include "DiagnosticHistory.h"

namespace tallyfern {

TrackerAppModel::TrackerAppModel(TrackerAppModelDependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_serverConfiguration(std::move(dependencies.serverConfiguration))
    , m_auth(dependencies.auth)
    , m_preferencesStore(dependencies.preferencesStore)
    , m_launchAtLogin(dependencies.launchAtLogin)
    , m_shortcuts(dependencies.shortcuts)
    , m_idleMonitor(dependencies.idleMonitor)
    , m_updater(dependencies.updater)
    , m_clock(dependencies.clock)
    , m_uuids(dependencies.uuids)
    , m_observesSystemEvents(dependencies.observesSystemEvents)
    , m_hasCustomAPI(dependencies.hasCustomAPI)
    , m_usesOfflineTrackingLayer(dependencies.usesOfflineTrackingLayer)
    , m_authConfigurationIsCompatible(isCompatible(m_auth.configuration(), m_serverConfiguration))
{
    // A session manager of another server is never followed: the model stays signed out.
    if (m_authConfigurationIsCompatible)
        m_authState = m_auth.state();
    m_preferences = loadPreferences(m_preferencesStore, m_serverConfiguration.baseURL());
    m_preferences.webBaseURL = m_serverConfiguration.baseURL();
}

TrackerAppModel::~TrackerAppModel() = default;

void TrackerAppModel::setIsOffline(bool offline)
{
    const bool before = m_isOffline;
    publish(m_isOffline, offline);
    // An observer of changed() may have written the value again; what counts is what is stored now.
    if (m_isOffline == before)
        return;
    m_reconcileRescheduleRequested = true;
    if (m_reconcileSleep)
        m_reconcileSleep->cancel();
}

void TrackerAppModel::select(const Assignment& assignment)
{
    setSelectedAssignment(assignment);
}

void TrackerAppModel::clearError()
{
    setLastError(std::nullopt);
}

ReadinessRules TrackerAppModel::readiness() const
{
    return ReadinessRules {
        .authState = m_authState,
        .offlineNeedsSignIn = m_offlineNeedsSignIn,
        .offlineOwnerReady = m_offlineOwnerReady,
        .authConfigurationIsCompatible = m_authConfigurationIsCompatible,
        .hasCustomAPI = m_hasCustomAPI,
        .usesOfflineTrackingLayer = m_usesOfflineTrackingLayer,
    };
}

bool TrackerAppModel::requiresSignIn() const
{
    return readiness().requiresSignIn(m_clock.now());
}

bool TrackerAppModel::canAccessRemoteAPI() const
{
    return readiness().canAccessRemoteAPI();
}

bool TrackerAppModel::canUseTracker() const
{
    return readiness().canUseTracker(m_clock.now());
}

} // namespace tallyfern
