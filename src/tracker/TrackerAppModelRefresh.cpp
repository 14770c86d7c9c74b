#include "TrackerAppModel.h"

#include "Clock.h"
#include "DiagnosticHistory.h"
#include "FailureDescription.h"
#include "OfflineKeyCache.h"
#include "OfflineTrackingAPI.h"
#include "TimeTrackerAPI.h"

#include <QLoggingCategory>

// Fetching the server's state, one refresh at a time, and the synchronisation bookkeeping.

namespace tallyfern {

namespace {

Q_LOGGING_CATEGORY(refreshLog, "tallyfern.refresh")

const QString offlineText = QStringLiteral("Offline. Pending actions will retry automatically.");

} // namespace

QCoro::Task<void> TrackerAppModel::refresh()
{
    // The user's own refresh is also their retry: a keyring that was locked may be open now, so a
    // key read that failed is tried again (a key already read stays). Only the user's refresh
    // does this, so that a locked keyring is not asked to unlock on every pass of the loop.
    if (m_keyCache)
        m_keyCache->retryAfterFailure();
    co_await refresh(m_context->responseContext());
}

QCoro::Task<void> TrackerAppModel::refresh(ResponseContext context)
{
    if (!m_context->isCurrent(context))
        co_return;
    if (m_activeRefreshContext) {
        if (*m_activeRefreshContext == context) {
            // Resumed by the running refresh's closing steps, in arrival order.
            CancellableWait finished { CancelToken {} };
            m_refreshWaiters.push_back(finished.completer());
            co_await finished;
        } else {
            m_refreshQueued = true;
        }
        co_return;
    }
    if (!canAccessRemoteAPI())
        co_return;
    if (m_retryNotBefore && *m_retryNotBefore > m_clock.now())
        co_return;

    m_activeRefreshContext = context;
    m_writer.setIsSyncing(true);
    const QPointer<TrackerAppModel> self(this);
    try {
        co_await fetchAndApplySnapshot(context, m_context->actionGeneration());
    } catch (...) {
        // Every expected failure is handled inside; whatever else escapes must not leave the
        // model syncing for good.
        if (const std::optional<QByteArray> kind = loggableFailureKind(std::current_exception()))
            qCWarning(refreshLog) << "A refresh ended with an unexpected failure:" << *kind;
    }
    if (self)
        finishRefresh();
}

QCoro::Task<void> TrackerAppModel::fetchAndApplySnapshot(ResponseContext context, qint64 actionGeneration)
{
    const QPointer<TrackerAppModel> self(this);
    std::optional<TrackerSnapshot> snapshot;
    std::exception_ptr failure;
    try {
        snapshot = co_await m_api->snapshot();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (failure) {
        if (!m_context->isCurrent(context))
            co_return;
        const std::optional<APIError> apiError = apiErrorOf(failure);
        recordSyncFailure(apiError);
        if (!apiError) {
            m_writer.setLastError(failureDescription(failure));
        } else if (apiError->kind() == APIError::Kind::offline) {
            m_writer.setLastError(offlineText);
        } else if (apiError->kind() == APIError::Kind::unauthorized) {
            co_await signOut();
            if (!self)
                co_return;
            // A session still shown keeps the text the sign-out left.
            if (!m_writer.state().authState.session())
                m_writer.setLastError(apiError->errorDescription());
        } else {
            m_writer.setLastError(apiError->errorDescription());
        }
        if (m_context->isCurrent(context))
            co_await m_savedActions->updateQueueState(context);
        co_return;
    }

    // Any other interface answered from the server itself.
    if (!m_offlineLayer)
        m_events->noteServerReached();
    // A command ran while the snapshot was on its way: it may already be out of date.
    if (m_context->actionGeneration() != actionGeneration) {
        m_refreshQueued = true;
        co_return;
    }
    if (!m_ledger->apply(*snapshot, context))
        co_return;

    if (m_offlineLayer) {
        const OfflineTrackingStatus status = m_offlineLayer->status();
        if (!m_context->isCurrent(context))
            co_return;
        if (m_context->actionGeneration() != actionGeneration) {
            m_refreshQueued = true;
            co_return;
        }
        updateReconnectionNotice(status);
        showOfflineStatus(status);
        // A prompt saved while the timer ran offline shows again once its entry is current.
        if (!m_writer.state().idlePrompt && m_writer.state().currentEntry) {
            for (const IdlePrompt& saved : m_writer.state().savedIdlePrompts) {
                if (saved.applies(m_writer.state().currentEntry)) {
                    m_writer.setIdlePrompt(saved);
                    break;
                }
            }
        }
        // The layer answers from its saved state while offline, waiting or refused; only an
        // answer that reached the server counts.
        if (!status.offline && !status.needsSignIn && !m_offlineLayer->isWaitingAfterFailure())
            m_events->noteServerReached();
        m_events->updateEventStreamState();
    }

    m_writer.setLastError(std::nullopt);
    recordSyncSuccess();
    if (!m_writer.state().isOffline) {
        co_await m_preferences->syncTrackingPreferences();
        if (!self)
            co_return;
    }
    if (m_context->isCurrent(context))
        co_await m_savedActions->updateQueueState(context);
}

void TrackerAppModel::finishRefresh()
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
    spawn([model = QPointer<TrackerAppModel>(this)](CancelToken) -> QCoro::Task<void> {
        if (model)
            co_await model->refresh(model->m_context->responseContext());
    });
}

void TrackerAppModel::recordSyncSuccess()
{
    if (m_diagnosticHistory) {
        m_diagnosticHistory->compact();
        if (m_consecutiveSyncFailures > 0) {
            const std::optional<UserSession> session = m_writer.state().authState.session();
            m_diagnosticHistory->sync(
                session ? std::optional<QString>(session->storageOwnerID()) : std::nullopt, nullptr, true);
        }
    }
    m_consecutiveSyncFailures = 0;
    m_retryNotBefore.reset();
}

void TrackerAppModel::recordSyncFailure(const std::optional<APIError>& error)
{
    if (m_diagnosticHistory) {
        const std::optional<UserSession> session = m_writer.state().authState.session();
        m_diagnosticHistory->sync(session ? std::optional<QString>(session->storageOwnerID()) : std::nullopt,
            error ? &*error : nullptr, false);
    }
    ++m_consecutiveSyncFailures;
    if (error && error->kind() == APIError::Kind::rateLimited)
        noteRateLimit(std::get<APIError::RateLimited>(error->value()).retryAfter);
}

void TrackerAppModel::noteRateLimit(std::optional<double> retryAfter)
{
    const Instant candidate = m_clock.now().addSeconds(retryAfter.value_or(10.0));
    // The later of the two waits wins.
    if (!m_retryNotBefore || *m_retryNotBefore <= candidate)
        m_retryNotBefore = candidate;
}

} // namespace tallyfern
