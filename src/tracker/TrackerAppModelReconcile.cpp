/*
 * Forwards pause, resume and immediate requests to the reconcile coordinator, and reacts to
 * reachability changes and the first sync. After each step that can change state, the response
 * context is checked again, so work for an outdated context stops there.
 */
#include "TrackerAppModel.h"

#include "Clock.h"
#include "IdleMonitor.h"
#include "OfflineTrackingAPI.h"

// What pauses and wakes the reconcile loop, the network's reachability and the first
// synchronisation after start.

namespace tallyfern {

void TrackerAppModel::requestImmediateReconcile()
{
    m_reconcile->requestImmediate();
}

void TrackerAppModel::pauseReconciliation(ReconcilePauseReason reason)
{
    m_reconcile->pause(reason);
}

void TrackerAppModel::resumeReconciliation(ReconcilePauseReason reason)
{
    m_reconcile->resume(reason);
}

void TrackerAppModel::networkPathChanged(bool satisfied)
{
    // The task holds a QPointer, so a model destroyed before it runs is left alone.
    spawn([model = QPointer<TrackerAppModel>(this), satisfied](CancelToken) -> QCoro::Task<void> {
        if (model)
            co_await model->networkChanged(satisfied);
    });
}

QCoro::Task<void> TrackerAppModel::networkChanged(bool available)
{
    if (!m_offlineLayer)
        co_return;
    const ResponseContext context = m_context->responseContext();
    m_offlineLayer->networkChanged(available);
    // The context is taken before the layer is told, so a session change during that call ends the
    // handling here.
    if (!m_context->isCurrent(context))
        co_return;
    if (available) {
        setIsOffline(false);
        requestImmediateReconcile();
        co_await refresh(context);
    } else {
        // When the network goes away, the sync part waits for recovery before the model is marked
        // offline.
        m_sync->awaitRecovery();
        setIsOffline(true);
    }
}

QCoro::Task<void> TrackerAppModel::initialSync(AuthState state, ResponseContext context)
{
    if (!m_context->isCurrent(context))
        co_return;
    const QPointer<TrackerAppModel> self(this);
    co_await m_follower->syncAccessToken(std::move(state));
    // Awaiting the token sync can outlive the model or the context, so both are checked before the
    // event stream and refresh.
    if (!self || !m_context->isCurrent(context))
        co_return;
    m_reconcile->updateEventStreamState();
    co_await refresh(context);
}

} // namespace tallyfern
