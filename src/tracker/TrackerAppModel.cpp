#include "TrackerAppModel.h"

#include "Clock.h"

#include <algorithm>

namespace tallyfern {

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

std::optional<TimeEntry> TrackerAppModel::presentedCurrentEntry() const
{
    if (!m_currentEntry)
        return std::nullopt;
    if (m_pendingStopEntryID != m_currentEntry->id || !m_pendingStopDate)
        return m_currentEntry;
    const Instant stoppedAt = *m_pendingStopDate;
    TimeEntry presented = *m_currentEntry;
    presented.durationSeconds = m_currentEntry->elapsed(stoppedAt);
    presented.endedAt = stoppedAt;
    for (TimeEntrySegment& segment : presented.segments) {
        if (segment.endedAt)
            continue;
        segment.endedAt = stoppedAt;
        segment.durationSeconds = std::max<qint64>(0, stoppedAt.wholeSecondsSince(segment.startedAt));
    }
    return presented;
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
        .usesOfflineTrackingLayer = m_offlineLayer != nullptr,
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
