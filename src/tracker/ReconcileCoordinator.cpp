/*
 * Builds the loop, the replay and the event follower in its constructor, and afterwards only
 * forwards calls. Loop controls go to the ReconcileLoop, a pass goes to
 * ActionReplay::reconcileNow, and stream controls go to the EventStreamFollower with the loop's
 * pause state passed in. The coordinator is its own loop's Pass, so each timed pass ends in the
 * replay. The two signal connections are the only links between the parts.
 */
#include "ReconcileCoordinator.h"

#include "ActionReplay.h"
#include "EventStreamFollower.h"

namespace tallyfern {

// Members are built in declaration order, so the loop receives *this as its Pass before m_replay
// exists. runPass reaches m_replay only when the loop runs a pass after start().
ReconcileCoordinator::ReconcileCoordinator(
    TrackerStateWriter& writer, SessionContext& context, Parts parts, Services services)
    : m_loop(std::make_unique<ReconcileLoop>(writer, context, parts.ledger, parts.sync, static_cast<Pass&>(*this),
        ReconcileLoop::Services {
            .clock = services.clock, .idleMonitor = services.idleMonitor, .jitter = services.jitter }))
    , m_replay(std::make_unique<ActionReplay>(writer, context, parts.ledger, parts.savedActions,
          ActionReplay::Parts { .sync = parts.sync, .idle = parts.idle },
          ActionReplay::Services { .queue = services.queue, .server = services.server }))
    , m_events(std::make_unique<EventStreamFollower>(writer, context, EventStreamFollower::Parts { .sync = parts.sync },
          EventStreamFollower::Services { .clock = services.clock, .client = services.eventStream }))
{
    // A connected stream lengthens the loop's delay, and a lost one shortens it again.
    connect(m_events.get(), &EventStreamFollower::connectionChanged, m_loop.get(), &ReconcileLoop::reschedule);
    // The follower's reconnect is re-emitted, so outside code need not hold the follower.
    connect(m_events.get(), &EventStreamFollower::streamReconnected, this, &ReconcileCoordinator::streamReconnected);
}

ReconcileCoordinator::~ReconcileCoordinator() = default;

void ReconcileCoordinator::start()
{
    m_loop->start();
}

void ReconcileCoordinator::reschedule()
{
    m_loop->reschedule();
}

void ReconcileCoordinator::sessionChanged()
{
    m_loop->sessionChanged();
}

void ReconcileCoordinator::requestImmediate()
{
    m_loop->requestImmediate();
}

void ReconcileCoordinator::pause(ReconcilePauseReason reason)
{
    m_loop->pause(reason);
    // The stream stops on every pause, even when the reason is added to a loop that was already
    // paused.
    m_events->stopEventStream();
}

void ReconcileCoordinator::resume(ReconcilePauseReason reason)
{
    // ReconcileLoop::resume is true only when the last reason was removed, and it has then already
    // asked for an immediate pass. Only in that case may the stream start again, and the follower
    // still decides from the loop's unpaused state.
    if (m_loop->resume(reason))
        updateEventStreamState();
}

QCoro::Task<void> ReconcileCoordinator::reconcileNow(ResponseContext context)
{
    return m_replay->reconcileNow(std::move(context));
}

QCoro::Task<void> ReconcileCoordinator::runPass(ResponseContext context)
{
    // A timed pass of the loop is the same work as an explicit reconcileNow.
    return reconcileNow(std::move(context));
}

bool ReconcileCoordinator::shouldRunEventStream() const
{
    return m_events->shouldRunEventStream(m_loop->isPaused());
}

void ReconcileCoordinator::updateEventStreamState()
{
    m_events->updateEventStreamState(m_loop->isPaused());
}

void ReconcileCoordinator::stopEventStream()
{
    m_events->stopEventStream();
}

void ReconcileCoordinator::noteServerReached()
{
    m_events->noteServerReached();
}

void ReconcileCoordinator::forgetRefusal()
{
    m_events->forgetRefusal();
}

} // namespace tallyfern
