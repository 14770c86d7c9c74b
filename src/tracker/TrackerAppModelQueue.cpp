#include "TrackerAppModel.h"

#include "APIError.h"
#include "Clock.h"
#include "FailureDescription.h"
#include "JsonCoders.h"
#include "OfflineActionQueue.h"
#include "OfflineTrackingAPI.h"
#include "UuidSource.h"

#include <algorithm>

// Saved time and saved actions as the user acts on them.

namespace tallyfern {

void TrackerAppModel::showOfflineStatus(const OfflineTrackingStatus& status)
{
    setIsOffline(status.offline);
    m_writer.setOfflinePendingCount(status.pending);
    m_writer.setOfflineReview(status.review);
    m_writer.setOfflineEvents(status.events);
    m_writer.setOfflineIdleCount(status.idleCount);
    m_writer.setOfflineNeedsSignIn(status.needsSignIn);
    m_writer.setOfflineSyncMessage(status.syncMessage);
    m_writer.setSavedIdlePrompts(status.idlePrompts);
}

QCoro::Task<void> TrackerAppModel::showSavedOfflineStatus(ResponseContext context)
{
    if (!m_offlineLayer)
        co_return;
    const OfflineTrackingStatus status = m_offlineLayer->status();
    if (!m_context->isCurrent(context))
        co_return;
    showOfflineStatus(status);
    m_writer.setLastError(std::nullopt);

    // Not awaited: the command that accepted the action ends now, and the refresh drops its
    // result itself when the session or another command moved on.
    spawn([model = QPointer<TrackerAppModel>(this), context](CancelToken) -> QCoro::Task<void> {
        if (model)
            co_await model->refresh(context);
    });
}

QCoro::Task<void> TrackerAppModel::resolveConflict(QueueConflict conflict)
{
    return m_savedActions->resolveConflict(std::move(conflict));
}

QCoro::Task<void> TrackerAppModel::archiveOfflineReview()
{
    if (!m_offlineLayer || m_writer.state().isActionBusy)
        co_return;
    try {
        m_offlineLayer->archiveReviewedTime();
    } catch (...) {
        m_writer.setLastError(failureDescription(std::current_exception()));
        co_return;
    }
    const ResponseContext context = m_context->responseContext();
    co_await refresh(context);
}

} // namespace tallyfern
