#include "ActionReplay.h"

#include "APIError.h"
#include "DecodingError.h"
#include "EntryLedger.h"
#include "FailureDescription.h"
#include "IdleCoordinator.h"
#include "JsonCoders.h"
#include "OfflineActionQueue.h"
#include "SavedActions.h"
#include "SessionContext.h"
#include "StopAction.h"
#include "SyncEngine.h"
#include "TimeTrackerAPI.h"
#include "TrackerStateWriter.h"

#include <QPointer>

#include <algorithm>

namespace tallyfern {

namespace {

const QString olderAppText = QStringLiteral(
    "This action was saved by an older app without reliable timestamps. Review it in the web timesheet.");
const QString missingEditTargetText = QStringLiteral("The queued edit is missing its time entry.");
const QString unreadableActionText = QStringLiteral("This saved action could not be read.");

bool isTimerAction(ActionKind kind)
{
    return kind == ActionKind::start || kind == ActionKind::stop || kind == ActionKind::restart;
}

// A refusal that sending the action again cannot change. Besides a conflict or a refused request:
// the entry is gone or this user may no longer touch it (any status from 400 to 499, save the two
// that ask for a later try), or the server's answer to it cannot be read, which the same key would
// bring back unchanged. An expired session is none of these: the closing refresh signs the user
// out and the action waits for their return.
bool isPermanentRefusal(const APIError& error)
{
    switch (error.kind()) {
    case APIError::Kind::conflict:
    case APIError::Kind::validation:
    case APIError::Kind::malformedResponse:
        return true;
    case APIError::Kind::server: {
        const qint64 status = std::get<APIError::Server>(error.value()).statusCode;
        // 408 (request timeout) and 425 (too early) ask to be tried again.
        return status >= 400 && status <= 499 && status != 408 && status != 425;
    }
    case APIError::Kind::rateLimited:
    case APIError::Kind::offline:
    case APIError::Kind::unauthorized:
        return false;
    }
    return false;
}

bool isDecodingError(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DecodingError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

ActionReplay::ActionReplay(TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger,
    SavedActions& savedActions, Parts parts, Services services)
    : m_writer(writer)
    , m_context(context)
    , m_ledger(ledger)
    , m_savedActions(savedActions)
    , m_parts(parts)
    , m_services(services)
{ }

QCoro::Task<void> ActionReplay::reconcileNow(ResponseContext context)
{
    // Nothing at all beside a running command: not even the closing refresh.
    if (!m_context.isCurrent(context) || !m_context.canAccessRemoteAPI() || m_writer.state().isActionBusy)
        co_return;
    const QPointer<ActionReplay> self(this);

    const std::vector<QueuedAction> pending = pendingOldestFirst();
    for (const QueuedAction& action : pending) {
        if (!m_context.isCurrent(context) || !m_context.canAccessRemoteAPI())
            co_return;
        const NextStep next = co_await replay(action, context);
        if (!self || next == NextStep::abandonPass)
            co_return;
        if (next == NextStep::closePass)
            break;
    }

    if (!m_context.isCurrent(context))
        co_return;
    co_await m_savedActions.updateQueueState(context);
    if (!self)
        co_return;
    co_await m_parts.sync.refresh(context);
}

std::vector<QueuedAction> ActionReplay::pendingOldestFirst() const
{
    // Only the context's owner's actions (or the unowned ones of an injected interface with
    // nobody signed in), so every one of them may be replayed now.
    std::vector<QueuedAction> pending
        = m_services.queue.snapshot(m_savedActions.visibleOwnerID(), m_savedActions.includeUnownedActions()).pending;
    std::stable_sort(pending.begin(), pending.end(),
        [](const QueuedAction& lhs, const QueuedAction& rhs) { return lhs.createdAt < rhs.createdAt; });
    return pending;
}

QCoro::Task<ActionReplay::NextStep> ActionReplay::replay(QueuedAction action, ResponseContext context)
{
    const QPointer<ActionReplay> self(this);
    std::exception_ptr failure;
    try {
        co_return co_await sendAndApply(action, context);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return NextStep::abandonPass;
    co_return handleFailure(action, failure, context);
}

QCoro::Task<ActionReplay::NextStep> ActionReplay::sendAndApply(QueuedAction action, ResponseContext context)
{
    // Counted before every attempt, also before one that is not sent.
    m_services.queue.incrementAttempts(action.id);

    if (m_context.fixed().usesOfflineTrackingLayer && isTimerAction(action.kind)) {
        // The offline layer keeps the timer's own history; a timer action saved beside it has no
        // reliable time and is left to the user. Its placeholder goes with it, or a start that
        // will never run would block the timer for the whole session.
        m_services.queue.recordConflict(action, olderAppText);
        m_ledger.clearPendingStart(action.id);
        co_return NextStep::nextAction;
    }

    const QPointer<ActionReplay> self(this);
    const OrganizationTimeSettings organizationSettings = m_writer.state().organizationTimeSettings;
    const ReplayAnswer answer = co_await sendSavedAction(m_services.server, action, organizationSettings);
    if (!self)
        co_return NextStep::abandonPass;
    co_return applyAnswer(action, answer, context) ? NextStep::nextAction : NextStep::abandonPass;
}

QCoro::Task<ActionReplay::ReplayAnswer> ActionReplay::sendSavedAction(
    TimeTrackerAPI& target, QueuedAction action, OrganizationTimeSettings organizationSettings)
{
    const JsonDecoder organizationDecoder = JsonDecoder::timeTracker(organizationSettings);
    const JsonDecoder plainDecoder = JsonDecoder::timeTracker();
    const QString key = action.idempotencyKey();
    switch (action.kind) {
    case ActionKind::start: {
        StartTimerRequest request = organizationDecoder.decode<StartTimerRequest>(action.requestData);
        TimeEntry entry = co_await target.start(request, key);
        co_return ReplayAnswer { .entry = std::move(entry) };
    }
    case ActionKind::stop: {
        const StopAction body = plainDecoder.decode<StopAction>(action.requestData);
        TimeEntry entry = co_await target.stop(body.entryID, key);
        co_return ReplayAnswer { .entry = std::move(entry) };
    }
    case ActionKind::restart: {
        const StopAction body = plainDecoder.decode<StopAction>(action.requestData);
        TimeEntry entry = co_await target.restart(body.entryID, key);
        co_return ReplayAnswer { .entry = std::move(entry) };
    }
    case ActionKind::manual: {
        ManualEntryRequest request = organizationDecoder.decode<ManualEntryRequest>(action.requestData);
        co_await target.createManual(request, key);
        co_return ReplayAnswer {};
    }
    case ActionKind::manualEdit: {
        TimeEntryPatchRequest request = organizationDecoder.decode<TimeEntryPatchRequest>(action.requestData);
        if (!action.expectedEntryID)
            throw APIError::validation(missingEditTargetText);
        const QString entryID = *action.expectedEntryID;
        TimeEntry entry = co_await target.updateManual(entryID, request, key);
        co_return ReplayAnswer { .entry = std::move(entry) };
    }
    case ActionKind::deleteEntry: {
        const StopAction body = plainDecoder.decode<StopAction>(action.requestData);
        co_await target.deleteEntry(body.entryID, key);
        co_return ReplayAnswer { .deletedEntryID = body.entryID };
    }
    case ActionKind::idleResolution: {
        IdleResolutionRequest request = plainDecoder.decode<IdleResolutionRequest>(action.requestData);
        TimeEntry entry = co_await target.resolveIdle(request, key);
        co_return ReplayAnswer { .entry = std::move(entry), .idleDecision = std::move(request) };
    }
    }
    throw DecodingError("unknown action kind");
}

bool ActionReplay::applyAnswer(const QueuedAction& action, const ReplayAnswer& answer, const ResponseContext& context)
{
    bool stillCurrent = m_context.isCurrent(context);
    if (action.kind == ActionKind::start && stillCurrent)
        m_ledger.clearPendingStart(action.id);
    if (answer.entry)
        stillCurrent = stillCurrent && m_ledger.apply(*answer.entry, context);
    else if (answer.deletedEntryID)
        stillCurrent = stillCurrent && m_ledger.removeEntry(*answer.deletedEntryID, context);

    if (!stillCurrent) {
        // The server has it; the result belongs to a session that is gone.
        try {
            m_services.queue.remove(action.id);
        } catch (...) {
            // Sent again with the same key by a later pass of its owner.
        }
        return false;
    }
    m_services.queue.remove(action.id);
    m_parts.sync.recordSyncSuccess();
    // The decision went to the server directly, past the offline layer, which would have
    // forgotten the prompts it settled; shown again, they could be decided on twice.
    if (answer.idleDecision)
        m_parts.idle.forgetSettledIdlePrompts(
            action.expectedEntryID.value_or(answer.idleDecision->entryID), *answer.idleDecision);
    return true;
}

ActionReplay::NextStep ActionReplay::handleFailure(
    const QueuedAction& action, const std::exception_ptr& failure, const ResponseContext& context)
{
    if (const std::optional<APIError> apiError = apiErrorOf(failure)) {
        if (apiError->isTransient()) {
            // The back-off counts it; the rest waits for the next pass.
            m_parts.sync.recordSyncFailure(*apiError);
            if (m_context.isCurrent(context))
                m_writer.setLastError(apiError->errorDescription());
            return NextStep::closePass;
        }
        if (isPermanentRefusal(*apiError)) {
            refuse(action, apiError->errorDescription(), context);
            return NextStep::nextAction;
        }
        // Unauthorized, or a status that asks for a later try: kept. The closing refresh signs
        // the user out when the session is gone.
        if (m_context.isCurrent(context))
            m_writer.setLastError(apiError->errorDescription());
        return NextStep::nextAction;
    }
    if (isDecodingError(failure)) {
        // The saved body reads no better next time.
        refuse(action, unreadableActionText, context);
        return NextStep::nextAction;
    }
    // The queue could not be saved, say: the action stays and is tried again.
    if (m_context.isCurrent(context)) {
        m_writer.setLastError(failureDescription(failure));
        m_ledger.clearPendingStart(action.id);
    }
    return NextStep::nextAction;
}

void ActionReplay::refuse(const QueuedAction& action, const QString& message, const ResponseContext& context)
{
    // Refused for good: the user sees it among the conflicts and acknowledges it there. Kept
    // pending instead, it would be sent on every pass and hold back every edit meanwhile.
    try {
        m_services.queue.recordConflict(action, message);
    } catch (...) {
        // The action stays pending and is refused again by a later pass.
    }
    m_ledger.clearPendingStart(action.id);
    if (m_context.isCurrent(context))
        m_writer.setLastError(message);
}

} // namespace tallyfern
