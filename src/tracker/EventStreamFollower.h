#pragma once

#include "CancelToken.h"
#include "EventStreamClient.h"
#include "ResponseContext.h"
#include "Spawn.h"
#include "TrackerStreamEvent.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace tallyfern {

class Clock;
class SessionContext;
class SyncEngine;
class TrackerStateWriter;

// The model's side of the live event stream: when it may run, starting and stopping it, and what
// each of its notifications does. Events carry nothing the model applies; they only cause a
// refresh shortly after the last of a burst. Main thread only.
class EventStreamFollower : public QObject {
    Q_OBJECT

public:
    struct Services {
        Clock& clock;
        // None when the model has no source of live events.
        EventStreamClient* client = nullptr;
    };
    // The synchronisation part of the model: events cause refreshes.
    struct Parts {
        SyncEngine& sync;
    };

    EventStreamFollower(TrackerStateWriter& writer, SessionContext& context, Parts parts, Services services);
    // Cancels the debounced refresh, whose sleep would otherwise hold it until it runs out.
    ~EventStreamFollower() override;

    // The live event stream may run now; never while the reconcile loop is paused.
    bool shouldRunEventStream(bool loopPaused) const;
    // Starts the live event stream when it should run and stops it otherwise.
    void updateEventStreamState(bool loopPaused);
    void handleEventStream(const EventStreamClient::Notification& notification);
    // Stops the stream and drops the refresh waiting for the end of a burst.
    void stopEventStream();

    // A refresh's answer came from the server itself (not from saved data): a refused stream may
    // open again after the second such answer.
    void noteServerReached();
    // A new session: the refusal of the old one no longer holds the stream back.
    void forgetRefusal();

signals:
    // The stream connected again after a loss: the network came back, whatever the monitor saw.
    void streamReconnected();
    // The stream connected, was lost or stopped: a connected stream lengthens the reconcile
    // loop's delay.
    void connectionChanged();

private:
    friend struct TrackerAppModelProbe;

    // A tracker event refreshes when it may concern the user the model shows.
    void handleEvent(const TrackerStreamEvent& event);
    // One refresh shortly after the last of a burst of server events.
    void scheduleEventRefresh();
    static QCoro::Task<void> runEventRefresh(QPointer<EventStreamFollower> self, Clock& clock, CancelToken token);

    TrackerStateWriter& m_writer;
    SessionContext& m_context;
    Parts m_parts;
    Services m_services;
    std::optional<TaskHandle> m_eventRefreshTask;
    // The server refused the event stream; it is not opened again until, after the refresh the
    // refusal asks for, another refresh has really reached the server, or the session changes.
    // A refresh answered from saved data never counts, so it cannot reopen the stream at once,
    // again and again.
    bool m_eventStreamRefused = false;
    // The refresh that followed the refusal has reached the server.
    bool m_eventStreamRefusalAnswered = false;
};

} // namespace tallyfern
