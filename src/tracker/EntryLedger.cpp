/*
 * Keeps the entries shown through TrackerStateWriter in step with server answers and with actions
 * still waiting. A queued start shows as a placeholder current entry whose id carries the action's
 * id; a queued stop shows through a marker in the state plus a stop date held here. Single answers
 * are placed with apply(TimeEntry) or removeEntry, full refreshes with apply(TrackerSnapshot); all
 * three first check that the response context is still current, so answers from another sign-in
 * change nothing. After both apply variants, an idle prompt that no longer fits the current entry
 * is dropped and the idle monitor reset.
 */
#include "EntryLedger.h"

#include "CanonicalUuid.h"
#include "Clock.h"
#include "IdleMonitor.h"
#include "OrganizationCalendar.h"
#include "QueuedAction.h"
#include "SessionContext.h"
#include "StartTimerRequest.h"
#include "TrackerSnapshot.h"
#include "TrackerStateWriter.h"
#include "UuidSource.h"

#include <algorithm>

namespace tallyfern {

EntryLedger::EntryLedger(TrackerStateWriter& writer, const SessionContext& context, const Clock& clock,
    UuidSource& uuids, IdleMonitor& idleMonitor)
    : m_writer(writer)
    , m_context(context)
    , m_clock(clock)
    , m_uuids(uuids)
    , m_idleMonitor(idleMonitor)
{ }

// A current entry marked as stopping is shown as stopped at the requested time: its duration is
// the elapsed time up to then, and each open segment is closed there. A segment started at 10:00
// and stopped at 10:30 shows 1800 seconds.
std::optional<TimeEntry> EntryLedger::presentedCurrentEntry() const
{
    const TrackerState& state = m_writer.state();
    if (!state.currentEntry)
        return std::nullopt;
    // Without the marker for this entry, or without a stop date, the entry is shown as it is.
    if (state.pendingStopEntryID != state.currentEntry->id || !m_pendingStopDate)
        return state.currentEntry;
    const Instant stoppedAt = *m_pendingStopDate;
    TimeEntry presented = *state.currentEntry;
    presented.durationSeconds = state.currentEntry->elapsed(stoppedAt);
    presented.endedAt = stoppedAt;
    for (TimeEntrySegment& segment : presented.segments) {
        if (segment.endedAt)
            continue;
        segment.endedAt = stoppedAt;
        // A stop time before a segment's start gives 0, never a negative duration.
        segment.durationSeconds = std::max<qint64>(0, stoppedAt.wholeSecondsSince(segment.startedAt));
    }
    return presented;
}

// The placeholder's id is the prefix plus the action's canonical id, which is how
// clearPendingStart and dropPendingStartPlaceholder recognise it.
void EntryLedger::setPendingStart(const QueuedAction& action, const StartTimerRequest& request)
{
    m_writer.setPendingStartActionID(action.id);

    const TrackerState& state = m_writer.state();
    const QString taskID = request.taskID.value_or(QString());
    // Names come from the offered assignment with the same project and task (a missing task
    // matches an empty task id), else from the selected assignment, else from fixed labels.
    const auto offered
        = std::find_if(state.assignments.begin(), state.assignments.end(), [&](const Assignment& assignment) {
              return assignment.projectID == request.projectID && assignment.taskID == taskID;
          });
    const std::optional<Assignment> names
        = offered != state.assignments.end() ? std::optional<Assignment>(*offered) : state.selectedAssignment;

    const QString key = canonicalUuidText(action.id);
    const Instant startedAt = request.startedAt.value_or(m_clock.now());
    // A duration below one second, or none, counts as 0 and adds no seed segment; 90 seconds adds
    // a closed 90-second stretch first.
    const qint64 duration = request.durationSeconds.value_or(0) >= 1 ? *request.durationSeconds : 0;
    std::vector<TimeEntrySegment> segments;
    // A typed duration shows as a closed stretch before the running one, so the placeholder's
    // elapsed time starts at it.
    if (duration >= 1)
        segments.emplace_back(pendingStartPrefix + key + QStringLiteral("-seed"), startedAt, startedAt, duration);
    // The running stretch gets a fresh id of its own.
    segments.emplace_back(canonicalUuidText(m_uuids.next()), startedAt);

    // Without a requested work date, the day is the start of the starting day in the
    // organization's calendar.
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
        .workDate = request.workDate.value_or(state.organizationTimeSettings.calendar().startOfDay(startedAt)),
        .segments = std::move(segments),
    }));
}

void EntryLedger::clearPendingStart(const QUuid& actionID)
{
    // Only the start this marker belongs to may clear it; any other action's answer leaves it in
    // place.
    if (m_writer.state().pendingStartActionID != actionID)
        return;
    m_writer.setPendingStartActionID(std::nullopt);
    const std::optional<TimeEntry>& current = m_writer.state().currentEntry;
    // The current entry is removed only while it is still this action's placeholder, so a real
    // entry that replaced it stays.
    if (current && current->id == pendingStartPrefix + canonicalUuidText(actionID))
        m_writer.setCurrentEntry(std::nullopt);
}

void EntryLedger::dropPendingStartPlaceholder()
{
    const std::optional<TimeEntry>& current = m_writer.state().currentEntry;
    // Drops any start placeholder, whichever action it belongs to.
    if (current && current->id.startsWith(pendingStartPrefix))
        m_writer.setCurrentEntry(std::nullopt);
}

void EntryLedger::setPendingStop(const QString& entryID, Instant requestedAt)
{
    // The date first: an observer of the marker presents the entry as stopped at once.
    m_pendingStopDate = requestedAt;
    m_writer.setPendingStopEntryID(entryID);
}

void EntryLedger::clearPendingStop(const QString& entryID)
{
    // A stale clear for another entry leaves the newer marker and its date alone.
    if (m_writer.state().pendingStopEntryID != entryID)
        return;
    m_writer.setPendingStopEntryID(std::nullopt);
    m_pendingStopDate.reset();
}

// A running entry becomes the current entry; a stopped one is put in or left out of today's and
// the week's lists by the loaded days and the clock.
bool EntryLedger::apply(const TimeEntry& entry, const ResponseContext& context)
{
    if (!m_context.isCurrent(context))
        return false;
    if (entry.isRunning()) {
        // The lists follow with the next refresh.
        m_writer.setCurrentEntry(entry);
    } else {
        m_writer.setTodayEntries(placing(entry, m_writer.state().todayEntries, belongsToToday(entry)));
        m_writer.setWeekEntries(placing(entry, m_writer.state().weekEntries, belongsToWeek(entry)));
        // The stopped server copy of the current entry (or of its placeholder) takes its place, so
        // the current entry and its pending stop go.
        if (m_writer.state().currentEntry && entry.isMaterialization(*m_writer.state().currentEntry)) {
            // A copy: clearing the current entry destroys the stored id.
            const QString formerID = m_writer.state().currentEntry->id;
            m_writer.setCurrentEntry(std::nullopt);
            clearPendingStop(formerID);
        }
    }
    retireStaleIdlePrompt();
    return true;
}

bool EntryLedger::apply(const TrackerSnapshot& snapshot, const ResponseContext& context)
{
    if (!m_context.isCurrent(context))
        return false;
    // A snapshot that shows a current entry replaces the shown one, including any start
    // placeholder.
    if (snapshot.current)
        m_writer.setCurrentEntry(snapshot.current);
    m_writer.setTodayEntries(snapshot.todayEntries);
    m_writer.setWeekEntries(snapshot.weekEntries);
    // The placeholder of a start still waiting for the server stays until the server shows it.
    if (!snapshot.current && !m_writer.state().pendingStartActionID)
        m_writer.setCurrentEntry(std::nullopt);
    // The stop marker ends once the server no longer shows that entry as current: it stopped, or
    // another entry runs.
    if (m_writer.state().pendingStopEntryID
        && (!snapshot.current || snapshot.current->id != *m_writer.state().pendingStopEntryID)) {
        // A copy: clearing the marker destroys the stored id.
        const QString stoppedID = *m_writer.state().pendingStopEntryID;
        clearPendingStop(stoppedID);
    }
    // Settings the snapshot lacks keep their earlier value; the loaded work dates are always
    // replaced.
    if (snapshot.organizationTimeSettings)
        m_writer.setOrganizationTimeSettings(*snapshot.organizationTimeSettings);
    m_writer.setTodayWorkDate(snapshot.todayWorkDate);
    m_writer.setWeekStartWorkDate(snapshot.weekStartWorkDate);
    m_writer.setWeekEndWorkDate(snapshot.weekEndWorkDate);
    retireStaleIdlePrompt();

    std::vector<Assignment> assignments = snapshot.assignments;
    // A stable sort keeps the server's order among assignments that compare equal.
    std::stable_sort(assignments.begin(), assignments.end(), &Assignment::sort);
    m_writer.setAssignments(std::move(assignments));
    selectOfferedAssignment();
    return true;
}

void EntryLedger::selectOfferedAssignment()
{
    const TrackerState& state = m_writer.state();
    // The selection is refreshed to the server's copy with the same id, so renamed names show.
    if (state.selectedAssignment) {
        const auto offered = std::find_if(state.assignments.begin(), state.assignments.end(),
            [&](const Assignment& assignment) { return assignment.id == state.selectedAssignment->id; });
        // A selection the server no longer offers is kept: the user chose it.
        if (offered != state.assignments.end())
            m_writer.setSelectedAssignment(*offered);
    } else {
        // With nothing selected, the first offered assignment after sorting is chosen; none when
        // nothing is offered.
        m_writer.setSelectedAssignment(
            state.assignments.empty() ? std::nullopt : std::optional<Assignment>(state.assignments.front()));
    }
}

bool EntryLedger::removeEntry(const QString& entryID, const ResponseContext& context)
{
    if (!m_context.isCurrent(context))
        return false;
    // The entry is dropped from the current slot and both lists; an id that is in none of them
    // still returns true.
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

std::optional<TimeEntry> EntryLedger::todayEntryForSameWork(const TimeEntry& entry) const
{
    const TrackerState& state = m_writer.state();
    // The running current entry wins when it is the same work and belongs to today; otherwise the
    // today entry with the latest start, or none.
    if (state.currentEntry && state.currentEntry->isRunning() && isSameWork(*state.currentEntry, entry)
        && belongsToToday(*state.currentEntry))
        return state.currentEntry;
    std::optional<TimeEntry> latest;
    for (const TimeEntry& candidate : state.todayEntries) {
        if (isSameWork(candidate, entry) && (!latest || candidate.startedAt > latest->startedAt))
            latest = candidate;
    }
    return latest;
}

LoadedDays EntryLedger::loadedDays() const
{
    const TrackerState& state = m_writer.state();
    // The loaded today and week bounds, with the settings that give them meaning.
    return LoadedDays {
        .today = state.todayWorkDate,
        .weekStart = state.weekStartWorkDate,
        .weekEnd = state.weekEndWorkDate,
        .settings = state.organizationTimeSettings,
    };
}

bool EntryLedger::belongsToToday(const TimeEntry& entry) const
{
    // The decision also uses the clock's present time.
    return tallyfern::belongsToToday(entry, loadedDays(), m_clock.now());
}

bool EntryLedger::belongsToWeek(const TimeEntry& entry) const
{
    return tallyfern::belongsToWeek(entry, loadedDays(), m_clock.now());
}

QString EntryLedger::workDateString(const TimeEntry& entry) const
{
    return tallyfern::workDateString(entry, m_writer.state().organizationTimeSettings);
}

void EntryLedger::retireStaleIdlePrompt()
{
    const TrackerState& state = m_writer.state();
    // A prompt that still applies to the current entry, or no prompt at all, leaves the monitor
    // untouched.
    if (!state.idlePrompt || state.idlePrompt->applies(state.currentEntry))
        return;
    m_writer.setIdlePrompt(std::nullopt);
    m_idleMonitor.resetPrompt();
}

} // namespace tallyfern
