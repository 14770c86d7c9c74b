/*
 * Records timer commands as saved actions and decides, when a call to the server fails, whether
 * the action is kept in the offline queue, logged as a conflict or dropped with an error shown.
 * beginCommand marks the model busy, takes the response context and encodes the body into a
 * QueuedAction. send runs the call with the action's idempotency key and hands any failure to
 * queueOrReport. updateQueueState reloads the queue, publishes the part the visible owner may see
 * and, where nothing else is shown, restores a placeholder for the first saved start. Most waits
 * are followed by a check that this object and the context are still current.
 */
#include "SavedActions.h"

#include "APIError.h"
#include "Clock.h"
#include "EntryLedger.h"
#include "FailureDescription.h"
#include "JsonCoders.h"
#include "OfflineActionQueue.h"
#include "SessionContext.h"
#include "StartTimerRequest.h"
#include "TrackerStateWriter.h"
#include "UuidSource.h"

#include <QPointer>

#include <algorithm>

namespace tallyfern {

namespace {

// The failure of an enqueue, or none when the action is in the queue.
std::exception_ptr enqueueFailure(OfflineActionQueue& queue, const QueuedAction& action)
{
    // Every exception is caught, not only std::exception, and handed back so the caller can report
    // it.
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
    // Only start actions carry a StartTimerRequest body. A body that no longer decodes under the
    // current time settings yields no request rather than an error.
    if (action.kind != ActionKind::start)
        return std::nullopt;
    try {
        return JsonDecoder::timeTracker(settings).decode<StartTimerRequest>(action.requestData);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

SavedActions::SavedActions(
    TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger, ModelRequests& model, Services services)
    : m_writer(writer)
    , m_context(context)
    , m_ledger(ledger)
    , m_model(model)
    , m_services(services)
{ }

std::optional<QueuedAction> SavedActions::record(ActionKind kind,
    const std::function<QByteArray(const JsonEncoder&)>& encodeBody, std::optional<QString> expectedEntryID)
{
    QByteArray requestData;
    try {
        // The body is encoded with the organisation's time settings of now, the same settings
        // startRequestOf decodes with later. A failing encoder leaves nothing saved and an error
        // shown.
        requestData = encodeBody(JsonEncoder::timeTracker(m_writer.state().organizationTimeSettings));
    } catch (...) {
        m_writer.setLastError(QStringLiteral("Could not save this action for retry."));
        return std::nullopt;
    }
    // The owner is the visible session's storage owner, or none without a session.
    return QueuedAction {
        .id = m_services.uuids.next(),
        .kind = kind,
        .createdAt = m_services.clock.now(),
        .requestData = requestData,
        .expectedEntryID = std::move(expectedEntryID),
        .ownerUserID = visibleOwnerID(),
        .attempts = 0,
    };
}

std::optional<RecordedCommand> SavedActions::beginCommand(QObject& owner, ActionKind kind,
    const std::function<QByteArray(const JsonEncoder&)>& encodeBody, std::optional<QString> expectedEntryID)
{
    // A command arriving while another is busy is refused outright, with no error set.
    if (m_writer.state().isActionBusy)
        return std::nullopt;
    // The scope travels in the returned RecordedCommand. When record() fails, the scope is dropped
    // here instead.
    BusyScope busy(owner, m_writer, &TrackerStateWriter::setIsActionBusy);
    m_context.countCommand();
    // The context is taken before encoding, so the command's later results are judged against the
    // sign-in it began under.
    const ResponseContext context = m_context.responseContext();
    std::optional<QueuedAction> action = record(kind, encodeBody, std::move(expectedEntryID));
    if (!action)
        return std::nullopt;
    return RecordedCommand { std::move(busy), context, std::move(*action) };
}

std::optional<QString> SavedActions::visibleOwnerID() const
{
    return storageOwnerOf(m_writer.state().authState);
}

bool SavedActions::includeUnownedActions() const
{
    // Actions without an owner are shown only when a tracking interface was injected and there is
    // no session.
    return m_context.fixed().hasCustomAPI && !m_writer.state().authState.session();
}

bool SavedActions::canReconcile(const QueuedAction& action) const
{
    // An ownerless action replays only through an injected interface. An owned action replays only
    // while the same owner's session is visible, so a signed-out model reconciles nothing owned.
    if (!action.ownerUserID)
        return m_context.fixed().hasCustomAPI;
    const std::optional<QString> owner = visibleOwnerID();
    return owner && *owner == *action.ownerUserID;
}

QCoro::Task<void> SavedActions::updateQueueState(std::optional<ResponseContext> context)
{
    // A caller's context lets a stale refresh stop early; without one, the model's context of now
    // is used.
    const ResponseContext current = context.value_or(m_context.responseContext());
    if (!m_context.isCurrent(current))
        co_return;
    // Opening the sealed lists may wait for the keyring.
    const QPointer<SavedActions> self(this);
    // After the load, the object and the context are checked again, and a sign-in change during
    // the wait drops the result.
    co_await m_services.queue.load();
    if (!self || !m_context.isCurrent(current))
        co_return;
    OfflineQueueState visible = m_services.queue.snapshot(visibleOwnerID(), includeUnownedActions());
    m_writer.setQueueState(visible);
    // A load failure is shown as an error, yet the snapshot is still published.
    if (m_services.queue.loadFailure())
        m_writer.setLastError(*m_services.queue.loadFailure());

    // Under the offline layer a start is never saved here: its own events carry the running
    // timer, and a placeholder from an older queued start would hide it.
    if (m_context.fixed().usesOfflineTrackingLayer || m_writer.state().pendingStartActionID
        || m_writer.state().currentEntry)
        co_return;
    // Only the first saved start counts: a later one waits for it to settle.
    const auto firstStart = std::find_if(visible.pending.begin(), visible.pending.end(),
        [](const QueuedAction& action) { return action.kind == ActionKind::start; });
    // If the first start belongs to another owner, no placeholder is shown, even when a later
    // start could be reconciled.
    if (firstStart == visible.pending.end() || !canReconcile(*firstStart))
        co_return;
    // A start whose body no longer decodes leaves no placeholder.
    if (const std::optional<StartTimerRequest> request
        = startRequestOf(*firstStart, m_writer.state().organizationTimeSettings))
        m_ledger.setPendingStart(*firstStart, *request);
}

QCoro::Task<bool> SavedActions::queueOrReport(QueuedAction action, std::exception_ptr error, ResponseContext context)
{
    const QPointer<SavedActions> self(this);
    const std::optional<APIError> apiError = apiErrorOf(error);

    // Saved for the owner who recorded it, whatever the failure: it replays when they return.
    if (action.ownerUserID && action.ownerUserID != visibleOwnerID())
        co_return co_await keepForOriginalOwner(action, context);

    // is() is false for any failure that is not an APIError, so such failures fall through to the
    // generic message at the end.
    const auto is = [&](APIError::Kind kind) { return apiError && apiError->kind() == kind; };
    const bool rateLimited = is(APIError::Kind::rateLimited);
    // A server error counts as unreachable only with status 500 or above. For example, 503 is kept
    // for retry, while 404 falls through to the generic case.
    const bool unreachable = is(APIError::Kind::offline)
        || (is(APIError::Kind::server) && std::get<APIError::Server>(apiError->value()).statusCode >= 500);

    if (rateLimited || unreachable) {
        // The back-off counts the failure even when nobody sees its outcome any more.
        if (rateLimited)
            emit this->rateLimited(*apiError);
        // The action is queued even when the context is stale; in that case keepForRetry only
        // skips the messages.
        co_return co_await keepForRetry(action, rateLimited, context);
    }

    if (is(APIError::Kind::conflict) || is(APIError::Kind::validation)) {
        const QString message = apiError->errorDescription();
        try {
            // Recording the conflict keeps it listed until the user acknowledges it through
            // resolveConflict.
            m_services.queue.recordConflict(action, message);
        } catch (...) {
            // The user still sees the server's refusal; the action is not kept either way.
        }
        if (m_context.isCurrent(context)) {
            m_writer.setLastError(message);
            co_await updateQueueState(context);
        }
        // False means the action is neither kept for retry nor answered.
        co_return false;
    }

    if (is(APIError::Kind::unauthorized)) {
        if (m_context.isCurrent(context)) {
            // The refused session is signed out first. The server's message is shown only if no
            // session remains afterwards.
            co_await m_model.signOutRefusedSession();
            if (!self)
                co_return false;
            if (!m_writer.state().authState.session())
                m_writer.setLastError(apiError->errorDescription());
        }
        co_return false;
    }

    // Any other failure, including an exception that is not an APIError, is shown through
    // failureDescription, and the action is dropped.
    if (m_context.isCurrent(context))
        m_writer.setLastError(failureDescription(error));
    co_return false;
}

QCoro::Task<bool> SavedActions::keepForOriginalOwner(const QueuedAction& action, const ResponseContext& context)
{
    const std::exception_ptr failure = enqueueFailure(m_services.queue, action);
    if (m_context.isCurrent(context)) {
        // The placeholder is cleared because the action now waits for an owner who is not signed
        // in.
        m_ledger.clearPendingStart(action.id);
        if (failure) {
            m_writer.setLastError(
                QStringLiteral("Could not save the action for its original sign-in: ") + failureDescription(failure));
        } else {
            m_writer.setLastError(
                QStringLiteral("This action is saved for the original sign-in and will sync when they return."));
            co_await updateQueueState(context);
        }
    }
    // True when the action reached the queue, whether or not the context is still current.
    co_return !failure;
}

QCoro::Task<bool> SavedActions::keepForRetry(
    const QueuedAction& action, bool rateLimited, const ResponseContext& context)
{
    const std::exception_ptr failure = enqueueFailure(m_services.queue, action);
    // A stale context still learns whether the enqueue worked, but no message or placeholder
    // touches the newer state.
    if (!m_context.isCurrent(context))
        co_return !failure;
    if (failure) {
        m_writer.setLastError(QStringLiteral("Could not save the offline action: ") + failureDescription(failure));
        co_return false;
    }
    // Only a start gets a placeholder, so the queued timer appears as running.
    if (const std::optional<StartTimerRequest> request
        = startRequestOf(action, m_writer.state().organizationTimeSettings)) {
        m_ledger.setPendingStart(action, *request);
        m_writer.setLastError(rateLimited ? QStringLiteral("Tallyfern is busy. Start queued and will sync shortly.")
                                          : QStringLiteral("Offline. Start queued and waiting to sync."));
    } else {
        m_writer.setLastError(rateLimited
                ? QStringLiteral("Tallyfern is busy. This action is queued and will retry shortly.")
                : QStringLiteral("Offline. This action is queued and will retry automatically."));
    }
    co_await updateQueueState(context);
    co_return true;
}

QCoro::Task<std::optional<SentAction>> SavedActions::send(QueuedAction action, ResponseContext context, ActionCall call)
{
    const QPointer<SavedActions> self(this);
    std::optional<TimeEntry> answer;
    std::exception_ptr failure;
    try {
        answer = co_await call(action.idempotencyKey());
    } catch (...) {
        failure = std::current_exception();
    }
    // If this object was destroyed during the call, nothing is reported, neither the answer nor
    // the failure.
    if (!self)
        co_return std::nullopt;
    if (!failure)
        co_return SentAction { .answered = true, .entry = std::move(answer) };
    const bool kept = co_await queueOrReport(action, failure, context);
    if (!self)
        co_return std::nullopt;
    // kept tells the caller whether the action now waits in the queue, and failure carries the
    // original exception.
    co_return SentAction { .kept = kept, .failure = failure };
}

QCoro::Task<std::optional<TimeEntry>> SavedActions::entryAnswer(QCoro::Task<TimeEntry> call)
{
    // Adapts a call that always yields an entry to the optional result.
    co_return co_await std::move(call);
}

QCoro::Task<void> SavedActions::resolveConflict(QueueConflict conflict)
{
    // The owner and the inclusion of unowned actions are read once. The same values decide
    // visibility and go to the queue.
    const ResponseContext context = m_context.responseContext();
    const std::optional<QString> owner = visibleOwnerID();
    const bool includeUnowned = includeUnownedActions();
    if (!m_context.isCurrent(context))
        co_return;
    // Only a conflict the user sees is theirs to acknowledge.
    const bool visible = conflict.action.ownerUserID ? owner == conflict.action.ownerUserID : !owner && includeUnowned;
    if (!visible)
        co_return;
    bool removed = false;
    try {
        // The queue reports whether a conflict was removed. Nothing is refreshed when none was,
        // such as for an id already acknowledged.
        removed = m_services.queue.resolveConflict(conflict.id, owner, includeUnowned);
    } catch (...) {
        // Nothing is reported: the conflict stays listed and can be acknowledged again.
        co_return;
    }
    if (removed && m_context.isCurrent(context))
        co_await updateQueueState(context);
}

} // namespace tallyfern
