#pragma once

#include "OfflineSyncTransport.h"

#include <gmock/gmock.h>

namespace tallyfern {

// The server as the offline layer sees it. Wrap it in StrictMock where the layer must not reach
// the server at all; give an expected call a task to answer with (a coroutine lambda).
class MockOfflineSyncTransport : public OfflineSyncTransport {
public:
    MOCK_METHOD(QCoro::Task<TrackerSnapshot>, snapshot, (CancelToken token), (override));
    MOCK_METHOD(
        QCoro::Task<std::vector<Assignment>>, searchAssignments, (QString query, CancelToken token), (override));
    MOCK_METHOD(QCoro::Task<TimeEntry>, start, (StartTimerRequest request, QString idempotencyKey, CancelToken token),
        (override));
    MOCK_METHOD(QCoro::Task<TimeEntry>, stop, (QString entryID, QString idempotencyKey, CancelToken token), (override));
    MOCK_METHOD(
        QCoro::Task<TimeEntry>, restart, (QString entryID, QString idempotencyKey, CancelToken token), (override));
    MOCK_METHOD(QCoro::Task<TimeEntry>, createManual,
        (ManualEntryRequest request, QString idempotencyKey, CancelToken token), (override));
    MOCK_METHOD(QCoro::Task<TimeEntry>, updateManual,
        (QString entryID, TimeEntryPatchRequest request, QString idempotencyKey, CancelToken token), (override));
    MOCK_METHOD(
        QCoro::Task<void>, deleteEntry, (QString entryID, QString idempotencyKey, CancelToken token), (override));
    MOCK_METHOD(QCoro::Task<TimeEntry>, resolveIdle,
        (IdleResolutionRequest request, QString idempotencyKey, CancelToken token), (override));
    MOCK_METHOD(QCoro::Task<OfflineReceipt>, reconcileOffline, (OfflineBatch batch, CancelToken token), (override));
};

} // namespace tallyfern
