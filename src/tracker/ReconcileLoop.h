#pragma once

#include "CancellableWait.h"
#include "EventStreamClient.h"
#include "ReconcilePauseReason.h"
#include "ResponseContext.h"
#include "Spawn.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <optional>
#include <set>

namespace tallyfern {

class Clock;
class EntryLedger;
class IdleMonitor;
class SessionContext;
class SyncEngine;
class TrackerStateWriter;

// The reconcile loop: it sleeps for a delay chosen from the model's state, runs a pass (replay the
// saved actions, then refresh), and sleeps again for the model's lifetime. The desktop's sleep,
// screen and session notices pause it; a regained network, a returning user or a change of
// connection wakes it. While nobody is signed in it rests without a timer until a sign-in wakes
// it. Main thread only.
class ReconcileLoop : public QObject {
public:
    // How long the loop pauses after its sleep failed (not a wake: a failure of the clock itself).
    static constexpr std::chrono::seconds kFailedSleepPause { 20 };

    struct Services {
        Clock& clock;
        IdleMonitor& idleMonitor;
        // The random factor of the back-off.
        EventStreamClient::Jitter jitter;
    };
    // What the loop runs when a pass is due, and waits for: replaying the saved actions that may
    // be replayed now, then refreshing. Its owner runs it.
    class Pass {
    public:
        virtual QCoro::Task<void> runPass(ResponseContext context) = 0;

    protected:
        ~Pass() = default;
    };

    // `pass` outlives the loop.
    ReconcileLoop(const TrackerStateWriter& writer, const SessionContext& context, const EntryLedger& ledger,
        const SyncEngine& sync, Pass& pass, Services services);
    ~ReconcileLoop() override;

    void start();
    // Wakes the loop to choose a new delay without a pass (unless one was asked for).
    void reschedule();
    // The model follows a new sign-in state: a loop that rests because nobody was signed in
    // chooses its delay again once someone is, and one sleeping a delay chosen for a session
    // rests once nobody is. The new session's first pass is not the loop's to run.
    void sessionChanged();
    // Wakes the loop for a pass at once.
    void requestImmediate();
    void pause(ReconcilePauseReason reason);
    // True when the last reason for the pause ended, and with it the pause.
    bool resume(ReconcilePauseReason reason);
    bool isPaused() const { return !m_pauseReasons.empty(); }
    // Seconds until the next pass, from the model's state of now; infinite while signed out.
    double nextDelay() const;

private:
    friend struct TrackerAppModelProbe;

    static QCoro::Task<void> run(QPointer<ReconcileLoop> self, CancelToken token);
    // Starts the loop's next sleep, which tells `done` when it ends (run out or cut short).
    void scheduleSleep(const CancellableWait::Completer& done);
    // The pause after a failed sleep: logs the kind of `failure` and waits kFailedSleepPause on
    // `clock`, or until `token` is cancelled (the next wake) when the clock fails again.
    static QCoro::Task<void> waitAfterFailedSleep(Clock& clock, std::exception_ptr failure, CancelToken token);
    // Nobody is signed in (and no tracking interface was injected), so a pass would do nothing.
    bool isSignedOut() const;

    const TrackerStateWriter& m_writer;
    const SessionContext& m_context;
    const EntryLedger& m_ledger;
    const SyncEngine& m_sync;
    Pass& m_pass;
    Services m_services;
    std::optional<TaskHandle> m_task;
    // The current sleep; cancelling it wakes the loop.
    std::optional<TaskHandle> m_sleep;
    std::set<ReconcilePauseReason> m_pauseReasons;
    bool m_immediateRequested = false;
    // The loop woke only to choose a new delay.
    bool m_rescheduleRequested = false;
    // The current sleep was chosen while nobody was signed in.
    bool m_sleepingSignedOut = false;
};

} // namespace tallyfern
