#include "HeldSyncTransport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tallyfern {

int HeldSyncTransport::count(const QString& operation) const
{
    return int(std::ranges::count_if(m_calls, [&](const Call& call) { return call.operation == operation; }));
}

int HeldSyncTransport::held(const QString& operation) const
{
    return int(std::ranges::count_if(
        m_held, [&](const Held& held) { return held.operation == operation && held.completer.isPending(); }));
}

std::shared_ptr<HeldSyncTransport::Outcome> HeldSyncTransport::release(const QString& operation)
{
    const auto found = std::ranges::find_if(
        m_held, [&](const Held& held) { return held.operation == operation && held.completer.isPending(); });
    if (found == m_held.end()) {
        ADD_FAILURE() << "no held call of " << operation.toStdString();
        return nullptr;
    }
    const Held released = *found;
    m_held.erase(found);
    released.completer.complete();
    return released.outcome;
}

void HeldSyncTransport::answer(const QString& operation, std::any value)
{
    if (const std::shared_ptr<Outcome> outcome = release(operation))
        outcome->value = std::move(value);
}

void HeldSyncTransport::fail(const QString& operation, const APIError& error)
{
    if (const std::shared_ptr<Outcome> outcome = release(operation))
        outcome->error = std::make_exception_ptr(error);
}

QCoro::Task<std::any> HeldSyncTransport::hold(Call call, CancelToken token)
{
    const QString operation = call.operation;
    m_calls.push_back(std::move(call));
    auto outcome = std::make_shared<Outcome>();
    CancellableWait wait(token);
    m_held.push_back({ operation, wait.completer(), outcome });
    // The outcome is filled in right after complete(), before the waiter resumes on a later turn.
    co_await wait;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return outcome->value;
}

QCoro::Task<TrackerSnapshot> HeldSyncTransport::snapshot(CancelToken token)
{
    // Named first: g++ 12 destroys a braced temporary in an awaited call twice.
    Call call { .operation = "snapshot" };
    co_return std::any_cast<TrackerSnapshot>(co_await hold(std::move(call), token));
}

QCoro::Task<std::vector<Assignment>> HeldSyncTransport::searchAssignments(QString query, CancelToken token)
{
    Call call { .operation = "searchAssignments", .subject = query };
    co_return std::any_cast<std::vector<Assignment>>(co_await hold(std::move(call), token));
}

QCoro::Task<TimeEntry> HeldSyncTransport::start(StartTimerRequest request, QString idempotencyKey, CancelToken token)
{
    Call call { .operation = "start", .idempotencyKey = idempotencyKey, .start = request };
    co_return std::any_cast<TimeEntry>(co_await hold(std::move(call), token));
}

QCoro::Task<TimeEntry> HeldSyncTransport::stop(QString entryID, QString idempotencyKey, CancelToken token)
{
    Call call { .operation = "stop", .subject = entryID, .idempotencyKey = idempotencyKey };
    co_return std::any_cast<TimeEntry>(co_await hold(std::move(call), token));
}

QCoro::Task<TimeEntry> HeldSyncTransport::restart(QString entryID, QString idempotencyKey, CancelToken token)
{
    Call call { .operation = "restart", .subject = entryID, .idempotencyKey = idempotencyKey };
    co_return std::any_cast<TimeEntry>(co_await hold(std::move(call), token));
}

QCoro::Task<TimeEntry> HeldSyncTransport::createManual(ManualEntryRequest, QString idempotencyKey, CancelToken token)
{
    Call call { .operation = "createManual", .idempotencyKey = idempotencyKey };
    co_return std::any_cast<TimeEntry>(co_await hold(std::move(call), token));
}

QCoro::Task<TimeEntry> HeldSyncTransport::updateManual(
    QString entryID, TimeEntryPatchRequest, QString idempotencyKey, CancelToken token)
{
    Call call { .operation = "updateManual", .subject = entryID, .idempotencyKey = idempotencyKey };
    co_return std::any_cast<TimeEntry>(co_await hold(std::move(call), token));
}

QCoro::Task<void> HeldSyncTransport::deleteEntry(QString entryID, QString idempotencyKey, CancelToken token)
{
    Call call { .operation = "deleteEntry", .subject = entryID, .idempotencyKey = idempotencyKey };
    co_await hold(std::move(call), token);
}

QCoro::Task<TimeEntry> HeldSyncTransport::resolveIdle(
    IdleResolutionRequest request, QString idempotencyKey, CancelToken token)
{
    Call call { .operation = "resolveIdle", .subject = request.entryID, .idempotencyKey = idempotencyKey };
    co_return std::any_cast<TimeEntry>(co_await hold(std::move(call), token));
}

QCoro::Task<OfflineReceipt> HeldSyncTransport::reconcileOffline(OfflineBatch batch, CancelToken token)
{
    const QString id = batch.id;
    Call call { .operation = "reconcileOffline", .subject = id, .idempotencyKey = id, .batch = std::move(batch) };
    co_return std::any_cast<OfflineReceipt>(co_await hold(std::move(call), token));
}

} // namespace tallyfern
