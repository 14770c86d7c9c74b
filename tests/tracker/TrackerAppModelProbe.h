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
    static bool canAccessRemoteAPI(const TrackerAppModel& model) { return model.canAccessRemoteAPI(); }
};

} // namespace tallyfern
