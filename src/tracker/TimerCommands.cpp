/*
 * Runs the user's timer commands by checking the session and the published tracker state first,
 * and then handing the accepted command to the TimerPath given at construction. A refused command
 * writes a user-facing error through the state writer and returns false, or returns nothing for
 * stop, without reaching the path. Both start variants and startToday end in the two-argument
 * startTimer, which checks the sign-in again. startToday asks the ledger for today's entry of the
 * same work and resumes it, or else builds a new start request from the entry's matching
 * assignment.
 */
#include "TimerCommands.h"

#include "EntryLedger.h"
#include "OrganizationCalendar.h"
#include "SessionContext.h"
#include "TrackerStateWriter.h"

#include <algorithm>

namespace tallyfern {

namespace {

const QString signInFirstText = QStringLiteral("Sign in to Tallyfern before starting a timer.");

// Returns a copy of the first assignment whose project and task IDs both equal the entry's. An
// entry whose pair is no longer assigned yields none, which makes canStartToday refuse it.
std::optional<Assignment> matchingAssignment(const std::vector<Assignment>& assignments, const TimeEntry& entry)
{
    const auto found = std::ranges::find_if(assignments, [&](const Assignment& assignment) {
        return assignment.projectID == entry.projectID && assignment.taskID == entry.taskID;
    });
    return found == assignments.end() ? std::nullopt : std::optional<Assignment>(*found);
}

// An empty task ID means an assignment without a task, so the request carries no task ID.
std::optional<QString> taskOf(const Assignment& assignment)
{
    return assignment.taskID.isEmpty() ? std::nullopt : std::optional<QString>(assignment.taskID);
}

} // namespace

TimerCommands::TimerCommands(
    TrackerStateWriter& writer, const SessionContext& context, EntryLedger& ledger, std::unique_ptr<TimerPath> path)
    : m_writer(writer)
    , m_context(context)
    , m_ledger(ledger)
    , m_path(std::move(path))
{ }

TimerCommands::~TimerCommands() = default;

QCoro::Task<bool> TimerCommands::startTimer(
    std::optional<Instant> workDate, std::optional<qint64> initialDurationSeconds)
{
    // A refusal only sets the shown error and returns false, so the path never sees the command.
    if (m_context.commandsNeedSignIn()) {
        m_writer.setLastError(signInFirstText);
        co_return false;
    }
    if (!m_writer.state().selectedAssignment) {
        m_writer.setLastError(QStringLiteral("Choose a project and task first."));
        co_return false;
    }
    const TrackerState& state = m_writer.state();
    const Assignment assignment = *state.selectedAssignment;
    // A negative initial duration is clamped to 0, so -30 is sent as 0. Without one,
    // durationSeconds stays empty.
    StartTimerRequest request({
        .projectID = assignment.projectID,
        .taskID = taskOf(assignment),
        .note = state.note,
        .isBillable = state.isBillable,
        .durationSeconds
        = initialDurationSeconds ? std::optional<qint64>(std::max<qint64>(*initialDurationSeconds, 0)) : std::nullopt,
    });
    // The given instant is moved to the start of its day in the organization's calendar. Without
    // it, the request carries no work date.
    if (workDate)
        request.workDate = state.organizationTimeSettings.calendar().startOfDay(*workDate);
    co_return co_await startTimer(std::move(request), assignment);
}

QCoro::Task<bool> TimerCommands::startTimer(StartTimerRequest request, Assignment assignment)
{
    // The check repeats here because this overload is public and startToday calls it directly.
    if (m_context.commandsNeedSignIn()) {
        m_writer.setLastError(signInFirstText);
        co_return false;
    }
    co_return co_await m_path->start(std::move(request), std::move(assignment));
}

QCoro::Task<void> TimerCommands::stopTimer()
{
    if (m_context.commandsNeedSignIn()) {
        m_writer.setLastError(QStringLiteral("Sign in before changing a timer."));
        co_return;
    }
    // With no current entry there is nothing to stop: it returns quietly and sets no error.
    if (!m_writer.state().currentEntry)
        co_return;
    // What the user stopped, as shown when they did.
    const TimeEntry stopping = *m_writer.state().currentEntry;
    co_await m_path->stop(stopping);
}

bool TimerCommands::canResumeTimer() const
{
    // Resuming is blocked only by a needed sign-in or a pending saved-time review.
    return !m_context.commandsNeedSignIn() && !m_writer.state().offlineReview;
}

std::optional<QString> TimerCommands::resumeUnavailableReason() const
{
    if (canResumeTimer())
        return std::nullopt;
    // When both apply, the sign-in reason wins, the same order resumeTimer uses for its error.
    if (m_context.commandsNeedSignIn())
        return QStringLiteral("Sign in to Tallyfern to resume.");
    return QStringLiteral("Resolve the saved-time review to resume.");
}

QCoro::Task<bool> TimerCommands::resumeTimer(TimeEntry entry)
{
    if (!canResumeTimer()) {
        m_writer.setLastError(m_context.commandsNeedSignIn()
                ? QStringLiteral("Sign in before resuming a timer.")
                : QStringLiteral("Review saved time before resuming this entry."));
        co_return false;
    }
    co_return co_await m_path->resume(std::move(entry));
}

bool TimerCommands::canStartToday(const TimeEntry& entry) const
{
    // Stricter than resuming: it also needs remote access, a ready offline owner when the offline
    // layer is in use, and no busy or pending start or stop.
    if (m_context.requiresSignIn() || !m_context.canAccessRemoteAPI())
        return false;
    if (m_context.fixed().usesOfflineTrackingLayer && !m_context.offlineOwnerReady())
        return false;
    const TrackerState& state = m_writer.state();
    if (state.offlineReview || state.isActionBusy || state.pendingStartActionID || state.pendingStopEntryID)
        return false;
    // A running entry, or the entry already current by ID, is never started again.
    if (entry.isRunning() || (state.currentEntry && state.currentEntry->id == entry.id))
        return false;
    return matchingAssignment(state.assignments, entry).has_value();
}

QCoro::Task<bool> TimerCommands::startToday(TimeEntry entry, Instant now)
{
    if (!canStartToday(entry)) {
        m_writer.setLastError(QStringLiteral(
            "Start today needs an available project and task, and no pending timer action or saved-time review."));
        co_return false;
    }

    // When today already has an entry for the same work, that entry is resumed instead of a
    // duplicate being started.
    if (const std::optional<TimeEntry> sameWork = m_ledger.todayEntryForSameWork(entry)) {
        // That work runs or is shown already: nothing to do.
        if (sameWork->isRunning()
            || (m_writer.state().currentEntry && m_writer.state().currentEntry->id == sameWork->id))
            co_return true;
        const TimeEntry resumed = *sameWork;
        // This goes through resumeTimer, so canResumeTimer's refusals and error texts still apply.
        co_return co_await resumeTimer(resumed);
    }

    const std::optional<Assignment> assignment = matchingAssignment(m_writer.state().assignments, entry);
    if (!assignment)
        co_return false;
    const OrganizationCalendar calendar = m_writer.state().organizationTimeSettings.calendar();
    StartTimerRequest request({
        .projectID = assignment->projectID,
        .taskID = taskOf(*assignment),
        .note = entry.note,
        .isBillable = entry.isBillable,
        .continueExisting = continuesExistingWork(entry.workDate, now, calendar),
    });
    // The offline layer dates a start by its own clock when it records it.
    if (!m_path->recordsOffline())
        request.workDate = calendar.startOfDay(now);
    const Assignment chosen = *assignment;
    // This ends in the two-argument startTimer, which checks the sign-in once more before the
    // path.
    co_return co_await startTimer(request, chosen);
}

} // namespace tallyfern
