#pragma once

#include "Assignment.h"
#include "CancelToken.h"
#include "IdleResolutionRequest.h"
#include "ManualEntryRequest.h"
#include "StartTimerRequest.h"
#include "TimeEntry.h"
#include "TimeEntryPatchRequest.h"
#include "TrackerSnapshot.h"

#include <QCoroTask>

#include <vector>

namespace tallyfern {

// The tracking operations, implemented by the HTTP client and by the offline tracking layer.
// Every operation fails with APIError, or with Cancelled when its token is cancelled while it waits.
class TimeTrackerAPI {
public:
    virtual ~TimeTrackerAPI() = default;

    virtual QCoro::Task<TrackerSnapshot> snapshot(CancelToken token = {}) = 0;
    virtual QCoro::Task<std::vector<Assignment>> searchAssignments(QString query, CancelToken token = {}) = 0;
    virtual QCoro::Task<TimeEntry> start(StartTimerRequest request, QString idempotencyKey, CancelToken token = {}) = 0;
    virtual QCoro::Task<TimeEntry> stop(QString entryID, QString idempotencyKey, CancelToken token = {}) = 0;
    virtual QCoro::Task<TimeEntry> restart(QString entryID, QString idempotencyKey, CancelToken token = {}) = 0;
    virtual QCoro::Task<TimeEntry> createManual(
        ManualEntryRequest request, QString idempotencyKey, CancelToken token = {})
        = 0;
    virtual QCoro::Task<TimeEntry> updateManual(
        QString entryID, TimeEntryPatchRequest request, QString idempotencyKey, CancelToken token = {})
        = 0;
    virtual QCoro::Task<void> deleteEntry(QString entryID, QString idempotencyKey, CancelToken token = {}) = 0;
    virtual QCoro::Task<TimeEntry> resolveIdle(
        IdleResolutionRequest request, QString idempotencyKey, CancelToken token = {})
        = 0;
};

} // namespace tallyfern
