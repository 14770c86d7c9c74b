#include "TrackerAppModel.h"

#include "Clock.h"
#include "IdleMonitor.h"
#include "OfflineTrackingAPI.h"

#include <QLoggingCategory>

// The reconcile loop, what pauses and wakes it, the network's reachability and the first
// synchronisation after start.

namespace tallyfern {

namespace {

Q_LOGGING_CATEGORY(reconcileLog, "tallyfern.reconcile")

} // namespace

void TrackerAppModel::startReconcileLoop()
{
    m_reconcileTask = spawn([model = QPointer<TrackerAppModel>(this)](
                                CancelToken token) { return runReconcileLoop(model, std::move(token)); });
}

QCoro::Task<void> TrackerAppModel::runReconcileLoop(QPointer<TrackerAppModel> model, CancelToken token)
{
    // The model is touched only between waits, so the loop never keeps it alive.
    while (!token.isCancelled() && model) {
        CancellableWait slept { CancelToken {} };
        model->scheduleReconcileSleep(slept.completer());
        co_await slept;
        if (token.isCancelled() || !model)
            co_return;
        model->m_reconcileSleep.reset();
        // A wake that only asked for a new delay runs no pass, unless a pass was asked for too.
        if (model->m_reconcilePauseReasons.empty()
            && (!model->m_reconcileRescheduleRequested || model->m_immediateReconcileRequested)) {
            model->m_immediateReconcileRequested = false;
            const ResponseContext context = model->m_context->responseContext();
            co_await model->m_replay->reconcileNow(context);
        }
    }
}

void TrackerAppModel::scheduleReconcileSleep(const CancellableWait::Completer& done)
{
    m_reconcileRescheduleRequested = false;
    const std::chrono::nanoseconds delay = Clock::delayFromSeconds(nextReconcileDelay());
    m_reconcileSleep = spawn([&clock = m_clock, delay, done](CancelToken token) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await clock.sleep(delay, token);
        } catch (const Cancelled&) {
            // Cut short by a wake, which is no failure.
        } catch (...) {
            failure = std::current_exception();
        }
        // A sleep that fails at once would make the loop run pass after pass without a pause.
        if (failure)
            co_await waitAfterFailedSleep(clock, failure, token);
        done.complete();
    });
}

QCoro::Task<void> TrackerAppModel::waitAfterFailedSleep(Clock& clock, std::exception_ptr failure, CancelToken token)
{
    const std::chrono::nanoseconds pause = kFailedSleepPause;
    if (const std::optional<QByteArray> kind = loggableFailureKind(failure)) {
        qCWarning(reconcileLog) << "The reconcile loop's sleep failed with" << kind->constData() << "- waiting"
                                << std::chrono::duration_cast<std::chrono::seconds>(pause).count() << "s";
    }
    std::exception_ptr again;
    try {
        co_await clock.sleep(pause, token);
        co_return;
    } catch (const Cancelled&) {
        co_return;
    } catch (...) {
        again = std::current_exception();
    }
    // The clock cannot arm a timer at all (out of file descriptors, say), and nothing else may
    // time the pause: it lasts until the next wake (the network, the computer or the user coming
    // back, a change of session).
    if (const std::optional<QByteArray> kind = loggableFailureKind(again))
        qCWarning(reconcileLog) << "The reconcile loop's pause failed too, with" << kind->constData();
    CancellableWait untilWoken(token);
    try {
        co_await untilWoken;
    } catch (const Cancelled&) { }
}

double TrackerAppModel::nextReconcileDelay() const
{
    const std::optional<TimeEntry> presented = presentedCurrentEntry();
    const Instant now = m_clock.now();
    return reconcileDelaySeconds(ReconcileDelayInputs {
        .paused = !m_reconcilePauseReasons.empty(),
        .immediateRequested = m_immediateReconcileRequested,
        .secondsUntilRetryAllowed = m_retryNotBefore ? m_retryNotBefore->secondsSince(now) : 0,
        .offline = m_writer.state().isOffline,
        .consecutiveFailures = m_consecutiveSyncFailures,
        .streamQuiet = m_writer.state().isStreamConnected && !m_writer.state().isOffline
            && m_writer.state().offlinePendingCount == 0 && !m_writer.state().offlineSyncMessage.has_value(),
        .timerRunning = presented && presented->isRunning(),
        .idleSeconds = m_idleMonitor.idleSeconds(),
        .jitter = m_reconcileJitter ? m_reconcileJitter() : 1.0,
    });
}

void TrackerAppModel::rescheduleReconcileLoop()
{
    m_reconcileRescheduleRequested = true;
    if (m_reconcileSleep)
        m_reconcileSleep->cancel();
}

void TrackerAppModel::requestImmediateReconcile()
{
    m_immediateReconcileRequested = true;
    if (m_reconcileSleep)
        m_reconcileSleep->cancel();
}

void TrackerAppModel::pauseReconciliation(ReconcilePauseReason reason)
{
    m_reconcilePauseReasons.insert(reason);
    // The loop wakes, finds the pause and sleeps an hour.
    if (m_reconcileSleep)
        m_reconcileSleep->cancel();
    m_events->stopEventStream();
}

void TrackerAppModel::resumeReconciliation(ReconcilePauseReason reason)
{
    // A wake without the matching sleep, or one of several reasons ending, changes nothing.
    if (m_reconcilePauseReasons.erase(reason) == 0 || !m_reconcilePauseReasons.empty())
        return;
    requestImmediateReconcile();
    m_events->updateEventStreamState();
}

void TrackerAppModel::networkPathChanged(bool satisfied)
{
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
    if (!m_context->isCurrent(context))
        co_return;
    if (available) {
        setIsOffline(false);
        requestImmediateReconcile();
        co_await refresh(context);
    } else {
        m_awaitingOfflineRecovery = true;
        m_writer.setShowReconnectionNotice(false);
        setIsOffline(true);
    }
}

QCoro::Task<void> TrackerAppModel::initialSync(AuthState state, ResponseContext context)
{
    if (!m_context->isCurrent(context))
        co_return;
    const QPointer<TrackerAppModel> self(this);
    co_await m_follower->syncAccessToken(std::move(state));
    if (!self || !m_context->isCurrent(context))
        co_return;
    m_events->updateEventStreamState();
    co_await refresh(context);
}

} // namespace tallyfern
