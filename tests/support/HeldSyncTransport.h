#pragma once

#include "APIError.h"
#include "CancellableWait.h"
#include "OfflineSyncTransport.h"

#include <QString>

#include <any>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tallyfern {

// The server as the offline layer sees it, with every call held until the test releases it:
// answer() or fail() ends the oldest held call of an operation, which resumes on a later turn of
// the event loop. A cancelled token ends a held call with Cancelled. Main thread only.
class HeldSyncTransport final : public OfflineSyncTransport {
public:
    // What a call carried, in arrival order.
    struct Call {
        // "snapshot", "searchAssignments", "start", "stop", "restart", "createManual",
        // "updateManual", "deleteEntry", "resolveIdle" or "reconcileOffline".
        QString operation {};
        // The entry id, query or batch id the call names; empty when it names none.
        QString subject {};
        std::optional<QString> idempotencyKey {};
        std::optional<OfflineBatch> batch {};
        std::optional<StartTimerRequest> start {};
    };

    const std::vector<Call>& calls() const { return m_calls; }
    // Forgets the calls received so far (held ones stay held), so that a scenario counts from here.
    void forgetCalls() { m_calls.clear(); }
    // Calls of `operation` received so far.
    int count(const QString& operation) const;
    // Calls of `operation` held now.
    int held(const QString& operation) const;

    // Ends the oldest held call of `operation` with `value` (of the operation's answer type; none
    // for deleteEntry). Fails the test when no such call is held.
    void answer(const QString& operation, std::any value = {});
    void fail(const QString& operation, const APIError& error);

    QCoro::Task<TrackerSnapshot> snapshot(CancelToken token = {}) override;
    QCoro::Task<std::vector<Assignment>> searchAssignments(QString query, CancelToken token = {}) override;
    QCoro::Task<TimeEntry> start(StartTimerRequest request, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<TimeEntry> stop(QString entryID, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<TimeEntry> restart(QString entryID, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<TimeEntry> createManual(
        ManualEntryRequest request, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<TimeEntry> updateManual(
        QString entryID, TimeEntryPatchRequest request, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<void> deleteEntry(QString entryID, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<TimeEntry> resolveIdle(
        IdleResolutionRequest request, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<OfflineReceipt> reconcileOffline(OfflineBatch batch, CancelToken token = {}) override;

private:
    struct Outcome {
        std::any value;
        std::exception_ptr error;
    };
    struct Held {
        QString operation;
        CancellableWait::Completer completer;
        std::shared_ptr<Outcome> outcome;
    };

    // Records the call and waits for its release; the answer's value, or rethrows its failure.
    QCoro::Task<std::any> hold(Call call, CancelToken token);
    std::shared_ptr<Outcome> release(const QString& operation);

    std::vector<Call> m_calls;
    std::deque<Held> m_held;
};

} // namespace tallyfern
