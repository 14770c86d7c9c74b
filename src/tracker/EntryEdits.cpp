/*
 * Edits and deletions of recorded time, checked in a fixed order (canEditTime, sign-in, then what
 * the entry itself allows) before anything is recorded. A passing edit becomes a command through
 * SavedActions: beginCommand yields the saved action and its response context, and send runs the
 * server call with the action's idempotency key. Only an answered call changes the shown entries,
 * through EntryLedger, which ignores answers from a sign-in that is no longer current. An
 * unanswered call reports whether the action was kept for a later retry.
 */
#include "EntryEdits.h"

#include "Clock.h"
#include "EntryLedger.h"
#include "JsonCoders.h"
#include "OrganizationCalendar.h"
#include "SavedActions.h"
#include "SessionContext.h"
#include "StopAction.h"
#include "TimeEntryPatchRequest.h"
#include "TimeTrackerAPI.h"
#include "TrackerStateWriter.h"

#include <QPointer>

#include <algorithm>

namespace tallyfern {

namespace {

// Shown for every edit or deletion that canEditTime refuses.
const QString editBlockedText = QStringLiteral("Connect and sync saved time before editing time.");

// Gives a call that answers with nothing the same task type as an entry answer, so deleteEntry can
// hand it to send; the answer then carries no entry.
QCoro::Task<std::optional<TimeEntry>> noAnswer(QCoro::Task<void> call)
{
    co_await std::move(call);
    co_return std::nullopt;
}

} // namespace

EntryEdits::EntryEdits(TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger,
    SavedActions& savedActions, TimeTrackerAPI& api, const Clock& clock)
    : m_writer(writer)
    , m_context(context)
    , m_ledger(ledger)
    , m_savedActions(savedActions)
    , m_api(api)
    , m_clock(clock)
{ }

bool EntryEdits::canEditTime() const
{
    // Checked first because commands need a sign-in before any state of the queue matters.
    if (m_context.commandsNeedSignIn())
        return false;
    const TrackerState& state = m_writer.state();
    // Offline, a sign-in the offline layer asks for, or a pending sync message each blocks
    // editing.
    if (state.isOffline || state.offlineNeedsSignIn || state.offlineSyncMessage)
        return false;
    // Recorded conflicts, saved idle periods and a running command do not hold an edit back.
    return state.offlinePendingCount == 0 && !state.offlineReview && state.queueState.pending.empty();
}

// Each refusal sets lastError and returns false; only a refused beginCommand returns false without
// a message from this method.
QCoro::Task<bool> EntryEdits::deleteEntry(TimeEntry entry)
{
    if (!canEditTime()) {
        m_writer.setLastError(editBlockedText);
        co_return false;
    }
    if (m_context.commandsNeedSignIn()) {
        m_writer.setLastError(QStringLiteral("Sign in before deleting time."));
        co_return false;
    }
    // The server still times a running entry, so it must be stopped before it can be removed.
    if (entry.isRunning()) {
        m_writer.setLastError(QStringLiteral("Running timers must be stopped before they are deleted."));
        co_return false;
    }
    if (entry.hasUnresolvedSourceTimestamps) {
        m_writer.setLastError(
            QStringLiteral("This imported entry has unresolved source timestamps and cannot be deleted."));
        co_return false;
    }
    // The model, and this object with it, may go while the call is awaited; the guard is read
    // after it.
    const QPointer<EntryEdits> self(this);
    // The body saved for a deletion is the entry's id, encoded as a StopAction; no command begins
    // when beginCommand answers none.
    const std::optional<RecordedCommand> command = m_savedActions.beginCommand(
        *this, ActionKind::deleteEntry,
        [&](const JsonEncoder& encoder) { return encoder.encode(StopAction { entry.id }); }, entry.id);
    if (!command)
        co_return false;
    const ResponseContext& context = command->context;

    const std::optional<SentAction> sent = co_await m_savedActions.send(
        command->action, context, [&](QString key) { return noAnswer(m_api.deleteEntry(entry.id, std::move(key))); });
    if (!self || !sent)
        co_return false;
    // No answer yet: true only when the action stayed saved for a later pass.
    if (!sent->answered)
        co_return sent->kept;
    // False when the sign-in changed while waiting, so a stale deletion never touches the lists;
    // the old error is cleared only on success.
    const bool removed = m_ledger.removeEntry(entry.id, context);
    if (removed)
        m_writer.setLastError(std::nullopt);
    co_return removed;
}

std::optional<TimeEntry> EntryEdits::loadedEntry(const QString& entryID) const
{
    const TrackerState& state = m_writer.state();
    const auto matching = [&](const TimeEntry& e) { return e.id == entryID; };
    if (const auto found = std::ranges::find_if(state.todayEntries, matching); found != state.todayEntries.end())
        return *found;
    if (const auto inWeek = std::ranges::find_if(state.weekEntries, matching); inWeek != state.weekEntries.end())
        return *inWeek;
    if (state.currentEntry && state.currentEntry->id == entryID)
        return state.currentEntry;
    return std::nullopt;
}

QCoro::Task<bool> EntryEdits::updateManualEntry(QString entryID, Assignment assignment,
    std::optional<qint64> durationSeconds, QString note, bool isBillable, std::optional<Instant> workDate)
{
    if (!canEditTime()) {
        m_writer.setLastError(editBlockedText);
        co_return false;
    }
    if (m_context.commandsNeedSignIn()) {
        m_writer.setLastError(QStringLiteral("Sign in before editing time."));
        co_return false;
    }
    // An entry that is not loaded skips the imported-timestamp check and is treated as not
    // running.
    const std::optional<TimeEntry> edited = loadedEntry(entryID);
    if (edited && edited->hasUnresolvedSourceTimestamps) {
        m_writer.setLastError(
            QStringLiteral("This imported entry has unresolved source timestamps and cannot be edited."));
        co_return false;
    }
    // The server keeps timing a running entry, so its duration is never sent.
    const bool running = edited && edited->isRunning();
    const OrganizationCalendar calendar = m_writer.state().organizationTimeSettings.calendar();
    // The work day comes from the caller, else from the loaded entry, else from now, and is cut to
    // the start of that day in the organization's calendar.
    const Instant day = workDate ? *workDate : edited ? edited->workDate : m_clock.now();
    const TimeEntryPatchRequest patch({
        .projectID = assignment.projectID,
        .taskID = assignment.taskID,
        .note = note,
        .isBillable = isBillable,
        .durationSeconds = running ? std::nullopt : durationSeconds,
        .workDate = calendar.startOfDay(day),
    });
    // A stopped entry needs a positive duration: none, 0 or -5 seconds all refuse the edit; a
    // running entry sends none and skips this test.
    if (!running && patch.durationSeconds.value_or(0) <= 0) {
        m_writer.setLastError(QStringLiteral("Enter a duration greater than zero."));
        co_return false;
    }
    const QPointer<EntryEdits> self(this);
    const std::optional<RecordedCommand> command = m_savedActions.beginCommand(
        *this, ActionKind::manualEdit, [&](const JsonEncoder& encoder) { return encoder.encode(patch); }, entryID);
    if (!command)
        co_return false;
    const ResponseContext& context = command->context;

    const std::optional<SentAction> sent = co_await m_savedActions.send(command->action, context,
        [&](QString key) { return SavedActions::entryAnswer(m_api.updateManual(entryID, patch, std::move(key))); });
    if (!self || !sent)
        co_return false;
    if (!sent->answered)
        co_return sent->kept;
    // The returned entry replaces the shown copy, unless the sign-in changed meanwhile.
    const bool applied = m_ledger.apply(*sent->entry, context);
    if (applied)
        m_writer.setLastError(std::nullopt);
    co_return applied;
}

} // namespace tallyfern
