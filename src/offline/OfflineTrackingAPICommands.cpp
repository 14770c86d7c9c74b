/*
 * Records the timer commands start, stop and restart against the cached tracker snapshot when it
 * can, and forwards other starts to the server. Every local command awaits prepareStore, checks
 * sign-in and state, and captures one instant. It then copies m_state, appends the offline events
 * through appendUnchecked, places the projected entry into the copy's snapshot and persists the
 * copy. A throw before persist therefore leaves the live state untouched. Server calls pass
 * requireOnline, guard the object with a QPointer across the await, and refresh the snapshot
 * afterwards.
 */
#include "OfflineTrackingAPI.h"

#include "APIError.h"
#include "CanonicalUuid.h"
#include "Clock.h"
#include "OfflineProjection.h"
#include "OfflineSyncTransport.h"

#include <algorithm>
#include <cmath>

namespace tallyfern {

namespace {

// How far the server's clock may lie from this computer's before recorded time needs a review.
constexpr double kServerOffsetTolerance = 300;

// Falls back to the server's default settings when the snapshot carries none, so calendar lookups
// work even before organization settings are cached.
const OrganizationTimeSettings& settingsOf(const TrackerSnapshot& snapshot)
{
    return snapshot.organizationTimeSettings ? *snapshot.organizationTimeSettings
                                             : OrganizationTimeSettings::serverDefault();
}

} // namespace

void OfflineTrackingAPI::requireOnline() const
{
    // Server-only work is refused while offline, while a sync message or sign-in is pending,
    // during any network phase or pending open, or while the state holds an unsent batch or a
    // review. This keeps server edits from interleaving with locally recorded events.
    if (m_offline || m_syncMessage || m_needsSignIn || m_networkPhases > 0 || m_openPending
        || (m_state && (m_state->batch || m_state->review)))
        throw APIError::validation(requireOnlineText);
}

qint64 OfflineTrackingAPI::pendingEventCount() const
{
    if (!m_state)
        return 0;
    // Counts the events of the batch being sent plus those recorded after it, and gives zero when
    // there is no state.
    return qint64(m_state->batch ? m_state->batch->events.size() : 0) + qint64(m_state->following.size());
}

void OfflineTrackingAPI::appendUnchecked(
    const std::vector<OfflineEvent>& events, const QString& revision, OfflineTrackingState& state) const
{
    // Stamps the events with the current clock time and draws ids from the shared source. Limits
    // and review checks are left to the callers, which make them before calling.
    state.appendEvents(events, revision, m_clock.now(), m_uuids);
}

QString OfflineTrackingAPI::newEventID() const
{
    return canonicalUuidText(m_uuids.next());
}

// Carries the running entry's presentation ID and its offlineVersion as the expected version.
OfflineEvent OfflineTrackingAPI::stopEvent(const TimeEntry& running, Instant at) const
{
    return OfflineEvent { .id = newEventID(),
        .kind = QStringLiteral("stop"),
        .at = at,
        .entryId = running.presentationID(),
        .expectedVersion = running.offlineVersion };
}

QCoro::Task<TimeEntry> OfflineTrackingAPI::start(StartTimerRequest request, QString idempotencyKey, CancelToken token)
{
    // The store must be prepared before m_state is read.
    co_await prepareStore();
    if (m_needsSignIn)
        throw APIError::unauthorized();
    if (!m_state)
        throw APIError::validation(noStateForStartText);
    const OrganizationCalendar calendar = settingsOf(m_state->snapshot).calendar();
    // Days are compared on the organization's calendar. A work date of yesterday makes otherDay
    // true, while an absent work date makes it false.
    const bool otherDay = request.workDate && calendar.date(*request.workDate) != calendar.date(m_clock.now());
    // Starts with a duration or on another day go to the server and so need to be online; only a
    // plain start for today is recorded locally.
    if (request.durationSeconds || otherDay)
        co_return co_await startOnServer(std::move(request), std::move(idempotencyKey), std::move(token));
    co_return startLocally(request);
}

QCoro::Task<TimeEntry> OfflineTrackingAPI::startOnServer(
    StartTimerRequest request, QString idempotencyKey, CancelToken token)
{
    requireOnline();
    // If the API is destroyed during the await, ensureAlive catches it before any member is
    // touched.
    const QPointer<OfflineTrackingAPI> self(this);
    TimeEntry started = co_await m_remote.start(std::move(request), std::move(idempotencyKey), token);
    ensureAlive(self);
    // Refreshes the cache so it shows the entry the server created.
    co_await snapshot(token);
    co_return started;
}

TimeEntry OfflineTrackingAPI::startLocally(const StartTimerRequest& request)
{
    const TrackerSnapshot& cached = m_state->snapshot;
    const QString taskID = request.taskID.value_or(QString());
    // A missing taskID is matched as an empty string, so a request without a task matches only an
    // assignment whose taskID is empty.
    const auto assignment = std::ranges::find_if(cached.assignments, [&](const Assignment& candidate) {
        return candidate.projectID == request.projectID && candidate.taskID == taskID;
    });
    if (assignment == cached.assignments.end())
        throw APIError::validation(unknownAssignmentText);
    // The comparison is strictly greater, so a count equal to the limit still allows one more
    // start.
    if (pendingEventCount() > kPendingEventLimit)
        throw APIError::validation(startLimitText);

    // One captured instant serves the stop of the previous timer, the new start and its segment,
    // so they line up exactly.
    const CapturedDate captured = captureDate();
    // This lowercase id serves as both the entry's id and its timerID.
    const QString entryID = canonicalUuidText(m_uuids.next()).toLower();
    OfflineTrackingState changed = *m_state;
    std::vector<OfflineEvent> events;
    // A running timer is stopped at the same instant, and its stop event goes before the start
    // event.
    if (cached.current) {
        events.push_back(stopEvent(*cached.current, captured.at));
        OfflineProjection::place(OfflineProjection::stopped(*cached.current, captured.at), changed.snapshot);
    }
    events.push_back(OfflineEvent { .id = newEventID(),
        .kind = QStringLiteral("start"),
        .at = captured.at,
        .entryId = entryID,
        .projectId = request.projectID,
        .taskId = request.taskID,
        .note = request.note,
        .billable = request.isBillable });
    if (!cached.offlineRevision)
        throw APIError::validation(noRevisionText);
    if (m_state->review)
        throw APIError::validation(reviewPendingText);

    appendUnchecked(events, *cached.offlineRevision, changed);
    // Time goes to review when the clock changed or the server offset exceeds 300 seconds. An
    // offset of -301 triggers review; 300 exactly does not.
    if (captured.clockChanged || std::abs(changed.serverOffset) > kServerOffsetTolerance)
        changed.review = clockDiffersText;
    // Names come from the matched assignment, and the entry begins with duration 0 and one open
    // segment.
    const TimeEntry entry({ .id = entryID,
        .timerID = entryID,
        .projectID = assignment->projectID,
        .projectName = assignment->projectName,
        .clientName = assignment->clientName,
        .taskID = assignment->taskID,
        .taskName = assignment->taskName,
        .note = request.note,
        .isBillable = request.isBillable,
        .startedAt = captured.at,
        .durationSeconds = 0,
        .workDate = settingsOf(cached).calendar().startOfDay(captured.at),
        .segments = { TimeEntrySegment(newEventID(), captured.at) } });
    OfflineProjection::place(entry, changed.snapshot);
    persist(changed);
    // Returned as displayed, shifted by the stored server offset.
    return OfflineProjection::displayEntry(entry, m_state->serverOffset);
}

QCoro::Task<TimeEntry> OfflineTrackingAPI::stop(QString entryID, QString, CancelToken)
{
    co_await prepareStore();
    if (m_needsSignIn)
        throw APIError::unauthorized();
    // Only the running entry can be stopped; any other id, or no running timer, is reported as a
    // conflict.
    if (!m_state || !m_state->snapshot.current || m_state->snapshot.current->id != entryID)
        throw APIError::conflict(runningTimerChangedText);
    const CapturedDate captured = captureDate();
    const TrackerSnapshot& cached = m_state->snapshot;
    if (!cached.offlineRevision)
        throw APIError::validation(noRevisionForStopText);

    OfflineTrackingState changed = *m_state;
    appendUnchecked({ stopEvent(*cached.current, captured.at) }, *cached.offlineRevision, changed);
    // Unlike start and restart, a stop triggers review only for a changed clock and ignores the
    // server offset.
    if (captured.clockChanged)
        changed.review = clockChangedText;
    const TimeEntry stopped = OfflineProjection::stopped(*cached.current, captured.at);
    OfflineProjection::place(stopped, changed.snapshot);
    persist(changed);
    co_return stopped;
}

QCoro::Task<TimeEntry> OfflineTrackingAPI::restart(QString entryID, QString, CancelToken)
{
    co_await prepareStore();
    if (m_needsSignIn)
        throw APIError::unauthorized();
    if (!m_state)
        throw APIError::validation(unknownEntryText);
    const TrackerSnapshot& cached = m_state->snapshot;
    // The entry to resume is looked up by id among this week's cached entries only.
    const auto found
        = std::ranges::find_if(cached.weekEntries, [&](const TimeEntry& candidate) { return candidate.id == entryID; });
    if (found == cached.weekEntries.end())
        throw APIError::validation(unknownEntryText);
    // Restarting the entry that is already running returns it as displayed and records no events.
    if (cached.current && cached.current->presentationID() == found->presentationID())
        co_return OfflineProjection::displayEntry(*cached.current, m_state->serverOffset);
    if (pendingEventCount() > kPendingEventLimit)
        throw APIError::validation(resumeLimitText);

    const CapturedDate captured = captureDate();
    OfflineTrackingState changed = *m_state;
    std::vector<OfflineEvent> events;
    if (cached.current) {
        events.push_back(stopEvent(*cached.current, captured.at));
        OfflineProjection::place(OfflineProjection::stopped(*cached.current, captured.at), changed.snapshot);
    }
    // An empty task id is sent as no task.
    events.push_back(OfflineEvent { .id = newEventID(),
        .kind = QStringLiteral("resume"),
        .at = captured.at,
        .entryId = found->presentationID(),
        .projectId = found->projectID,
        .taskId = found->taskID.isEmpty() ? std::nullopt : std::optional(found->taskID) });
    if (!cached.offlineRevision)
        throw APIError::validation(noRevisionText);
    if (m_state->review)
        throw APIError::validation(reviewPendingText);

    appendUnchecked(events, *cached.offlineRevision, changed);
    if (captured.clockChanged || std::abs(changed.serverOffset) > kServerOffsetTolerance)
        changed.review = clockDiffersText;
    TimeEntry resumed = *found;
    resumed.endedAt.reset();
    const QString carrierID = newEventID();
    // Resuming keeps the earlier time in a zero-length carrier segment at the captured instant and
    // opens a new segment there. An entry with 1800 seconds gets a carrier holding 1800; one with
    // 0 gets a carrier without a duration.
    resumed.segments = { TimeEntrySegment(carrierID, captured.at, captured.at,
                             resumed.durationSeconds > 0 ? std::optional(resumed.durationSeconds) : std::nullopt),
        TimeEntrySegment(newEventID(), captured.at) };
    OfflineProjection::place(resumed, changed.snapshot);
    persist(changed);
    co_return OfflineProjection::displayEntry(resumed, m_state->serverOffset);
}

} // namespace tallyfern
