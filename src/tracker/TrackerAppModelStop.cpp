#include "TrackerAppModel.h"

#include "CanonicalUuid.h"
#include "Clock.h"
#include "FailureDescription.h"
#include "JsonCoders.h"
#include "OfflineTrackingAPI.h"
#include "StopAction.h"
#include "TimeTrackerAPI.h"
#include "UuidSource.h"

// Stopping the current entry and resuming a stopped one: on the offline layer, or on the plain
// command path with the saved-action queue when the server cannot be reached. On the plain path
// a stop marks the entry as stopped at once, until the server's answer or the replay settles it.

namespace tallyfern {

namespace {

// The entry shows the names the user saw when giving the command, whatever the answer carries.
void keepNames(TimeEntry& answered, const TimeEntry& shown)
{
    answered.projectID = shown.projectID;
    answered.projectName = shown.projectName;
    answered.clientName = shown.clientName;
    answered.taskID = shown.taskID;
    answered.taskName = shown.taskName;
}

} // namespace

bool TrackerAppModel::canResumeTimer() const
{
    return !m_context->commandsNeedSignIn() && !m_writer.state().offlineReview;
}

std::optional<QString> TrackerAppModel::resumeUnavailableReason() const
{
    if (canResumeTimer())
        return std::nullopt;
    if (m_context->commandsNeedSignIn())
        return QStringLiteral("Sign in to Tallyfern to resume.");
    return QStringLiteral("Resolve the saved-time review to resume.");
}

QCoro::Task<void> TrackerAppModel::stopTimer()
{
    if (m_context->commandsNeedSignIn()) {
        m_writer.setLastError(QStringLiteral("Sign in before changing a timer."));
        co_return;
    }
    if (!m_writer.state().currentEntry)
        co_return;
    const QPointer<TrackerAppModel> self(this);
    // What the user stopped, as shown when they did.
    const TimeEntry stopping = *m_writer.state().currentEntry;

    if (m_offlineLayer) {
        const OfflineTimerCommand stop
            = [id = stopping.id](OfflineTrackingAPI& layer, QString key) { return layer.stop(id, std::move(key)); };
        co_await runOnOfflineLayer(stop);
        co_return;
    }

    if (isPendingStart()) {
        m_writer.setLastError(
            QStringLiteral("The offline start is waiting to sync. Stop it after the start reaches the server."));
        co_return;
    }
    if (m_writer.state().isActionBusy)
        co_return;
    m_writer.setIsActionBusy(true);
    m_context->countCommand();
    const ResponseContext context = m_context->responseContext();

    const std::optional<QueuedAction> recorded = m_savedActions->record(
        ActionKind::stop, [&](const JsonEncoder& encoder) { return encoder.encode(StopAction { stopping.id }); },
        stopping.id);
    if (!recorded) {
        m_writer.setIsActionBusy(false);
        co_return;
    }
    const QueuedAction action = *recorded;
    // From here the entry is presented as stopped at this moment.
    m_ledger->setPendingStop(stopping.id, action.createdAt);

    std::optional<TimeEntry> stopped;
    std::exception_ptr failure;
    try {
        stopped = co_await m_api->stop(stopping.id, action.idempotencyKey());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (failure) {
        const bool kept = co_await m_savedActions->queueOrReport(action, failure, context);
        if (!self)
            co_return;
        // A kept stop leaves the entry shown as stopped until the replay settles it.
        if (!kept && m_context->isCurrent(context))
            m_ledger->clearPendingStop(stopping.id);
        m_writer.setIsActionBusy(false);
        co_return;
    }

    keepNames(*stopped, stopping);
    if (m_ledger->apply(*stopped, context))
        m_writer.setLastError(std::nullopt);
    m_writer.setIsActionBusy(false);
}

QCoro::Task<bool> TrackerAppModel::resumeTimer(TimeEntry entry)
{
    if (!canResumeTimer()) {
        m_writer.setLastError(m_context->commandsNeedSignIn()
                ? QStringLiteral("Sign in before resuming a timer.")
                : QStringLiteral("Review saved time before resuming this entry."));
        co_return false;
    }
    const QPointer<TrackerAppModel> self(this);

    if (m_offlineLayer) {
        const OfflineTimerCommand resume
            = [id = entry.id](OfflineTrackingAPI& layer, QString key) { return layer.restart(id, std::move(key)); };
        const bool shown = co_await runOnOfflineLayer(resume);
        co_return shown;
    }

    // A stop waiting for the server does not hold a resume back: the server orders the two.
    if (isPendingStart()) {
        m_writer.setLastError(
            QStringLiteral("The offline start is waiting to sync. Resume is unavailable until it reaches the server."));
        co_return false;
    }
    if (m_writer.state().isActionBusy)
        co_return false;
    m_writer.setIsActionBusy(true);
    m_context->countCommand();
    const ResponseContext context = m_context->responseContext();

    const std::optional<QueuedAction> recorded = m_savedActions->record(
        ActionKind::restart, [&](const JsonEncoder& encoder) { return encoder.encode(StopAction { entry.id }); },
        entry.id);
    if (!recorded) {
        m_writer.setIsActionBusy(false);
        co_return false;
    }
    const QueuedAction action = *recorded;

    std::optional<TimeEntry> resumed;
    std::exception_ptr failure;
    try {
        resumed = co_await m_api->restart(entry.id, action.idempotencyKey());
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

    keepNames(*resumed, entry);
    const bool applied = m_ledger->apply(*resumed, context);
    if (applied)
        m_writer.setLastError(std::nullopt);
    m_writer.setIsActionBusy(false);
    co_return applied;
}

} // namespace tallyfern
