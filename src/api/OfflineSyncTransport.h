#pragma once

#include "OfflineBatch.h"
#include "OfflineReceipt.h"
#include "TimeTrackerAPI.h"

namespace tallyfern {

// The tracking operations plus the upload of an offline batch: what the offline tracking layer
// needs of the server. The HTTP client is its only implementation.
class OfflineSyncTransport : public TimeTrackerAPI {
public:
    virtual QCoro::Task<OfflineReceipt> reconcileOffline(OfflineBatch batch, CancelToken token = {}) = 0;
};

} // namespace tallyfern
