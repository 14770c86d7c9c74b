/*
 * Gives tests static access to the tracker model's members and the helper objects it owns. With
 * it, tests can arrange state that the model normally reaches only through background work, and
 * call internal steps one at a time. Nearly every function forwards to a single member: the state
 * writer, the response context and its generations, the entry ledger, the saved-action queue, the
 * sync, follower and reconcile parts, the idle coordinator, the preference sync or the long-timer
 * reminder. The field setters write directly, so a test must itself arrange any state the model's
 * own paths would keep in step. Most accessors dereference the model's pointers and need a built
 * model.
 */
#pragma once

#include "EventStreamFollower.h"
#include "IdleCoordinator.h"
#include "LongTimerReminder.h"
#include "TrackerAppModel.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <vector>

namespace tallyfern {

// The model's stored, unpublished fields, which its later background work and the sign-in
// follow-up write; tests set and read them here directly.
struct TrackerAppModelProbe {
    // The published state's writer: tests arrange what the model shows through it.
    static TrackerStateWriter& writer(TrackerAppModel& model) { return model.m_writer; }
    // Publishes the offline flag as the model does, waking the reconcile loop on a change.
    static void setIsOffline(TrackerAppModel& model, bool offline) { model.setIsOffline(offline); }
    // Goes to the writer alone; the model's own handling of auth changes is not called here.
    static void setAuthState(TrackerAppModel& model, AuthState state) { model.m_writer.setAuthState(std::move(state)); }

    // What the model was built with or built itself.
    static AuthManager& auth(const TrackerAppModel& model) { return *model.m_auth; }
    static OfflineActionQueue& queue(const TrackerAppModel& model) { return *model.m_queue; }
    // Returned as raw pointers; the probe takes ownership of none of them.
    static TimeTrackerAPI* api(const TrackerAppModel& model) { return model.m_api; }
    static TimeTrackerAPI* productionAPI(const TrackerAppModel& model) { return model.m_productionAPI; }
    static OfflineTrackingAPI* offlineTrackingLayer(const TrackerAppModel& model) { return model.m_offlineLayer; }
    static HTTPTimeTrackerAPI* httpClient(const TrackerAppModel& model) { return model.m_httpClient; }
    static bool hasCustomAPI(const TrackerAppModel& model) { return model.m_hasCustomAPI; }
    static EventStreamClient* eventStreamClient(const TrackerAppModel& model)
    {
        // get() hands back the raw pointer without taking ownership, and gives null when no client
        // is held.
        return model.m_eventStreamClient.get();
    }
    // Returns a reference to the model's own shared pointer, so no reference count is taken and it
    // stays valid only while the model lives.
    static const std::shared_ptr<DiagnosticHistory>& diagnosticHistory(const TrackerAppModel& model)
    {
        return model.m_diagnosticHistory;
    }
    static void setOfflineOwnerReady(TrackerAppModel& model, bool ready)
    {
        model.m_context->setOfflineOwnerReady(ready);
    }
    static void setSyncingTrackingPreferences(TrackerAppModel& model, bool syncing)
    {
        // Sets the flag with no sync running, so shared preference changes are refused until the
        // flag is cleared.
        model.m_preferences->m_syncingTrackingPreferences = syncing;
    }
    static void setReconcileSleep(TrackerAppModel& model, TaskHandle sleep)
    {
        // Overwrites the loop's sleep handle without cancelling any handle already stored.
        model.m_reconcile->m_loop->m_sleep = sleep;
    }
    static bool reconcileRescheduleRequested(const TrackerAppModel& model)
    {
        // Read-only view of the loop's reschedule flag, which tests check after waking the loop.
        return model.m_reconcile->m_loop->m_rescheduleRequested;
    }
    static void setPendingStopDate(TrackerAppModel& model, std::optional<Instant> at)
    {
        // Writes the date directly; pendingStopDate below reads it back through the ledger's own
        // accessor.
        model.m_ledger->m_pendingStopDate = at;
    }
    // Like the other task setters, this replaces the stored handle without cancelling the previous
    // one.
    static void setReconcileTask(TrackerAppModel& model, TaskHandle task) { model.m_reconcile->m_loop->m_task = task; }
    static void setEventRefreshTask(TrackerAppModel& model, TaskHandle task)
    {
        model.m_reconcile->m_events->m_eventRefreshTask = task;
    }
    static void setReconnectionNoticeTask(TrackerAppModel& model, TaskHandle task)
    {
        model.m_sync->m_reconnectionNoticeTask = task;
    }
    static void setSessionExpiryTask(TrackerAppModel& model, TaskHandle task)
    {
        model.m_follower->m_sessionExpiryTask = task;
    }
    // The monitor pointer may be null, so this accessor compares it with nullptr rather than
    // dereferencing it.
    static bool hasNetworkMonitor(const TrackerAppModel& model) { return model.m_networkMonitor != nullptr; }

    // Response contexts.
    static ResponseContext responseContext(const TrackerAppModel& model) { return model.m_context->responseContext(); }
    // Returns whatever the context's invalidate gives back; isCurrent lets a test check an earlier
    // context against the new state.
    static ResponseContext invalidateAsyncResponses(TrackerAppModel& model) { return model.m_context->invalidate(); }
    static bool isCurrent(const TrackerAppModel& model, const ResponseContext& context)
    {
        return model.m_context->isCurrent(context);
    }
    static QCoro::Task<void> waitForAuthStatePropagation(TrackerAppModel& model)
    {
        return model.m_follower->waitForAuthStatePropagation();
    }
    // Two separate counters, the session generation and the action generation, both read without
    // being changed.
    static qint64 sessionGeneration(const TrackerAppModel& model) { return model.m_context->generation(); }
    static qint64 actionGeneration(const TrackerAppModel& model) { return model.m_context->actionGeneration(); }

    // Entry bookkeeping.
    static void setPendingStart(TrackerAppModel& model, const QueuedAction& action, const StartTimerRequest& request)
    {
        // Records a pending start for the action; clearPendingStart takes that action's ID to
        // remove it.
        model.m_ledger->setPendingStart(action, request);
    }
    static void clearPendingStart(TrackerAppModel& model, const QUuid& actionID)
    {
        model.m_ledger->clearPendingStart(actionID);
    }
    static void clearPendingStop(TrackerAppModel& model, const QString& entryID)
    {
        model.m_ledger->clearPendingStop(entryID);
    }
    static std::optional<Instant> pendingStopDate(const TrackerAppModel& model)
    {
        return model.m_ledger->pendingStopDate();
    }
    static bool apply(TrackerAppModel& model, const TimeEntry& entry, const ResponseContext& context)
    {
        return model.m_ledger->apply(entry, context);
    }
    // Exposes the free placing function, which needs no model.
    static std::vector<TimeEntry> placing(const TimeEntry& entry, const std::vector<TimeEntry>& list, bool include)
    {
        return tallyfern::placing(entry, list, include);
    }
    static bool removeEntry(TrackerAppModel& model, const QString& entryID, const ResponseContext& context)
    {
        return model.m_ledger->removeEntry(entryID, context);
    }
    static bool belongsToToday(const TrackerAppModel& model, const TimeEntry& entry)
    {
        return model.m_ledger->belongsToToday(entry);
    }
    static std::optional<TimeEntry> todayEntryForSameWork(const TrackerAppModel& model, const TimeEntry& entry)
    {
        return model.m_ledger->todayEntryForSameWork(entry);
    }
    static bool belongsToWeek(const TrackerAppModel& model, const TimeEntry& entry)
    {
        return model.m_ledger->belongsToWeek(entry);
    }
    static QString workDateString(const TrackerAppModel& model, const TimeEntry& entry)
    {
        return model.m_ledger->workDateString(entry);
    }

    // The saved-action queue and the start command's worker.
    static std::optional<QString> visibleQueueOwnerID(const TrackerAppModel& model)
    {
        return model.m_savedActions->visibleOwnerID();
    }
    static bool includeUnownedQueueActions(const TrackerAppModel& model)
    {
        return model.m_savedActions->includeUnownedActions();
    }
    static bool canReconcile(const TrackerAppModel& model, const QueuedAction& action)
    {
        return model.m_savedActions->canReconcile(action);
    }
    // A nullopt context is passed through unchanged.
    static QCoro::Task<void> updateQueueState(TrackerAppModel& model, std::optional<ResponseContext> context)
    {
        return model.m_savedActions->updateQueueState(std::move(context));
    }
    static QCoro::Task<void> showSavedOfflineStatus(TrackerAppModel& model, ResponseContext context)
    {
        return model.m_sync->showSavedOfflineStatus(std::move(context));
    }
    // The action, error and context are taken by value and moved into the call, so the returned
    // task owns its arguments while it runs.
    static QCoro::Task<bool> queueOrReport(
        TrackerAppModel& model, QueuedAction action, std::exception_ptr error, ResponseContext context)
    {
        return model.m_savedActions->queueOrReport(std::move(action), std::move(error), std::move(context));
    }
    static QCoro::Task<bool> startTimer(TrackerAppModel& model, StartTimerRequest request, Assignment assignment)
    {
        return model.m_timers->startTimer(std::move(request), std::move(assignment));
    }

    // Snapshots and the back-online notice.
    static bool apply(TrackerAppModel& model, const TrackerSnapshot& snapshot, const ResponseContext& context)
    {
        // Overload of apply above that takes a whole snapshot rather than one entry.
        return model.m_ledger->apply(snapshot, context);
    }
    static void updateReconnectionNotice(TrackerAppModel& model, const OfflineTrackingStatus& status)
    {
        model.m_sync->updateReconnectionNotice(status);
    }
    static bool awaitingOfflineRecovery(const TrackerAppModel& model)
    {
        // Read and written directly, alongside the reconnection notice task below.
        return model.m_sync->m_awaitingOfflineRecovery;
    }
    static void setAwaitingOfflineRecovery(TrackerAppModel& model, bool awaiting)
    {
        model.m_sync->m_awaitingOfflineRecovery = awaiting;
    }
    static std::optional<TaskHandle> reconnectionNoticeTask(const TrackerAppModel& model)
    {
        return model.m_sync->m_reconnectionNoticeTask;
    }

    // Token hand-over and the session's expiry.
    static QCoro::Task<void> syncAccessToken(TrackerAppModel& model, AuthState state)
    {
        return model.m_follower->syncAccessToken(std::move(state));
    }
    static bool offlineOwnerReady(const TrackerAppModel& model) { return model.m_context->offlineOwnerReady(); }
    static std::optional<TaskHandle> sessionExpiryTask(const TrackerAppModel& model)
    {
        return model.m_follower->m_sessionExpiryTask;
    }

    // refresh helper.
    static QCoro::Task<void> refresh(TrackerAppModel& model, ResponseContext context)
    {
        return model.refresh(std::move(context));
    }
    // A reference into the sync part, so it follows the model's current value and dies with the
    // model.
    static const std::optional<ResponseContext>& activeRefreshContext(const TrackerAppModel& model)
    {
        return model.m_sync->m_activeRefreshContext;
    }
    // Exposes only the number of waiters, not the waiters themselves.
    static size_t refreshWaiterCount(const TrackerAppModel& model) { return model.m_sync->m_refreshWaiters.size(); }
    static bool refreshQueued(const TrackerAppModel& model) { return model.m_sync->m_refreshQueued; }
    // As a user command does when it begins.
    static void countCommand(TrackerAppModel& model) { model.m_context->countCommand(); }
    // A reference, so reading through it later sees the model's current value.
    static const std::optional<Instant>& retryNotBefore(const TrackerAppModel& model)
    {
        return model.m_sync->m_retryNotBefore;
    }
    static void setRetryNotBefore(TrackerAppModel& model, std::optional<Instant> at)
    {
        model.m_sync->m_retryNotBefore = at;
    }
    static qint64 consecutiveSyncFailures(const TrackerAppModel& model)
    {
        return model.m_sync->m_consecutiveSyncFailures;
    }
    // These drive the sync's success and failure bookkeeping directly; consecutiveSyncFailures
    // shows the count they leave behind.
    static void recordSyncSuccess(TrackerAppModel& model) { model.m_sync->recordSyncSuccess(); }
    static void recordSyncFailure(TrackerAppModel& model, const std::optional<APIError>& error)
    {
        model.m_sync->recordSyncFailure(error);
    }

    // follow-up helper.
    static void setConsecutiveSyncFailures(TrackerAppModel& model, qint64 count)
    {
        // Sets the failure count directly, so a test can start partway through a run of failures.
        model.m_sync->m_consecutiveSyncFailures = count;
    }

    // events helper.
    static bool shouldRunEventStream(const TrackerAppModel& model) { return model.m_reconcile->shouldRunEventStream(); }
    static void updateEventStreamState(TrackerAppModel& model) { model.m_reconcile->updateEventStreamState(); }
    static void handleEventStream(TrackerAppModel& model, const EventStreamClient::Notification& notification)
    {
        // Feeds one notification to the events handler as if it had come from the stream.
        model.m_reconcile->m_events->handleEventStream(notification);
    }
    static void stopEventStream(TrackerAppModel& model) { model.m_reconcile->stopEventStream(); }
    static bool hasEventRefreshTask(const TrackerAppModel& model)
    {
        return model.m_reconcile->m_events->m_eventRefreshTask.has_value();
    }
    static bool eventStreamRefused(const TrackerAppModel& model)
    {
        return model.m_reconcile->m_events->m_eventStreamRefused;
    }
    static void addReconcilePauseReason(TrackerAppModel& model, ReconcilePauseReason reason)
    {
        // The reasons are a std::set, so adding a reason twice keeps a single copy.
        model.m_reconcile->m_loop->m_pauseReasons.insert(reason);
    }

    // replay helper.
    static QCoro::Task<void> reconcileNow(TrackerAppModel& model, ResponseContext context)
    {
        return model.m_reconcile->reconcileNow(std::move(context));
    }

    // reconcile loop (lead).
    static bool hasReconcileSleep(const TrackerAppModel& model)
    {
        return model.m_reconcile->m_loop->m_sleep.has_value();
    }
    static std::optional<TaskHandle> reconcileSleep(const TrackerAppModel& model)
    {
        return model.m_reconcile->m_loop->m_sleep;
    }
    static std::optional<TaskHandle> reconcileTask(const TrackerAppModel& model)
    {
        return model.m_reconcile->m_loop->m_task;
    }
    // The loop's next delay as a double, worked out from its current state on each call.
    static double nextReconcileDelay(const TrackerAppModel& model) { return model.m_reconcile->m_loop->nextDelay(); }
    // Copied from ReconcileLoop at compile time so tests can use it in expected values.
    static constexpr std::chrono::seconds failedSleepPause = ReconcileLoop::kFailedSleepPause;
    // A reference to the live set: it reflects later insertions and is valid only while the model
    // lives.
    static const std::set<ReconcilePauseReason>& reconcilePauseReasons(const TrackerAppModel& model)
    {
        return model.m_reconcile->m_loop->m_pauseReasons;
    }
    static bool immediateReconcileRequested(const TrackerAppModel& model)
    {
        return model.m_reconcile->m_loop->m_immediateRequested;
    }
    static QCoro::Task<void> networkChanged(TrackerAppModel& model, bool available)
    {
        return model.networkChanged(available);
    }

    // idle helper.
    static std::optional<IdlePrompt> idlePromptCandidate(
        const TrackerAppModel& model, const TimeEntry& entry, qint64 idleSeconds, Instant at)
    {
        return model.m_idle->idlePromptCandidate(entry, idleSeconds, at);
    }
    static void idleThresholdReached(TrackerAppModel& model, qint64 idleSeconds)
    {
        // Calls the coordinator's idle handler directly, as if the monitor had reported.
        model.m_idle->idleThresholdReached(idleSeconds);
    }
    static void idleSecondsChanged(TrackerAppModel& model, qint64 idleSeconds)
    {
        model.m_idle->idleSecondsChanged(idleSeconds);
    }
    static qint64 lastObservedIdleSeconds(const TrackerAppModel& model)
    {
        return model.m_idle->m_lastObservedIdleSeconds;
    }
    static void setLastObservedIdleSeconds(TrackerAppModel& model, qint64 seconds)
    {
        model.m_idle->m_lastObservedIdleSeconds = seconds;
    }
    static void setImmediateReconcileRequested(TrackerAppModel& model, bool requested)
    {
        // Sets the flag that immediateReconcileRequested reads back.
        model.m_reconcile->m_loop->m_immediateRequested = requested;
    }

    // edits helper.
    static QCoro::Task<void> toggleTimerFromShortcut(TrackerAppModel& model) { return model.toggleTimerFromShortcut(); }

    // prefsync helper.
    static QCoro::Task<void> syncTrackingPreferences(TrackerAppModel& model)
    {
        // Runs the preference sync as a task; the flag read below is the same one
        // setSyncingTrackingPreferences writes.
        return model.m_preferences->syncTrackingPreferences();
    }
    static bool syncingTrackingPreferences(const TrackerAppModel& model)
    {
        return model.m_preferences->m_syncingTrackingPreferences;
    }

    // reminder helper.
    static void checkLongTimerReminder(TrackerAppModel& model) { model.m_reminder->check(); }
    // The reminder's in-flight flag, which its check() also uses; checkLongTimerReminder calls
    // that check directly.
    static bool longReminderInFlight(const TrackerAppModel& model) { return model.m_reminder->m_inFlight; }
    static void setLongReminderInFlight(TrackerAppModel& model, bool inFlight)
    {
        model.m_reminder->m_inFlight = inFlight;
    }
};

} // namespace tallyfern
