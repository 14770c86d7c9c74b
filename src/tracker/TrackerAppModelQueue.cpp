/*
 * Passes conflict resolution on to the saved-action store, and archives the offline layer's
 * reviewed time before refreshing.
 */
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

QCoro::Task<void> TrackerAppModel::resolveConflict(QueueConflict conflict)
{
    return m_savedActions->resolveConflict(std::move(conflict));
}

QCoro::Task<void> TrackerAppModel::archiveOfflineReview()
{
    // Does nothing without an offline layer or while a command is busy. A failed archive sets
    // lastError and skips the refresh.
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
