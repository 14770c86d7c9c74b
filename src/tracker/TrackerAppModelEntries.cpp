/*
 * Keeps the current entry and the day and week lists in step with command results. A pending start
 * shows as a placeholder current entry whose id is the pending prefix plus the action's uuid text.
 * clearPendingStart removes it only for the same action. apply and removeEntry drop results from a
 * replaced session via the response context. Finished entries are placed into or out of each list
 * by work-date membership tests, and every apply ends by retiring an idle prompt that no longer
 * fits the current entry.
 */
#include "TrackerAppModel.h"

#include "CanonicalUuid.h"
#include "Clock.h"
#include "IdleMonitor.h"
#include "OrganizationCalendar.h"
#include "TimeTrackerDateCodec.h"
#include "UuidSource.h"
#include "WorkWeek.h"

#include <algorithm>

// The bookkeeping shared by the commands: the pending markers and how a command's result enters
// the current entry and the day and week lists.

namespace tallyfern {

namespace {

// For placement: the same id, or the same timer on the same work day.
bool matches(const TimeEntry& a, const TimeEntry& b)
{
    // The second clause lets a result replace a list item with a different id when it is the same
    // timer on the same work day.
    return a.id == b.id || (a.presentationID() == b.presentationID() && a.workDate == b.workDate);
}

bool isSameWork(const TimeEntry& candidate, const TimeEntry& entry)
{
    // Excludes the entry itself, so only other entries with identical project, task, note and
    // billing count.
    return candidate.id != entry.id && candidate.projectID == entry.projectID && candidate.taskID == entry.taskID
        && candidate.note == entry.note && candidate.isBillable == entry.isBillable;
}

} // namespace

void TrackerAppModel::setPendingStart(const QueuedAction& action, const StartTimerRequest& request)
{
    m_writer.setPendingStartActionID(action.id);

    // A request without a task matches only an assignment whose task id is empty.
    const QString taskID = request.taskID.value_or(QString());
    const auto offered = std::find_if(
        m_writer.state().assignments.begin(), m_writer.state().assignments.end(), [&](const Assignment& assignment) {
            return assignment.projectID == request.projectID && assignment.taskID == taskID;
        });
    std::optional<Assignment> names;
    // Names come from the offered assignment, else the selected one; with neither, generic
    // placeholder texts are used.
    if (offered != m_writer.state().assignments.end())
        names = *offered;
    else
        names = m_writer.state().selectedAssignment;

    const QString key = canonicalUuidText(action.id);
    const Instant startedAt = request.startedAt.value_or(m_clock.now());
    // A duration below 1 second counts as none. Example: 0 gives a single running segment, while
    // 90 adds a closed 90-second seed segment before it.
    const qint64 duration = request.durationSeconds.value_or(0) >= 1 ? *request.durationSeconds : 0;
    std::vector<TimeEntrySegment> segments;
    // A typed duration shows as a closed stretch before the running one, so the placeholder's
    // elapsed time starts at it.
    if (duration >= 1)
        segments.emplace_back(pendingStartPrefix + key + QStringLiteral("-seed"), startedAt, startedAt, duration);
    segments.emplace_back(canonicalUuidText(m_uuids.next()), startedAt);

    m_writer.setCurrentEntry(TimeEntry({
        .id = pendingStartPrefix + key,
        .projectID = request.projectID,
        .projectName = names ? names->projectName : QStringLiteral("Selected project"),
        .clientName = names ? names->clientName : QStringLiteral("Client"),
        .taskID = taskID,
        .taskName = names ? names->taskName : QStringLiteral("General work"),
        .note = request.note,
        .isBillable = request.isBillable,
        .startedAt = startedAt,
        .durationSeconds = duration,
        .workDate
        = request.workDate.value_or(m_writer.state().organizationTimeSettings.calendar().startOfDay(startedAt)),
        .segments = std::move(segments),
    }));
}

void TrackerAppModel::clearPendingStart(const QUuid& actionID)
{
    // A different or absent pending action leaves everything untouched.
    if (m_writer.state().pendingStartActionID != actionID)
        return;
    m_writer.setPendingStartActionID(std::nullopt);
    // The current entry is cleared only while it is still this action's placeholder; a real entry
    // that already replaced it stays.
    if (m_writer.state().currentEntry
        && m_writer.state().currentEntry->id == pendingStartPrefix + canonicalUuidText(actionID))
        m_writer.setCurrentEntry(std::nullopt);
}

void TrackerAppModel::clearPendingStop(const QString& entryID)
{
    // Clears the stop marker and its saved date together, and only for the same entry id.
    if (m_writer.state().pendingStopEntryID != entryID)
        return;
    m_writer.setPendingStopEntryID(std::nullopt);
    m_pendingStopDate.reset();
}

bool TrackerAppModel::apply(const TimeEntry& entry, const ResponseContext& context)
{
    if (!m_context->isCurrent(context))
        return false;
    // A running result touches only the current entry.
    if (entry.isRunning()) {
        // The lists follow with the next refresh.
        m_writer.setCurrentEntry(entry);
    } else {
        // A finished entry is reinserted into lists it belongs to and removed from lists it does
        // not.
        m_writer.setTodayEntries(placing(entry, m_writer.state().todayEntries, belongsToToday(entry)));
        m_writer.setWeekEntries(placing(entry, m_writer.state().weekEntries, belongsToWeek(entry)));
        // When the finished entry materializes the current one, the current entry is cleared along
        // with any pending stop for its old id.
        if (m_writer.state().currentEntry && entry.isMaterialization(*m_writer.state().currentEntry)) {
            const QString formerID = m_writer.state().currentEntry->id;
            m_writer.setCurrentEntry(std::nullopt);
            clearPendingStop(formerID);
        }
    }
    retireStaleIdlePrompt();
    return true;
}

std::vector<TimeEntry> TrackerAppModel::placing(
    const TimeEntry& entry, const std::vector<TimeEntry>& list, bool include)
{
    // Example: for [A, B, C] with a new B', B sits at position 1, the copy is [A, C] and B' is
    // inserted at 1. With no match, position 0 puts the entry first; with include false, matches
    // are only dropped.
    const auto first = std::find_if(list.begin(), list.end(), [&](const TimeEntry& e) { return matches(e, entry); });
    const size_t position = first == list.end() ? 0 : size_t(first - list.begin());
    std::vector<TimeEntry> result;
    result.reserve(list.size() + 1);
    std::copy_if(
        list.begin(), list.end(), std::back_inserter(result), [&](const TimeEntry& e) { return !matches(e, entry); });
    // A replaced entry keeps its place, a new one goes first.
    if (include)
        result.insert(result.begin() + std::ptrdiff_t(std::min(position, result.size())), entry);
    return result;
}

bool TrackerAppModel::removeEntry(const QString& entryID, const ResponseContext& context)
{
    if (!m_context->isCurrent(context))
        return false;
    // Only the exact id is removed here, not same-timer matches. The result is true even if
    // nothing was found.
    if (m_writer.state().currentEntry && m_writer.state().currentEntry->id == entryID)
        m_writer.setCurrentEntry(std::nullopt);
    const auto without = [&](std::vector<TimeEntry> list) {
        std::erase_if(list, [&](const TimeEntry& e) { return e.id == entryID; });
        return list;
    };
    m_writer.setTodayEntries(without(m_writer.state().todayEntries));
    m_writer.setWeekEntries(without(m_writer.state().weekEntries));
    return true;
}

std::optional<TimeEntry> TrackerAppModel::todayEntryForSameWork(const TimeEntry& entry) const
{
    // A running current entry for the same work on today takes precedence. Otherwise the
    // latest-started matching entry in today's list is used, or none.
    if (m_writer.state().currentEntry && m_writer.state().currentEntry->isRunning()
        && isSameWork(*m_writer.state().currentEntry, entry) && belongsToToday(*m_writer.state().currentEntry))
        return m_writer.state().currentEntry;
    std::optional<TimeEntry> latest;
    for (const TimeEntry& candidate : m_writer.state().todayEntries) {
        if (isSameWork(candidate, entry) && (!latest || candidate.startedAt > latest->startedAt))
            latest = candidate;
    }
    return latest;
}

bool TrackerAppModel::continuesExistingWork(Instant workDate, Instant now, const OrganizationCalendar& calendar)
{
    // Example: a work date of yesterday with now today gives true; both dates are read in the
    // organisation's calendar.
    return calendar.date(workDate) != calendar.date(now);
}

bool TrackerAppModel::belongsToToday(const TimeEntry& entry) const
{
    // A known today work date is compared as text; otherwise the calendar dates of the entry and
    // now are compared.
    if (m_writer.state().todayWorkDate)
        return workDateString(entry) == *m_writer.state().todayWorkDate;
    const OrganizationCalendar calendar = m_writer.state().organizationTimeSettings.calendar();
    return calendar.date(entry.workDate) == calendar.date(m_clock.now());
}

bool TrackerAppModel::belongsToWeek(const TimeEntry& entry) const
{
    if (m_writer.state().weekStartWorkDate && m_writer.state().weekEndWorkDate) {
        // Work-date texts are "YYYY-MM-DD", so text order is date order.
        const QString day = workDateString(entry);
        // The bounds are inclusive at both ends.
        return day >= *m_writer.state().weekStartWorkDate && day <= *m_writer.state().weekEndWorkDate;
    }
    // The week of now in the organisation's calendar, by the rule the offline layer's totals use:
    // the next week's first day is not part of this one.
    const std::optional<WorkWeek> week
        = WorkWeek::holding(m_clock.now(), m_writer.state().organizationTimeSettings.calendar());
    // If no week holds now, every entry counts as part of the week.
    return !week || week->contains(entry.workDate);
}

QString TrackerAppModel::workDateString(const TimeEntry& entry) const
{
    // Formatted in the organisation's time zone, so it matches the day texts stored in state.
    return TimeTrackerDateCodec::workDateString(entry.workDate, m_writer.state().organizationTimeSettings.timeZone());
}

void TrackerAppModel::retireStaleIdlePrompt()
{
    // The prompt stays when there is none or it still applies to the current entry. Otherwise it
    // is cleared in state and the monitor's prompt is reset.
    if (!m_writer.state().idlePrompt || m_writer.state().idlePrompt->applies(m_writer.state().currentEntry))
        return;
    m_writer.setIdlePrompt(std::nullopt);
    m_idleMonitor.resetPrompt();
}

} // namespace tallyfern
