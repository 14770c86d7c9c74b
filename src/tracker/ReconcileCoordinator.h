#pragma once

#include "EventStreamClient.h"
#include "ReconcileLoop.h"
#include "ReconcilePauseReason.h"
#include "ResponseContext.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace tallyfern {

class ActionReplay;
class Clock;
class EntryLedger;
class EventStreamFollower;
class IdleCoordinator;
class IdleMonitor;
class OfflineActionQueue;
class SavedActions;
class SessionContext;
class SyncEngine;
class TimeTrackerAPI;
class TrackerStateWriter;

// The reconcile loop, the pass it runs and the live event stream, under one owner that calls each
// of them: none of the three reaches another. The loop's pass replays the saved actions and then
// refreshes; a pause of the loop stops the stream, and a change of the stream's connection lets the
// loop choose its delay again. Main thread only.
class ReconcileCoordinator : public QObject, private ReconcileLoop::Pass {
    Q_OBJECT

public:
    struct Services {
        Clock& clock;
        IdleMonitor& idleMonitor;
        // The random factor of the loop's back-off.
        EventStreamClient::Jitter jitter;
        OfflineActionQueue& queue;
        // Where replays go: the server's own interface, never the offline layer and its checks.
        TimeTrackerAPI& server;
        // None when the model has no source of live events.
        EventStreamClient* eventStream = nullptr;
    };
    // The parts of the model the three work with: the pass reports to the synchronisation and
    // forgets the saved idle prompts a replayed decision settles.
    struct Parts {
        EntryLedger& ledger;
        SavedActions& savedActions;
        SyncEngine& sync;
        IdleCoordinator& idle;
    };

    ReconcileCoordinator(TrackerStateWriter& writer, SessionContext& context, Parts parts, Services services);
    // The stream's debounced refresh and then the loop's sleep end as their parts are destroyed.
    ~ReconcileCoordinator() override;

    // The loop (see ReconcileLoop).
    void start();
    void reschedule();
    void sessionChanged();
    void requestImmediate();
    // The stream stops with every pause, and may run again once the last reason ended.
    void pause(ReconcilePauseReason reason);
    void resume(ReconcilePauseReason reason);

    // One pass (see ActionReplay::reconcileNow).
    QCoro::Task<void> reconcileNow(ResponseContext context);

    // The live event stream (see EventStreamFollower); it never runs while the loop is paused.
    bool shouldRunEventStream() const;
    void updateEventStreamState();
    void stopEventStream();
    void noteServerReached();
    void forgetRefusal();

signals:
    // The stream connected again after a loss: the network came back, whatever the monitor saw.
    void streamReconnected();

private:
    friend struct TrackerAppModelProbe;

    // The loop's pass.
    QCoro::Task<void> runPass(ResponseContext context) override;

    std::unique_ptr<ReconcileLoop> m_loop;
    std::unique_ptr<ActionReplay> m_replay;
    std::unique_ptr<EventStreamFollower> m_events;
};

} // namespace tallyfern
