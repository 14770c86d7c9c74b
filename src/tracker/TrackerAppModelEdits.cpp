/*
 * Edits and deletions share one sequence. Refusals set the visible error, and the busy test
 * returns silently. Then the model is marked busy, the command is counted, and the session's
 * response context is captured. The action is recorded with SavedActions before it is sent. A
 * failed call goes to queueOrReport, and a success enters the lists through the ledger. Each step
 * after an await first checks that the model still exists.
 */
#include "TrackerAppModel.h"

#include "Clock.h"
#include "JsonCoders.h"
#include "OrganizationCalendar.h"
#include "StopAction.h"
#include "TimeEntryPatchRequest.h"
#include "TimeTrackerAPI.h"

#include <algorithm>

// Changing or removing recorded time: only with the server reachable and nothing saved waiting to
// be synchronised, so that an edit never lands on a state the server has not seen.

namespace tallyfern {

namespace {

// Shown whenever canEditTime refuses, whichever of its conditions failed.
const QString editBlockedText = QStringLiteral("Connect and sync saved time before editing time.");

} // namespace

// The first two tests refuse outright. The final expression allows an edit only with no
// offline-pending count, no offline review and an empty pending queue.
bool TrackerAppModel::canEditTime() const
{
    if (m_context->commandsNeedSignIn())
        return false;
    if (m_writer.state().isOffline || m_writer.state().offlineNeedsSignIn || m_writer.state().offlineSyncMessage)
        return false;
    // Recorded conflicts, saved idle periods and a running command do not hold an edit back.
    return m_writer.state().offlinePendingCount == 0 && !m_writer.state().offlineReview
        && m_writer.state().queueState.pending.empty();
}

// Every refusal comes before the busy test, so that a refused deletion says why even while another
// command runs; only the busy test is silent.
QCoro::Task<bool> TrackerAppModel::deleteEntry(TimeEntry entry)
{
    if (!canEditTime()) {
        m_writer.setLastError(editBlockedText);
        co_return false;
    }
    if (m_context->commandsNeedSignIn()) {
        m_writer.setLastError(QStringLiteral("Sign in before deleting time."));
        co_return false;
    }
    if (entry.isRunning()) {
        m_writer.setLastError(QStringLiteral("Running timers must be stopped before they are deleted."));
        co_return false;
    }
    if (entry.hasUnresolvedSourceTimestamps) {
        m_writer.setLastError(
            QStringLiteral("This imported entry has unresolved source timestamps and cannot be deleted."));
        co_return false;
    }
    // Returns false with no message, leaving lastError as it was.
    if (m_writer.state().isActionBusy)
        co_return false;
    // Guards the awaits below: if the model is destroyed while a call is in flight, the coroutine
    // returns false without touching state.
    const QPointer<TrackerAppModel> self(this);
    m_writer.setIsActionBusy(true);
    m_context->countCommand();
    // Captured before the call so that a response arriving after the session is replaced is
    // dropped by the ledger's context check.
    const ResponseContext context = m_context->responseContext();

    // The deletion is encoded as a StopAction carrying the entry id. No recorded action means
    // nothing is sent; the busy flag is cleared and the command fails.
    const std::optional<QueuedAction> recorded = m_savedActions->record(
        ActionKind::deleteEntry, [&](const JsonEncoder& encoder) { return encoder.encode(StopAction { entry.id }); },
        entry.id);
    if (!recorded) {
        m_writer.setIsActionBusy(false);
        co_return false;
    }
    const QueuedAction action = *recorded;
    // The saved action's idempotency key travels with the request.
    const QString key = action.idempotencyKey();

    std::exception_ptr failure;
    // Every exception is caught into failure, so the self check runs before anything handles it.
    try {
        co_await m_api->deleteEntry(entry.id, key);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;

    if (failure) {
        // queueOrReport decides whether the failed action is kept; that answer becomes the result,
        // and the busy flag is cleared only after it returns.
        const bool kept = co_await m_savedActions->queueOrReport(action, failure, context);
        if (!self)
            co_return false;
        m_writer.setIsActionBusy(false);
        co_return kept;
    }
    // False when the response context is no longer current; only a successful removal clears the
    // error.
    const bool removed = m_ledger->removeEntry(entry.id, context);
    if (removed)
        m_writer.setLastError(std::nullopt);
    m_writer.setIsActionBusy(false);
    co_return removed;
}

// As for a deletion, every refusal comes before the silent busy test.
QCoro::Task<bool> TrackerAppModel::updateManualEntry(QString entryID, Assignment assignment,
    std::optional<qint64> durationSeconds, QString note, bool isBillable, std::optional<Instant> workDate)
{
    if (!canEditTime()) {
        m_writer.setLastError(editBlockedText);
        co_return false;
    }
    if (m_context->commandsNeedSignIn()) {
        m_writer.setLastError(QStringLiteral("Sign in before editing time."));
        co_return false;
    }

    // Today's list first: it holds the newest copy of an entry that both lists show.
    std::optional<TimeEntry> edited;
    // The entry is searched in today's list, then the week's, then the current entry. If none
    // matches, edited stays empty, the entry counts as not running and the work date falls back to
    // now.
    const auto matching = [&](const TimeEntry& e) { return e.id == entryID; };
    if (const auto found = std::ranges::find_if(m_writer.state().todayEntries, matching);
        found != m_writer.state().todayEntries.end())
        edited = *found;
    else if (const auto inWeek = std::ranges::find_if(m_writer.state().weekEntries, matching);
             inWeek != m_writer.state().weekEntries.end())
        edited = *inWeek;
    else if (m_writer.state().currentEntry && m_writer.state().currentEntry->id == entryID)
        edited = m_writer.state().currentEntry;

    if (edited && edited->hasUnresolvedSourceTimestamps) {
        m_writer.setLastError(
            QStringLiteral("This imported entry has unresolved source timestamps and cannot be edited."));
        co_return false;
    }
    // The server keeps timing a running entry, so its duration is never sent.
    const bool running = edited && edited->isRunning();
    const OrganizationCalendar calendar = m_writer.state().organizationTimeSettings.calendar();
    // The work date comes from the argument, else the entry's own date, else now. It is then cut
    // to the start of that day in the organisation's calendar.
    const Instant day = workDate ? *workDate : edited ? edited->workDate : m_clock.now();
    const TimeEntryPatchRequest patch({
        .projectID = assignment.projectID,
        .taskID = assignment.taskID,
        .note = note,
        .isBillable = isBillable,
        .durationSeconds = running ? std::nullopt : durationSeconds,
        .workDate = calendar.startOfDay(day),
    });
    // Example: a stopped entry with no duration gives value_or(0) = 0, so it is refused. For a
    // running entry the duration is never checked because it is not sent.
    if (!running && patch.durationSeconds.value_or(0) <= 0) {
        m_writer.setLastError(QStringLiteral("Enter a duration greater than zero."));
        co_return false;
    }
    if (m_writer.state().isActionBusy)
        co_return false;
    const QPointer<TrackerAppModel> self(this);
    m_writer.setIsActionBusy(true);
    m_context->countCommand();
    const ResponseContext context = m_context->responseContext();

    const std::optional<QueuedAction> recorded = m_savedActions->record(
        ActionKind::manualEdit, [&](const JsonEncoder& encoder) { return encoder.encode(patch); }, entryID);
    if (!recorded) {
        m_writer.setIsActionBusy(false);
        co_return false;
    }
    const QueuedAction action = *recorded;
    const QString key = action.idempotencyKey();

    std::optional<TimeEntry> updated;
    std::exception_ptr failure;
    try {
        // On success, updated holds the server's version of the entry, which is what enters the
        // lists below.
        updated = co_await m_api->updateManual(entryID, patch, key);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;

    if (failure) {
        const bool kept = co_await m_savedActions->queueOrReport(action, failure, context);
        if (!self)
            co_return false;
        m_writer.setIsActionBusy(false);
        co_return kept;
    }
    // Returns false when the session changed during the call, in which case the error is left as
    // it was.
    const bool applied = m_ledger->apply(*updated, context);
    if (applied)
        m_writer.setLastError(std::nullopt);
    m_writer.setIsActionBusy(false);
    co_return applied;
}

} // namespace tallyfern
