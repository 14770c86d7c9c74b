/*
 * Forwards the model's timer, edit and idle commands unchanged to the parts that own them: starts,
 * stops, resumes and continuing on today go to TimerCommands, deletions and edits of recorded time
 * to EntryEdits, and idle prompts and saved reviews to IdleCoordinator. The forwarders hand back
 * the part's own task, so the caller awaits the part's coroutine directly. Each part pointer is
 * dereferenced without a check, so the model must be fully built before any call. Only the
 * shortcut toggle adds logic of its own.
 */
#include "TrackerAppModel.h"

#include "IdleCoordinator.h"
#include "IdlePrompt.h"

// The façade's timer commands, edits and idle decisions: each goes to the part of the model that
// owns it.

namespace tallyfern {

QCoro::Task<bool> TrackerAppModel::startTimer(
    std::optional<Instant> workDate, std::optional<qint64> initialDurationSeconds)
{
    return m_timers->startTimer(workDate, initialDurationSeconds);
}

QCoro::Task<void> TrackerAppModel::stopTimer()
{
    return m_timers->stopTimer();
}

QCoro::Task<bool> TrackerAppModel::resumeTimer(TimeEntry entry)
{
    return m_timers->resumeTimer(std::move(entry));
}

bool TrackerAppModel::canResumeTimer() const
{
    return m_timers->canResumeTimer();
}

std::optional<QString> TrackerAppModel::resumeUnavailableReason() const
{
    return m_timers->resumeUnavailableReason();
}

bool TrackerAppModel::canStartToday(const TimeEntry& entry) const
{
    return m_timers->canStartToday(entry);
}

QCoro::Task<bool> TrackerAppModel::startToday(TimeEntry entry, Instant now)
{
    return m_timers->startToday(std::move(entry), now);
}

bool TrackerAppModel::canEditTime() const
{
    return m_edits->canEditTime();
}

QCoro::Task<bool> TrackerAppModel::deleteEntry(TimeEntry entry)
{
    return m_edits->deleteEntry(std::move(entry));
}

QCoro::Task<bool> TrackerAppModel::updateManualEntry(QString entryID, Assignment assignment,
    std::optional<qint64> durationSeconds, QString note, bool isBillable, std::optional<Instant> workDate)
{
    return m_edits->updateManualEntry(
        std::move(entryID), std::move(assignment), durationSeconds, std::move(note), isBillable, workDate);
}

std::optional<IdlePrompt> TrackerAppModel::activeIdlePrompt() const
{
    return m_idle->activeIdlePrompt();
}

void TrackerAppModel::beginIdleReview(qint64 idleSeconds, Instant at)
{
    m_idle->beginIdleReview(idleSeconds, at);
}

void TrackerAppModel::freezeIdleDecision(Instant date)
{
    m_idle->freezeIdleDecision(date);
}

QCoro::Task<void> TrackerAppModel::resolveIdle(
    IdleResolution resolution, bool stopTimer, std::optional<Assignment> replacement)
{
    return m_idle->resolveIdle(resolution, stopTimer, std::move(replacement));
}

QCoro::Task<IdleReviewEntry> TrackerAppModel::entryForIdleReview(IdlePrompt prompt)
{
    return m_idle->entryForIdleReview(std::move(prompt));
}

QCoro::Task<void> TrackerAppModel::keepReviewedIdle(IdlePrompt prompt)
{
    return m_idle->keepReviewedIdle(std::move(prompt));
}

QCoro::Task<void> TrackerAppModel::dismissSavedIdleReview(IdlePrompt prompt)
{
    return m_idle->dismissSavedIdleReview(std::move(prompt));
}

QCoro::Task<void> TrackerAppModel::toggleTimerFromShortcut()
{
    // A pending idle decision comes first.
    if (activeIdlePrompt())
        co_return;
    // The presented entry shows a stop that is waiting for the server as already ended. So a press
    // during that wait is judged against the ended entry, not one still running.
    const std::optional<TimeEntry> presented = presentedCurrentEntry();
    if (presented && presented->isRunning()) {
        co_await stopTimer();
        co_return;
    }
    // With no work date and no initial duration, this starts a live timer on the selected
    // assignment, using the current note and billable flag.
    co_await m_timers->startTimer(std::nullopt, std::nullopt);
}

} // namespace tallyfern
