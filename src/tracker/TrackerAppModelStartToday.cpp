#include "TrackerAppModel.h"

#include "OrganizationCalendar.h"

#include <algorithm>

// Continuing an entry of an earlier day on today, and the global shortcut's toggle: both only
// choose which timer command runs and leave the rest to it.

namespace tallyfern {

namespace {

std::optional<Assignment> matchingAssignment(const std::vector<Assignment>& assignments, const TimeEntry& entry)
{
    const auto found = std::ranges::find_if(assignments, [&](const Assignment& assignment) {
        return assignment.projectID == entry.projectID && assignment.taskID == entry.taskID;
    });
    return found == assignments.end() ? std::nullopt : std::optional<Assignment>(*found);
}

} // namespace

bool TrackerAppModel::canStartToday(const TimeEntry& entry) const
{
    if (requiresSignIn() || !canAccessRemoteAPI())
        return false;
    if (m_offlineLayer && !m_context->offlineOwnerReady())
        return false;
    if (m_writer.state().offlineReview || m_writer.state().isActionBusy || isPendingStart()
        || m_writer.state().pendingStopEntryID)
        return false;
    if (entry.isRunning() || (m_writer.state().currentEntry && m_writer.state().currentEntry->id == entry.id))
        return false;
    return matchingAssignment(m_writer.state().assignments, entry).has_value();
}

QCoro::Task<bool> TrackerAppModel::startToday(TimeEntry entry, Instant now)
{
    if (!canStartToday(entry)) {
        m_writer.setLastError(QStringLiteral(
            "Start today needs an available project and task, and no pending timer action or saved-time review."));
        co_return false;
    }

    if (const std::optional<TimeEntry> sameWork = m_ledger->todayEntryForSameWork(entry)) {
        // That work runs or is shown already: nothing to do.
        if (sameWork->isRunning()
            || (m_writer.state().currentEntry && m_writer.state().currentEntry->id == sameWork->id))
            co_return true;
        const TimeEntry resumed = *sameWork;
        co_return co_await resumeTimer(resumed);
    }

    const std::optional<Assignment> assignment = matchingAssignment(m_writer.state().assignments, entry);
    if (!assignment)
        co_return false;
    const OrganizationCalendar calendar = m_writer.state().organizationTimeSettings.calendar();
    StartTimerRequest request({
        .projectID = assignment->projectID,
        .taskID = assignment->taskID.isEmpty() ? std::nullopt : std::optional<QString>(assignment->taskID),
        .note = entry.note,
        .isBillable = entry.isBillable,
        .continueExisting = continuesExistingWork(entry.workDate, now, calendar),
    });
    // The offline layer dates a start by its own clock when it records it.
    if (!m_offlineLayer)
        request.workDate = calendar.startOfDay(now);
    const Assignment chosen = *assignment;
    co_return co_await startTimer(request, chosen);
}

QCoro::Task<void> TrackerAppModel::toggleTimerFromShortcut()
{
    // A pending idle decision comes first.
    if (activeIdlePrompt())
        co_return;
    const std::optional<TimeEntry> presented = presentedCurrentEntry();
    if (presented && presented->isRunning()) {
        co_await stopTimer();
        co_return;
    }
    const std::optional<Instant> noWorkDate;
    const std::optional<qint64> noInitialDuration;
    co_await startTimer(noWorkDate, noInitialDuration);
}

} // namespace tallyfern
