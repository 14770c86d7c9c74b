#include "ReconcileLoop.h"

#include "Clock.h"
#include "EntryLedger.h"
#include "FailureDescription.h"
#include "IdleMonitor.h"
#include "LogCategories.h"
#include "ReadinessRules.h"
#include "ReconcileDelay.h"
#include "SessionContext.h"
#include "SyncEngine.h"
#include "TrackerStateWriter.h"

namespace tallyfern {

ReconcileLoop::ReconcileLoop(const TrackerStateWriter& writer, const SessionContext& context, const EntryLedger& ledger,
    const SyncEngine& sync, Pass& pass, Services services)
    : m_writer(writer)
    , m_context(context)
    , m_ledger(ledger)
    , m_sync(sync)
    , m_pass(pass)
    , m_services(std::move(services))
{ }

ReconcileLoop::~ReconcileLoop()
{
    // The loop holds this object weakly; its sleep ends now, so that it finds the object gone at
    // once instead of up to an hour later.
    if (m_sleep)
        m_sleep->cancel();
}

void ReconcileLoop::start()
{
    m_task = spawn([self = QPointer<ReconcileLoop>(this)](CancelToken token) { return run(self, std::move(token)); });
}

QCoro::Task<void> ReconcileLoop::run(QPointer<ReconcileLoop> self, CancelToken token)
{
    // The loop is touched only between waits, so it never keeps itself alive.
    while (!token.isCancelled() && self) {
        CancellableWait slept { CancelToken {} };
        self->scheduleSleep(slept.completer());
        co_await slept;
        if (token.isCancelled() || !self)
            co_return;
        self->m_sleep.reset();
        // A wake that only asked for a new delay runs no pass, unless a pass was asked for too.
        if (self->m_pauseReasons.empty() && (!self->m_rescheduleRequested || self->m_immediateRequested)) {
            self->m_immediateRequested = false;
            const ResponseContext context = self->m_context.responseContext();
            co_await self->m_pass.runPass(context);
        }
    }
}

void ReconcileLoop::scheduleSleep(const CancellableWait::Completer& done)
{
    m_rescheduleRequested = false;
    m_sleepingSignedOut = isSignedOut();
    // Infinite while signed out, which gives the longest delay a timer takes: only a wake ends
    // that sleep.
    const std::chrono::nanoseconds delay = Clock::delayFromSeconds(nextDelay());
    m_sleep = spawn([&clock = m_services.clock, delay, done](CancelToken token) -> QCoro::Task<void> {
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

QCoro::Task<void> ReconcileLoop::waitAfterFailedSleep(Clock& clock, std::exception_ptr failure, CancelToken token)
{
    const std::chrono::nanoseconds pause = kFailedSleepPause;
    if (const std::optional<QByteArray> kind = loggableFailureKind(failure)) {
        qCWarning(lcSync) << "The reconcile loop's sleep failed with" << kind->constData() << "- waiting"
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
        qCWarning(lcSync) << "The reconcile loop's pause failed too, with" << kind->constData();
    CancellableWait untilWoken(token);
    try {
        co_await untilWoken;
    } catch (const Cancelled&) { }
}

double ReconcileLoop::nextDelay() const
{
    const std::optional<TimeEntry> presented = m_ledger.presentedCurrentEntry();
    const Instant now = m_services.clock.now();
    const TrackerState& state = m_writer.state();
    const std::optional<Instant>& retryNotBefore = m_sync.retryNotBefore();
    return reconcileDelaySeconds(ReconcileDelayInputs {
        .signedOut = isSignedOut(),
        .paused = !m_pauseReasons.empty(),
        .immediateRequested = m_immediateRequested,
        .secondsUntilRetryAllowed = retryNotBefore ? retryNotBefore->secondsSince(now) : 0,
        .offline = state.isOffline,
        .consecutiveFailures = m_sync.consecutiveSyncFailures(),
        .streamQuiet = state.isStreamConnected && !state.isOffline && state.offlinePendingCount == 0
            && !state.offlineSyncMessage.has_value(),
        .timerRunning = presented && presented->isRunning(),
        .idleSeconds = m_services.idleMonitor.idleSeconds(),
        .jitter = m_services.jitter ? m_services.jitter() : 1.0,
    });
}

bool ReconcileLoop::isSignedOut() const
{
    return !m_context.authConfigurationIsCompatible()
        || !ReadinessRules::shouldAccessRemoteAPI(m_context.fixed().hasCustomAPI, m_writer.state().authState);
}

void ReconcileLoop::sessionChanged()
{
    // A loop in a pass chooses its next delay from the new state anyway.
    if (m_sleep && m_sleepingSignedOut != isSignedOut())
        reschedule();
}

void ReconcileLoop::reschedule()
{
    m_rescheduleRequested = true;
    if (m_sleep)
        m_sleep->cancel();
}

void ReconcileLoop::requestImmediate()
{
    m_immediateRequested = true;
    if (m_sleep)
        m_sleep->cancel();
}

void ReconcileLoop::pause(ReconcilePauseReason reason)
{
    m_pauseReasons.insert(reason);
    // The loop wakes, finds the pause and sleeps an hour.
    if (m_sleep)
        m_sleep->cancel();
}

bool ReconcileLoop::resume(ReconcilePauseReason reason)
{
    // A wake without the matching sleep, or one of several reasons ending, changes nothing.
    if (m_pauseReasons.erase(reason) == 0 || !m_pauseReasons.empty())
        return false;
    requestImmediate();
    return true;
}

} // namespace tallyfern
