/*
 * Wraps another TimeTrackerAPI for tests, so code can run against a fake server while the test
 * later inspects the exact edit and idle-resolution requests it sent. Every method returns the
 * held server's task for the same arguments. Only updateManual and resolveIdle also append to the
 * public vectors, in call order, before forwarding.
 */
#pragma once

#include "IdleResolutionRequest.h"
#include "TimeEntryPatchRequest.h"
#include "TimeTrackerAPI.h"

#include <vector>

namespace tallyfern {

// A tracking interface that forwards every call to `server` and keeps the bodies of the edits and
// idle decisions it passed on, with their idempotency keys: the held server itself keeps only
// which entry a call named.
class RecordingTrackingAPI final : public TimeTrackerAPI {
public:
    // Only a reference is kept, so the wrapped server must outlive this object.
    explicit RecordingTrackingAPI(TimeTrackerAPI& server)
        : m_server(server)
    { }

    // The vectors are never cleared here; tests read them directly and can reset them themselves.
    std::vector<TimeEntryPatchRequest> patches;
    std::vector<IdleResolutionRequest> idleRequests;
    std::vector<QString> idleKeys;

    QCoro::Task<TrackerSnapshot> snapshot(CancelToken token) override { return m_server.snapshot(token); }
    QCoro::Task<std::vector<Assignment>> searchAssignments(QString query, CancelToken token) override
    {
        return m_server.searchAssignments(std::move(query), token);
    }
    QCoro::Task<TimeEntry> start(StartTimerRequest request, QString key, CancelToken token) override
    {
        return m_server.start(std::move(request), std::move(key), token);
    }
    QCoro::Task<TimeEntry> stop(QString entryID, QString key, CancelToken token) override
    {
        return m_server.stop(std::move(entryID), std::move(key), token);
    }
    QCoro::Task<TimeEntry> restart(QString entryID, QString key, CancelToken token) override
    {
        return m_server.restart(std::move(entryID), std::move(key), token);
    }
    QCoro::Task<TimeEntry> createManual(ManualEntryRequest request, QString key, CancelToken token) override
    {
        return m_server.createManual(std::move(request), std::move(key), token);
    }
    QCoro::Task<TimeEntry> updateManual(
        QString entryID, TimeEntryPatchRequest request, QString key, CancelToken token) override
    {
        // The copy is taken before the request is moved into the forwarded call, and it stays
        // recorded even if the server call later fails.
        patches.push_back(request);
        return m_server.updateManual(std::move(entryID), std::move(request), std::move(key), token);
    }
    QCoro::Task<void> deleteEntry(QString entryID, QString key, CancelToken token) override
    {
        return m_server.deleteEntry(std::move(entryID), std::move(key), token);
    }
    QCoro::Task<TimeEntry> resolveIdle(IdleResolutionRequest request, QString key, CancelToken token) override
    {
        idleRequests.push_back(request);
        // idleKeys grows in step with idleRequests, so the same index pairs a request with its
        // key.
        idleKeys.push_back(key);
        return m_server.resolveIdle(std::move(request), std::move(key), token);
    }

private:
    TimeTrackerAPI& m_server;
};

} // namespace tallyfern
