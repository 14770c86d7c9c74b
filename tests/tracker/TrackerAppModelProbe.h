#pragma once

#include "TrackerAppModel.h"

namespace tallyfern {

// The model's stored, unpublished fields, which its later background work and the sign-in
// follow-up write; tests set and read them here directly.
struct TrackerAppModelProbe {
    static void setAuthState(TrackerAppModel& model, AuthState state) { model.setAuthState(std::move(state)); }
    static void setOfflineOwnerReady(TrackerAppModel& model, bool ready) { model.m_offlineOwnerReady = ready; }
    static void setSyncingTrackingPreferences(TrackerAppModel& model, bool syncing)
    {
        model.m_syncingTrackingPreferences = syncing;
    }
    static void setReconcileSleep(TrackerAppModel& model, TaskHandle sleep) { model.m_reconcileSleep = sleep; }
    static bool reconcileRescheduleRequested(const TrackerAppModel& model)
    {
        return model.m_reconcileRescheduleRequested;
    }
    static void setPendingStopDate(TrackerAppModel& model, std::optional<Instant> at) { model.m_pendingStopDate = at; }
    static void setReconcileTask(TrackerAppModel& model, TaskHandle task) { model.m_reconcileTask = task; }
    static void setEventRefreshTask(TrackerAppModel& model, TaskHandle task) { model.m_eventRefreshTask = task; }
    static void setReconnectionNoticeTask(TrackerAppModel& model, TaskHandle task)
    {
        model.m_reconnectionNoticeTask = task;
    }
    static void setSessionExpiryTask(TrackerAppModel& model, TaskHandle task) { model.m_sessionExpiryTask = task; }
    static bool hasNetworkMonitor(const TrackerAppModel& model) { return model.m_networkMonitor != nullptr; }
    static bool canAccessRemoteAPI(const TrackerAppModel& model) { return model.canAccessRemoteAPI(); }
};

} // namespace tallyfern
