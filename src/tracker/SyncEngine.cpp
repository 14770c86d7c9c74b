#include "SyncEngine.h"

#include "CancelToken.h"
#include "Clock.h"
#include "DiagnosticHistory.h"
#include "EntryLedger.h"
#include "FailureDescription.h"
#include "LogCategories.h"
#include "NotificationCenter.h"
#include "OfflineTrackingAPI.h"
#include "SavedActions.h"
#include "SessionContext.h"
#include "TimeTrackerAPI.h"
#include "TrackerSnapshot.h"
#include "TrackerStateWriter.h"

#include <chrono>

namespace tallyfern {

namespace {

const QString offlineText = QStringLiteral("Offline. Pending actions will retry automatically.");

constexpr std::chrono::seconds reconnectionNoticeDuration { 6 };

NotificationRequest reconnectionNotification()
{
    return NotificationRequest {
        .identifier = QStringLiteral("tallyfern-reconnected"),
        .title = QStringLiteral("Tallyfern is back online"),
        .body = QStringLiteral("All saved time has synced."),
    };
}

} // namespace

SyncEngine::SyncEngine(TrackerStateWriter& writer, const SessionContext& context, EntryLedger& ledger,
    SavedActions& savedActions, ModelRequests& model, Services services)
    : m_writer(writer)
    , m_context(context)
    , m_ledger(ledger)
    , m_savedActions(savedActions)
    , m_model(model)
    , m_services(std::move(services))
{ }

SyncEngine::~SyncEngine()
{
    // Its sleep must end before the clock it sleeps on, which only outlives the engine.
    if (m_reconnectionNoticeTask)
        m_reconnectionNoticeTask->cancel();
    for (const CancellableWait::Completer& waiter : m_refreshWaiters)
        waiter.complete();
}

QCoro::Task<void> SyncEngine::refresh(ResponseContext context)
{
    if (!m_context.isCurrent(context))
        co_return;
    if (m_activeRefreshContext) {
        if (*m_activeRefreshContext == context) {
            // A command since the running refresh began (one that asks for this refresh, say)
            // may have left work that refresh no longer looks at, such as events to upload.
            if (m_context.actionGeneration() != m_activeRefreshGeneration)
                m_refreshQueued = true;
            // Resumed by the running refresh's closing steps, in arrival order.
            CancellableWait finished { CancelToken {} };
            m_refreshWaiters.push_back(finished.completer());
            co_await finished;
        } else {
            m_refreshQueued = true;
        }
        co_return;
    }
    if (!m_context.canAccessRemoteAPI())
        co_return;
    if (m_retryNotBefore && *m_retryNotBefore > m_services.clock.now())
        co_return;

    m_activeRefreshContext = context;
    m_activeRefreshGeneration = m_context.actionGeneration();
    m_writer.setIsSyncing(true);
    const QPointer<SyncEngine> self(this);
    try {
        co_await fetchAndApplySnapshot(context, m_activeRefreshGeneration);
    } catch (...) {
        // Every expected failure is handled inside; whatever else escapes must not leave the
        // model syncing for good.
        if (const std::optional<QByteArray> kind = loggableFailureKind(std::current_exception()))
            qCWarning(lcSync) << "A refresh ended with an unexpected failure:" << *kind;
    }
    if (self)
        finishRefresh();
}

QCoro::Task<void> SyncEngine::fetchAndApplySnapshot(ResponseContext context, qint64 actionGeneration)
{
    const QPointer<SyncEngine> self(this);
    std::optional<TrackerSnapshot> snapshot;
    std::exception_ptr failure;
    try {
        snapshot = co_await m_services.api.snapshot();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        co_await reportFetchFailure(failure, context);
        co_return;
    }

    // Any other interface answered from the server itself.
    if (!m_services.offlineLayer)
        emit serverReached();
    // A command ran while the snapshot was on its way: it may already be out of date.
    if (m_context.actionGeneration() != actionGeneration) {
        m_refreshQueued = true;
        co_return;
    }
    if (!m_ledger.apply(*snapshot, context))
        co_return;
    if (m_services.offlineLayer && !applyOfflineStatus(context, actionGeneration))
        co_return;

    m_writer.setLastError(std::nullopt);
    recordSyncSuccess();
    if (!m_writer.state().isOffline) {
        co_await m_model.syncTrackingPreferences();
        if (!self)
            co_return;
    }
    if (m_context.isCurrent(context))
        co_await m_savedActions.updateQueueState(context);
}

QCoro::Task<void> SyncEngine::reportFetchFailure(std::exception_ptr failure, ResponseContext context)
{
    if (!m_context.isCurrent(context))
        co_return;
    const QPointer<SyncEngine> self(this);
    const std::optional<APIError> apiError = apiErrorOf(failure);
    recordSyncFailure(apiError);
    if (!apiError) {
        m_writer.setLastError(failureDescription(failure));
    } else if (apiError->kind() == APIError::Kind::offline) {
        m_writer.setLastError(offlineText);
    } else if (apiError->kind() == APIError::Kind::unauthorized) {
        co_await m_model.signOutRefusedSession();
        if (!self)
            co_return;
        // A session still shown keeps the text the sign-out left.
        if (!m_writer.state().authState.session())
            m_writer.setLastError(apiError->errorDescription());
    } else {
        m_writer.setLastError(apiError->errorDescription());
    }
    if (m_context.isCurrent(context))
        co_await m_savedActions.updateQueueState(context);
}

bool SyncEngine::applyOfflineStatus(const ResponseContext& context, qint64 actionGeneration)
{
    OfflineTrackingAPI& layer = *m_services.offlineLayer;
    const OfflineTrackingStatus status = layer.status();
    if (!m_context.isCurrent(context))
        return false;
    if (m_context.actionGeneration() != actionGeneration) {
        m_refreshQueued = true;
        return false;
    }
    updateReconnectionNotice(status);
    showOfflineStatus(status);
    // A prompt saved while the timer ran offline shows again once its entry is current.
    const TrackerState& state = m_writer.state();
    if (!state.idlePrompt && state.currentEntry) {
        for (const IdlePrompt& saved : state.savedIdlePrompts) {
            if (saved.applies(state.currentEntry)) {
                m_writer.setIdlePrompt(saved);
                break;
            }
        }
    }
    // The layer answers from its saved state while offline, waiting or refused; only an answer
    // that reached the server counts.
    if (!status.offline && !status.needsSignIn && !layer.isWaitingAfterFailure())
        emit serverReached();
    emit offlineStatusApplied();
    return true;
}

void SyncEngine::finishRefresh()
{
    m_activeRefreshContext.reset();
    m_writer.setIsSyncing(false);
    std::vector<CancellableWait::Completer> waiters;
    waiters.swap(m_refreshWaiters);
    // Each waiter resumes on a later turn, after these closing steps, in the order it came.
    for (const CancellableWait::Completer& waiter : waiters)
        waiter.complete();
    if (!m_refreshQueued)
        return;
    m_refreshQueued = false;
    spawn([self = QPointer<SyncEngine>(this)](CancelToken) -> QCoro::Task<void> {
        if (self)
            co_await self->refresh(self->m_context.responseContext());
    });
}

void SyncEngine::recordSyncSuccess()
{
    if (m_services.diagnosticHistory) {
        m_services.diagnosticHistory->compact();
        if (m_consecutiveSyncFailures > 0)
            m_services.diagnosticHistory->sync(storageOwnerOf(m_writer.state().authState), nullptr, true);
    }
    m_consecutiveSyncFailures = 0;
    m_retryNotBefore.reset();
}

void SyncEngine::recordSyncFailure(const std::optional<APIError>& error)
{
    if (m_services.diagnosticHistory)
        m_services.diagnosticHistory->sync(
            storageOwnerOf(m_writer.state().authState), error ? &*error : nullptr, false);
    ++m_consecutiveSyncFailures;
    if (error && error->kind() == APIError::Kind::rateLimited)
        noteRateLimit(std::get<APIError::RateLimited>(error->value()).retryAfter);
}

void SyncEngine::noteRateLimit(std::optional<double> retryAfter)
{
    const Instant candidate = m_services.clock.now().addSeconds(retryAfter.value_or(10.0));
    // The later of the two waits wins.
    if (!m_retryNotBefore || *m_retryNotBefore <= candidate)
        m_retryNotBefore = candidate;
}

void SyncEngine::showOfflineStatus(const OfflineTrackingStatus& status)
{
    emit offlineChanged(status.offline);
    m_writer.setOfflinePendingCount(status.pending);
    m_writer.setOfflineReview(status.review);
    m_writer.setOfflineEvents(status.events);
    m_writer.setOfflineIdleCount(status.idleCount);
    m_writer.setOfflineNeedsSignIn(status.needsSignIn);
    m_writer.setOfflineSyncMessage(status.syncMessage);
    m_writer.setSavedIdlePrompts(status.idlePrompts);
}

QCoro::Task<void> SyncEngine::showSavedOfflineStatus(ResponseContext context)
{
    if (!m_services.offlineLayer)
        co_return;
    const OfflineTrackingStatus status = m_services.offlineLayer->status();
    if (!m_context.isCurrent(context))
        co_return;
    showOfflineStatus(status);
    m_writer.setLastError(std::nullopt);

    // Not awaited: the command that accepted the action ends now, and the refresh drops its
    // result itself when the session or another command moved on.
    spawn([self = QPointer<SyncEngine>(this), context](CancelToken) -> QCoro::Task<void> {
        if (self)
            co_await self->refresh(context);
    });
}

void SyncEngine::awaitRecovery()
{
    m_awaitingOfflineRecovery = true;
    m_writer.setShowReconnectionNotice(false);
}

void SyncEngine::forgetRecovery()
{
    if (m_reconnectionNoticeTask)
        m_reconnectionNoticeTask->cancel();
    m_writer.setShowReconnectionNotice(false);
    m_awaitingOfflineRecovery = false;
    emit offlineChanged(false);
}

void SyncEngine::updateReconnectionNotice(const OfflineTrackingStatus& status)
{
    if (status.offline) {
        // A hide task still running finds the notice hidden already.
        m_awaitingOfflineRecovery = true;
        m_writer.setShowReconnectionNotice(false);
        return;
    }
    const TrackerState& state = m_writer.state();
    const bool everythingSynced = status.pending == 0 && status.idleCount == 0 && !status.needsSignIn && !status.review
        && !status.syncMessage && state.queueState.pending.empty() && state.queueState.conflicts.empty();
    if (!m_awaitingOfflineRecovery || !everythingSynced)
        return;

    m_awaitingOfflineRecovery = false;
    m_writer.setShowReconnectionNotice(true);
    notifyReconnectionIfAllowed();
    if (m_reconnectionNoticeTask)
        m_reconnectionNoticeTask->cancel();
    m_reconnectionNoticeTask = spawn([self = QPointer<SyncEngine>(this), &clock = m_services.clock](CancelToken token) {
        return hideReconnectionNoticeLater(self, clock, token);
    });
}

void SyncEngine::notifyReconnectionIfAllowed()
{
    if (!m_services.postsNotifications || !m_services.notifications)
        return;
    // The centre is only known to outlive the model, so the answer is used only while the model
    // exists; it changes nothing of the model's state.
    spawn([self = QPointer<SyncEngine>(this), center = m_services.notifications](CancelToken) -> QCoro::Task<void> {
        if (!self)
            co_return;
        const NotificationSettings settings = co_await center->notificationSettings();
        if (!self || settings.authorization != NotificationAuthorization::authorized)
            co_return;
        center->add(reconnectionNotification());
    });
}

QCoro::Task<void> SyncEngine::hideReconnectionNoticeLater(QPointer<SyncEngine> self, Clock& clock, CancelToken token)
{
    // A newer notice cancels this task; its own task hides it later.
    try {
        co_await clock.sleep(reconnectionNoticeDuration, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (self)
        self->m_writer.setShowReconnectionNotice(false);
}

} // namespace tallyfern
