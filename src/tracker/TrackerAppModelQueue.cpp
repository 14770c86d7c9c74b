#include "TrackerAppModel.h"

#include "APIError.h"
#include "Clock.h"
#include "FailureDescription.h"
#include "JsonCoders.h"
#include "OfflineActionQueue.h"
#include "OfflineTrackingAPI.h"
#include "UuidSource.h"

#include <algorithm>

// The saved-action queue as the current owner sees it, and what becomes of an action whose call
// to the server failed. The queue works synchronously on the main thread once it is open, so
// nothing here waits for it but its opening.

namespace tallyfern {

namespace {

// The failure of an enqueue, or none when the action is in the queue.
std::exception_ptr enqueueFailure(OfflineActionQueue& queue, const QueuedAction& action)
{
    try {
        queue.enqueue(action);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The start a saved action records, when it is one and its body reads with the organisation's
// settings of now.
std::optional<StartTimerRequest> startRequestOf(const QueuedAction& action, const OrganizationTimeSettings& settings)
{
    if (action.kind != ActionKind::start)
        return std::nullopt;
    try {
        return JsonDecoder::timeTracker(settings).decode<StartTimerRequest>(action.requestData);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QueuedAction> TrackerAppModel::recordAction(ActionKind kind,
    const std::function<QByteArray(const JsonEncoder&)>& encodeBody, std::optional<QString> expectedEntryID)
{
    QByteArray requestData;
    try {
        requestData = encodeBody(JsonEncoder::timeTracker(m_writer.state().organizationTimeSettings));
    } catch (...) {
        m_writer.setLastError(QStringLiteral("Could not save this action for retry."));
        return std::nullopt;
    }
    return QueuedAction {
        .id = m_uuids.next(),
        .kind = kind,
        .createdAt = m_clock.now(),
        .requestData = requestData,
        .expectedEntryID = std::move(expectedEntryID),
        .ownerUserID = visibleQueueOwnerID(),
        .attempts = 0,
    };
}

std::optional<QString> TrackerAppModel::visibleQueueOwnerID() const
{
    const std::optional<UserSession> session = m_writer.state().authState.session();
    return session ? std::optional<QString>(session->storageOwnerID()) : std::nullopt;
}

bool TrackerAppModel::includeUnownedQueueActions() const
{
    return m_hasCustomAPI && !m_writer.state().authState.session();
}

bool TrackerAppModel::canReconcile(const QueuedAction& action) const
{
    if (!action.ownerUserID)
        return m_hasCustomAPI;
    const std::optional<QString> owner = visibleQueueOwnerID();
    return owner && *owner == *action.ownerUserID;
}

QCoro::Task<void> TrackerAppModel::updateQueueState(std::optional<ResponseContext> context)
{
    const ResponseContext current = context.value_or(m_context->responseContext());
    if (!m_context->isCurrent(current))
        co_return;
    // Opening the sealed lists may wait for the keyring.
    const QPointer<TrackerAppModel> self(this);
    co_await m_queue->load();
    if (!self || !m_context->isCurrent(current))
        co_return;
    OfflineQueueState visible = m_queue->snapshot(visibleQueueOwnerID(), includeUnownedQueueActions());
    m_writer.setQueueState(visible);
    if (m_queue->loadFailure())
        m_writer.setLastError(*m_queue->loadFailure());

    // Under the offline layer a start is never saved here: its own events carry the running
    // timer, and a placeholder from an older queued start would hide it.
    if (m_offlineLayer || m_writer.state().pendingStartActionID || m_writer.state().currentEntry)
        co_return;
    // Only the first saved start counts: a later one waits for it to settle.
    const auto firstStart = std::find_if(visible.pending.begin(), visible.pending.end(),
        [](const QueuedAction& action) { return action.kind == ActionKind::start; });
    if (firstStart == visible.pending.end() || !canReconcile(*firstStart))
        co_return;
    if (const std::optional<StartTimerRequest> request
        = startRequestOf(*firstStart, m_writer.state().organizationTimeSettings))
        m_ledger->setPendingStart(*firstStart, *request);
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

QCoro::Task<bool> TrackerAppModel::queueOrReport(QueuedAction action, std::exception_ptr error, ResponseContext context)
{
    const QPointer<TrackerAppModel> self(this);
    const std::optional<APIError> apiError = apiErrorOf(error);

    // Saved for the owner who recorded it, whatever the failure: it replays when they return.
    if (action.ownerUserID && action.ownerUserID != visibleQueueOwnerID()) {
        const std::exception_ptr failure = enqueueFailure(*m_queue, action);
        if (m_context->isCurrent(context)) {
            m_ledger->clearPendingStart(action.id);
            if (failure) {
                m_writer.setLastError(QStringLiteral("Could not save the action for its original sign-in: ")
                    + failureDescription(failure));
            } else {
                m_writer.setLastError(
                    QStringLiteral("This action is saved for the original sign-in and will sync when they return."));
                co_await updateQueueState(context);
            }
        }
        co_return !failure;
    }

    const auto is = [&](APIError::Kind kind) { return apiError && apiError->kind() == kind; };
    const bool rateLimited = is(APIError::Kind::rateLimited);
    const bool unreachable = is(APIError::Kind::offline)
        || (is(APIError::Kind::server) && std::get<APIError::Server>(apiError->value()).statusCode >= 500);

    if (rateLimited || unreachable) {
        // The back-off counts the failure even when nobody sees its outcome any more.
        if (rateLimited)
            recordSyncFailure(*apiError);
        const std::exception_ptr failure = enqueueFailure(*m_queue, action);
        if (m_context->isCurrent(context)) {
            if (failure) {
                m_writer.setLastError(
                    QStringLiteral("Could not save the offline action: ") + failureDescription(failure));
            } else {
                if (const std::optional<StartTimerRequest> request
                    = startRequestOf(action, m_writer.state().organizationTimeSettings)) {
                    m_ledger->setPendingStart(action, *request);
                    m_writer.setLastError(rateLimited
                            ? QStringLiteral("Tallyfern is busy. Start queued and will sync shortly.")
                            : QStringLiteral("Offline. Start queued and waiting to sync."));
                } else {
                    m_writer.setLastError(rateLimited
                            ? QStringLiteral("Tallyfern is busy. This action is queued and will retry shortly.")
                            : QStringLiteral("Offline. This action is queued and will retry automatically."));
                }
                co_await updateQueueState(context);
            }
        }
        co_return !failure;
    }

    if (is(APIError::Kind::conflict) || is(APIError::Kind::validation)) {
        const QString message = apiError->errorDescription();
        try {
            m_queue->recordConflict(action, message);
        } catch (...) {
            // The user still sees the server's refusal; the action is not kept either way.
        }
        if (m_context->isCurrent(context)) {
            m_writer.setLastError(message);
            co_await updateQueueState(context);
        }
        co_return false;
    }

    if (is(APIError::Kind::unauthorized)) {
        if (m_context->isCurrent(context)) {
            co_await signOut();
            if (!self)
                co_return false;
            if (!m_writer.state().authState.session())
                m_writer.setLastError(apiError->errorDescription());
        }
        co_return false;
    }

    if (m_context->isCurrent(context))
        m_writer.setLastError(failureDescription(error));
    co_return false;
}

} // namespace tallyfern

namespace tallyfern {

QCoro::Task<void> TrackerAppModel::resolveConflict(QueueConflict conflict)
{
    const ResponseContext context = m_context->responseContext();
    const std::optional<QString> owner = visibleQueueOwnerID();
    const bool includeUnowned = includeUnownedQueueActions();
    if (!m_context->isCurrent(context))
        co_return;
    // Only a conflict the user sees is theirs to acknowledge.
    const bool visible = conflict.action.ownerUserID ? owner == conflict.action.ownerUserID : !owner && includeUnowned;
    if (!visible)
        co_return;
    bool removed = false;
    try {
        removed = m_queue->resolveConflict(conflict.id, owner, includeUnowned);
    } catch (...) {
        // Nothing is reported: the conflict stays listed and can be acknowledged again.
        co_return;
    }
    if (removed && m_context->isCurrent(context))
        co_await updateQueueState(context);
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
