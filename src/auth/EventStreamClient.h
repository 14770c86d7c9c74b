#pragma once

#include "CancelToken.h"
#include "Clock.h"
#include "EventStreamConnection.h"
#include "EventStreamSource.h"
#include "SSEParser.h"
#include "Spawn.h"
#include "TrackerStreamEvent.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace tallyfern {

// Keeps the service's event stream open while it is started: opens it through the source, reads
// its lines into tracker events and reports what happens to one handler. It reconnects on its own
// with a jittered exponential back-off (1, 2, 4 … 60 s times a factor from 0.5 to 1) that honours
// the server's Retry-After and "retry" hints, waits an hour after a 404, gives up a connection on
// which no line arrived for 90 s, and stops after a 401 until it is started again.
//
// Main thread only, except cancelForOwnerTeardown(). Every wait sleeps on the clock; the stall
// watchdog and the hour after a 404 are measured on its boot clock, so that a change of the wall
// time neither fires the one early nor stretches the other. The source and the clock must outlive
// the client and the work it has started; destroying the client ends that work quietly.
class EventStreamClient : public QObject {
    Q_OBJECT

public:
    struct Notification {
        // A "ready" event arrived; `reconnect` tells whether the client reports this connection as
        // a reconnection.
        struct Connected {
            bool reconnect = false;
            friend bool operator==(const Connected&, const Connected&) = default;
        };
        // A tracker event other than "ready" while connected.
        struct Event {
            TrackerStreamEvent event;
            friend bool operator==(const Event&, const Event&) = default;
        };
        // A connection that had reached "ready" ended.
        struct Disconnected {
            friend bool operator==(const Disconnected&, const Disconnected&) = default;
        };
        // The server has no event stream (404); the next attempt comes an hour later.
        struct Disabled {
            friend bool operator==(const Disabled&, const Disabled&) = default;
        };
        // The server refused the stream (401); the client has stopped.
        struct Unauthorized {
            friend bool operator==(const Unauthorized&, const Unauthorized&) = default;
        };

        using Case = std::variant<Connected, Event, Disconnected, Disabled, Unauthorized>;
        Case value;

        friend bool operator==(const Notification&, const Notification&) = default;
    };

    // Called synchronously on the main thread; it may call stop() and start(), and must not throw.
    using Handler = std::function<void(const Notification&)>;
    // The random factor of each back-off delay; callable from any thread.
    using Jitter = std::function<double()>;

    // What one connection showed before it ended normally.
    struct ConsumeOutcome {
        bool receivedReady = false;
        // The stream's "retry" value as of its last dispatched event, in seconds.
        std::optional<double> retryInterval;
        friend bool operator==(const ConsumeOutcome&, const ConsumeOutcome&) = default;
    };

    static constexpr std::chrono::seconds kStallLimit { 90 };
    static constexpr std::chrono::seconds kDisabledPause { 3600 };
    static constexpr double kMaximumBackoffSeconds = 60;

    // A factor drawn uniformly from 0.5 to 1.
    static double defaultJitter();
    // The wait after `failures` consecutive failures: 2^failures seconds up to 60 s, times the
    // jitter clamped into 0.5 to 1 (one that is not a number counts as 1), and at least the hint.
    static std::chrono::nanoseconds backoffDelay(int failures, double jitter, std::optional<double> hintSeconds);

    EventStreamClient(
        EventStreamSource& source, Clock& clock, Jitter jitter = &defaultJitter, QObject* parent = nullptr);
    ~EventStreamClient() override;

    // Starts the run with this handler; while a run exists nothing changes, the handler included.
    void start(Handler handler);
    // Ends the run at once, without a notification; the last event id and the pause after a 404
    // stay.
    void stop();
    // Cancels the run from any thread, touching nothing else: for an owner's destructor.
    void cancelForOwnerTeardown();

    bool isRunning() const { return m_task.has_value(); }
    // A "ready" arrived on the current connection and it has not ended.
    bool isConnected() const { return m_isConnected; }
    // Sent as "Last-Event-ID" on every opening; kept across connections, stops and starts.
    const std::optional<QString>& lastEventID() const { return m_lastEventID; }
    // The boot-clock reading before which no connection is attempted, after a 404.
    std::optional<std::chrono::nanoseconds> disabledUntil() const { return m_disabledUntil; }

private:
    // What the reader and the watchdog of one connection share.
    struct ConnectionState {
        std::chrono::nanoseconds lastLineAt {};
        SSEParser parser;
        ConsumeOutcome outcome;
        bool stalled = false;
    };

    // What follows an attempt: the end of the run, the next attempt at once (after a 404, which
    // sets the pause), or the back-off with the failure count and hint it uses.
    struct Step {
        enum class Next { end, again, backoff };
        Next next = Next::end;
        int count = 0;
        std::optional<double> hint;

        static Step end() { return Step {}; }
        static Step again() { return Step { Next::again, 0, std::nullopt }; }
        static Step backoff(int count, std::optional<double> hint = std::nullopt)
        {
            return Step { Next::backoff, count, hint };
        }
    };

    static QCoro::Task<void> run(QPointer<EventStreamClient> client, CancelToken token);
    static QCoro::Task<Step> attempt(
        QPointer<EventStreamClient> client, int failures, bool& reconnect, CancelToken token);
    // Reads one connection into `state` (fresh for it), which the caller may look at however the
    // reading ended.
    static QCoro::Task<ConsumeOutcome> consume(QPointer<EventStreamClient> client,
        std::shared_ptr<EventStreamLines> lines, bool isReconnect, std::shared_ptr<ConnectionState> state,
        CancelToken token);
    static QCoro::Task<void> watch(
        std::shared_ptr<ConnectionState> state, Clock* clock, CancelToken reading, CancelToken token);
    void receive(ConnectionState& state, const QString& line, bool isReconnect);
    // Ends the run after a 401: the client is idle before the handler hears of it.
    void stopUnauthorized();
    void notify(Notification::Case notification);
    void clearRunTask();

    EventStreamSource& m_source;
    Clock& m_clock;
    const Jitter m_jitter;
    bool m_isConnected = false;
    std::optional<std::chrono::nanoseconds> m_disabledUntil;
    std::optional<QString> m_lastEventID;
    Handler m_handler;
    std::optional<TaskHandle> m_task;
    // The same handle under a lock, for cancelForOwnerTeardown().
    std::mutex m_runTaskMutex;
    std::optional<TaskHandle> m_runTask;
};

} // namespace tallyfern
