#include "UpdateRelaunchPolicy.h"

namespace tallyfern {

bool UpdateRelaunchPolicy::relaunchAllowed(const std::optional<Activity>& activity)
{
    if (!activity || activity->presentedEntryRunning || activity->currentEntryRunning || activity->isActionBusy
        || activity->isSyncing || activity->isPendingStart || activity->offlinePendingCount > 0)
        return false;
    return !activity->hasPendingQueuedActions;
}

bool UpdateRelaunchPolicy::overdueRelaunchAllowed(const std::optional<Activity>& activity)
{
    return activity && !activity->isActionBusy && !activity->isSyncing && !activity->isPendingStart;
}

void UpdateRelaunchPolicy::install(UpdaterService& service, ActivitySource activity, HistorySource history)
{
    service.setCanRelaunchForUpdate([activity] { return relaunchAllowed(activity ? activity() : std::nullopt); });
    service.setCanRelaunchOverdueUpdate(
        [activity] { return overdueRelaunchAllowed(activity ? activity() : std::nullopt); });
    service.setOnUpdatePostponed([history] {
        if (DiagnosticHistory* target = history ? history() : nullptr)
            target->recordUpdateMarker(DiagnosticKind::updateRelaunchPostponed);
    });
    service.setOnUpdateInstalled([history](double) {
        if (DiagnosticHistory* target = history ? history() : nullptr)
            target->recordUpdateMarker(DiagnosticKind::updateInstalledAfterWaiting);
    });
}

} // namespace tallyfern
