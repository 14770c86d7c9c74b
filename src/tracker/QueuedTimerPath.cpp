/*
 * Sends timer commands as saved actions, so a command given without a connection is kept and
 * replayed later. Each command first refuses while a conflicting queued action waits. It then
 * records itself through beginCommand and sends through send with the key it is given. Last it
 * reads the SentAction: an answered entry is applied to the ledger with the names the user saw. An
 * unanswered action that was kept leaves its placeholder. An unanswered one that was dropped has
 * its placeholder cleared. The ledger's pending start and pending stop are the state these
 * commands share with the replay.
 */
#include "QueuedTimerPath.h"

#include "EntryLedger.h"
#include "JsonCoders.h"
#include "SavedActions.h"
#include "SessionContext.h"
#include "StopAction.h"
#include "TimeTrackerAPI.h"
#include "TrackerStateWriter.h"

#include <QPointer>

namespace tallyfern {

namespace {

// The entry shows the names the user saw when giving the command, whatever the answer carries.
void keepNames(TimeEntry& answered, const QString& projectID, const QString& projectName, const QString& clientName,
    const QString& taskID, const QString& taskName)
{
    answered.projectID = projectID;
    answered.projectName = projectName;
    answered.clientName = clientName;
    answered.taskID = taskID;
    answered.taskName = taskName;
}

void keepNames(TimeEntry& answered, const TimeEntry& shown)
{
    keepNames(answered, shown.projectID, shown.projectName, shown.clientName, shown.taskID, shown.taskName);
}

} // namespace

QueuedTimerPath::QueuedTimerPath(TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger,
    SavedActions& savedActions, TimeTrackerAPI& api)
    : m_writer(writer)
    , m_context(context)
    , m_ledger(ledger)
    , m_savedActions(savedActions)
    , m_api(api)
{ }

QCoro::Task<bool> QueuedTimerPath::start(StartTimerRequest request, Assignment assignment)
{
    // Only one queued start at a time; the refusal records nothing.
    if (m_writer.state().pendingStartActionID) {
        m_writer.setLastError(QStringLiteral("Start is already queued and will sync when you reconnect."));
        co_return false;
    }
    // A start is refused while a stop waits, so it is never recorded before that stop reaches the
    // server.
    if (m_writer.state().pendingStopEntryID) {
        m_writer.setLastError(
            QStringLiteral("The new timer will be available after the current timer finishes stopping."));
        co_return false;
    }
    const QPointer<QueuedTimerPath> self(this);
    // A start passes no entry id, since its entry does not exist yet; stop and resume pass the
    // entry they act on.
    const std::optional<RecordedCommand> command = m_savedActions.beginCommand(
        *this, ActionKind::start, [&](const JsonEncoder& encoder) { return encoder.encode(request); }, std::nullopt);
    if (!command)
        co_return false;
    const ResponseContext& context = command->context;
    // The placeholder is shown before the send, so it is visible during the wait and stays if the
    // action is kept.
    m_ledger.setPendingStart(command->action, request);

    // The lambdas capture by reference; request, stopping and entry are coroutine parameters and
    // live in the frame for the whole wait.
    const std::optional<SentAction> sent = co_await m_savedActions.send(command->action, context,
        [&](QString key) { return SavedActions::entryAnswer(m_api.start(request, std::move(key))); });
    if (!self || !sent)
        co_return false;
    if (!sent->answered) {
        // A kept start leaves its placeholder showing until the replay settles it.
        if (!sent->kept && m_context.isCurrent(context))
            m_ledger.clearPendingStart(command->action.id);
        // Kept for replay counts as success; a dropped action reports false.
        co_return sent->kept;
    }

    TimeEntry started = *sent->entry;
    // The assignment's names replace whatever the server answered, e.g. a project renamed
    // elsewhere still shows the name the user picked.
    keepNames(started, assignment.projectID, assignment.projectName, assignment.clientName, assignment.taskID,
        assignment.taskName);
    // An answer for an earlier sign-in is dropped without touching the placeholder or the ledger.
    if (!m_context.isCurrent(context))
        co_return false;
    // Cleared before apply, so the placeholder is gone even when apply refuses the entry.
    m_ledger.clearPendingStart(command->action.id);
    const bool applied = m_ledger.apply(started, context);
    if (applied)
        m_writer.setLastError(std::nullopt);
    co_return applied;
}

QCoro::Task<void> QueuedTimerPath::stop(TimeEntry stopping)
{
    // A stop of an entry whose start still waits would name an entry the server does not know yet.
    if (m_writer.state().pendingStartActionID) {
        m_writer.setLastError(
            QStringLiteral("The offline start is waiting to sync. Stop it after the start reaches the server."));
        co_return;
    }
    const QPointer<QueuedTimerPath> self(this);
    const std::optional<RecordedCommand> command = m_savedActions.beginCommand(
        *this, ActionKind::stop, [&](const JsonEncoder& encoder) { return encoder.encode(StopAction { stopping.id }); },
        stopping.id);
    if (!command)
        co_return;
    const ResponseContext& context = command->context;
    // From here the entry is presented as stopped at this moment.
    m_ledger.setPendingStop(stopping.id, command->action.createdAt);

    const std::optional<SentAction> sent = co_await m_savedActions.send(command->action, context,
        [&](QString key) { return SavedActions::entryAnswer(m_api.stop(stopping.id, std::move(key))); });
    if (!self || !sent)
        co_return;
    if (!sent->answered) {
        // A kept stop leaves the entry shown as stopped until the replay settles it.
        if (!sent->kept && m_context.isCurrent(context))
            m_ledger.clearPendingStop(stopping.id);
        co_return;
    }
    TimeEntry stopped = *sent->entry;
    keepNames(stopped, stopping);
    // Unlike start there is no separate sign-in check here; apply gets the context and decides.
    if (m_ledger.apply(stopped, context))
        m_writer.setLastError(std::nullopt);
}

QCoro::Task<bool> QueuedTimerPath::resume(TimeEntry entry)
{
    // A stop waiting for the server does not hold a resume back: the server orders the two.
    if (m_writer.state().pendingStartActionID) {
        m_writer.setLastError(
            QStringLiteral("The offline start is waiting to sync. Resume is unavailable until it reaches the server."));
        co_return false;
    }
    const QPointer<QueuedTimerPath> self(this);
    // A resume is saved with the same StopAction payload as a stop, only the entry id, under the
    // restart kind.
    const std::optional<RecordedCommand> command = m_savedActions.beginCommand(
        *this, ActionKind::restart, [&](const JsonEncoder& encoder) { return encoder.encode(StopAction { entry.id }); },
        entry.id);
    if (!command)
        co_return false;
    const ResponseContext& context = command->context;

    const std::optional<SentAction> sent = co_await m_savedActions.send(command->action, context,
        [&](QString key) { return SavedActions::entryAnswer(m_api.restart(entry.id, std::move(key))); });
    if (!self || !sent)
        co_return false;
    // Nothing to clear: resume sets no placeholder, so an unanswered resume only reports whether
    // it was kept.
    if (!sent->answered)
        co_return sent->kept;
    TimeEntry resumed = *sent->entry;
    keepNames(resumed, entry);
    // The resumed entry keeps the names of the entry the user resumed, and success clears any
    // earlier error.
    const bool applied = m_ledger.apply(resumed, context);
    if (applied)
        m_writer.setLastError(std::nullopt);
    co_return applied;
}

} // namespace tallyfern
