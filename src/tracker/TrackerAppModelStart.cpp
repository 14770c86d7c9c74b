/*
 * Starts a timer. The first overload builds a StartTimerRequest from the selected assignment, note
 * and billable flag, and the second runs it. With an offline layer the request goes through
 * runOnOfflineLayer. Otherwise it is recorded as a saved action, shown as a pending-start
 * placeholder in the ledger, and sent to the API with the action's idempotency key. isActionBusy
 * is set for the length of a command and cleared on every return after that while the model still
 * exists.
 */
#include "TrackerAppModel.h"

#include "CanonicalUuid.h"
#include "Clock.h"
#include "FailureDescription.h"
#include "JsonCoders.h"
#include "OfflineTrackingAPI.h"
#include "OrganizationCalendar.h"
#include "TimeTrackerAPI.h"
#include "UuidSource.h"

#include <algorithm>

// The start command: on the offline layer, or on the plain command path with a placeholder while
// the server answers and the saved-action queue when it cannot.

namespace tallyfern {

namespace {

// Shared by both overloads.
const QString signInFirstText = QStringLiteral("Sign in to Tallyfern before starting a timer.");

} // namespace

QCoro::Task<bool> TrackerAppModel::startTimer(
    std::optional<Instant> workDate, std::optional<qint64> initialDurationSeconds)
{
    if (m_context->commandsNeedSignIn()) {
        m_writer.setLastError(signInFirstText);
        co_return false;
    }
    if (!m_writer.state().selectedAssignment) {
        m_writer.setLastError(QStringLiteral("Choose a project and task first."));
        co_return false;
    }
    const Assignment assignment = *m_writer.state().selectedAssignment;
    // An empty taskID is sent as no task. A negative initial duration becomes 0, so -30 is sent as
    // 0, and no duration stays absent.
    StartTimerRequest request({
        .projectID = assignment.projectID,
        .taskID = assignment.taskID.isEmpty() ? std::nullopt : std::optional<QString>(assignment.taskID),
        .note = m_writer.state().note,
        .isBillable = m_writer.state().isBillable,
        .durationSeconds
        = initialDurationSeconds ? std::optional<qint64>(std::max<qint64>(*initialDurationSeconds, 0)) : std::nullopt,
    });
    // A given work date is moved to the start of that day in the organization's calendar.
    if (workDate)
        request.workDate = m_writer.state().organizationTimeSettings.calendar().startOfDay(*workDate);
    co_return co_await startTimer(std::move(request), assignment);
}

QCoro::Task<bool> TrackerAppModel::startTimer(StartTimerRequest request, Assignment assignment)
{
    // This overload is also reached directly from other commands, so it repeats the sign-in check.
    if (m_context->commandsNeedSignIn()) {
        m_writer.setLastError(signInFirstText);
        co_return false;
    }
    const QPointer<TrackerAppModel> self(this);

    // The offline path skips the pending-start and pending-stop checks and the saved-action queue.
    // runOnOfflineLayer gives the layer its own key.
    if (m_offlineLayer) {
        const OfflineTimerCommand start
            = [request](OfflineTrackingAPI& layer, QString key) { return layer.start(request, std::move(key)); };
        const bool shown = co_await runOnOfflineLayer(start);
        co_return shown;
    }

    if (isPendingStart()) {
        m_writer.setLastError(QStringLiteral("Start is already queued and will sync when you reconnect."));
        co_return false;
    }
    if (m_writer.state().pendingStopEntryID) {
        m_writer.setLastError(
            QStringLiteral("The new timer will be available after the current timer finishes stopping."));
        co_return false;
    }
    // A busy model returns false without setting an error.
    if (m_writer.state().isActionBusy)
        co_return false;
    m_writer.setIsActionBusy(true);
    m_context->countCommand();
    const ResponseContext context = m_context->responseContext();

    const std::optional<QueuedAction> recorded = m_savedActions->record(
        ActionKind::start, [&](const JsonEncoder& encoder) { return encoder.encode(request); }, std::nullopt);
    // When the action cannot be recorded, busy is cleared before any placeholder appears.
    if (!recorded) {
        m_writer.setIsActionBusy(false);
        co_return false;
    }
    const QueuedAction action = *recorded;
    // The placeholder shows while the server call is awaited.
    m_ledger->setPendingStart(action, request);

    std::optional<TimeEntry> started;
    std::exception_ptr failure;
    try {
        started = co_await m_api->start(request, action.idempotencyKey());
    } catch (...) {
        failure = std::current_exception();
    }
    // If the model was destroyed during the await, nothing more is touched.
    if (!self)
        co_return false;

    if (failure) {
        // queueOrReport decides whether the failed start is kept for replay. Its answer becomes
        // the result, so a kept start counts as started.
        const bool kept = co_await m_savedActions->queueOrReport(action, failure, context);
        if (!self)
            co_return false;
        // A kept start leaves its placeholder showing until the replay settles it.
        if (!kept && m_context->isCurrent(context))
            m_ledger->clearPendingStart(action.id);
        m_writer.setIsActionBusy(false);
        co_return kept;
    }

    // The entry shows the names of the assignment the user started on, whatever the answer carries.
    started->projectID = assignment.projectID;
    started->projectName = assignment.projectName;
    started->clientName = assignment.clientName;
    started->taskID = assignment.taskID;
    started->taskName = assignment.taskName;
    // An answer for an outdated context is dropped without being applied.
    if (!m_context->isCurrent(context)) {
        m_writer.setIsActionBusy(false);
        co_return false;
    }
    // The placeholder goes before the real entry is applied. If apply rejects the entry, false is
    // returned and lastError is left as it was.
    m_ledger->clearPendingStart(action.id);
    const bool applied = m_ledger->apply(*started, context);
    if (applied)
        m_writer.setLastError(std::nullopt);
    m_writer.setIsActionBusy(false);
    co_return applied;
}

// Refuses while busy. Each command gets a new canonical UUID as its key.
QCoro::Task<bool> TrackerAppModel::runOnOfflineLayer(const OfflineTimerCommand& command)
{
    if (m_writer.state().isActionBusy)
        co_return false;
    const QPointer<TrackerAppModel> self(this);
    m_writer.setIsActionBusy(true);
    m_context->countCommand();
    const ResponseContext context = m_context->responseContext();
    std::optional<TimeEntry> entry;
    std::exception_ptr failure;
    try {
        entry = co_await command(*m_offlineLayer, canonicalUuidText(m_uuids.next()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    bool shown = false;
    if (failure) {
        // Errors are shown only while the command's context is still current.
        if (m_context->isCurrent(context))
            m_writer.setLastError(failureDescription(failure));
    } else if (m_ledger->apply(*entry, context)) {
        // The result is true only once the entry was applied and the saved offline status was
        // shown.
        co_await showSavedOfflineStatus(context);
        if (!self)
            co_return false;
        shown = true;
    }
    m_writer.setIsActionBusy(false);
    co_return shown;
}

} // namespace tallyfern
