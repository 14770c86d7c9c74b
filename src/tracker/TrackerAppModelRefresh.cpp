#include "TrackerAppModel.h"

#include "Clock.h"
#include "DiagnosticHistory.h"
#include "FailureDescription.h"
#include "LogCategories.h"
#include "OfflineKeyCache.h"
#include "OfflineTrackingAPI.h"
#include "TimeTrackerAPI.h"

// The refresh commands and the synchronisation bookkeeping, as the façade passes them on.

namespace tallyfern {

QCoro::Task<void> TrackerAppModel::refresh()
{
    // The user's own refresh is also their retry: a keyring that was locked may be open now, so a
    // key read that failed is tried again (a key already read stays). Only the user's refresh
    // does this, so that a locked keyring is not asked to unlock on every pass of the loop.
    if (m_keyCache)
        m_keyCache->retryAfterFailure();
    // The offline layer's wait after a failed synchronisation ends too, unless the server asked
    // for it: otherwise the refresh would only show the saved state again, however long ago the
    // connection came back.
    if (m_offlineLayer)
        m_offlineLayer->requestRetry();
    co_await refresh(m_context->responseContext());
}

QCoro::Task<void> TrackerAppModel::refresh(ResponseContext context)
{
    return m_sync->refresh(std::move(context));
}

} // namespace tallyfern
