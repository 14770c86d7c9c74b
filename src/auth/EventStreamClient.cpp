#include "EventStreamClient.h"

#include "EventStreamError.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace tallyfern {

namespace {

// Past this many failures the delay no longer grows; the count stops there too.
constexpr int kMaximumCountedFailures = 1000;

} // namespace

double EventStreamClient::defaultJitter()
{
    return 0.5 + QRandomGenerator::global()->bounded(0.5);
}

std::chrono::nanoseconds EventStreamClient::backoffDelay(int failures, double jitter, std::optional<double> hintSeconds)
{
    const double base = std::min(std::ldexp(1.0, std::clamp(failures, 0, 16)), kMaximumBackoffSeconds);
    // A factor that is no number would make the delay none and the reconnects a tight loop.
    const double factor = std::isnan(jitter) ? 1.0 : std::clamp(jitter, 0.5, 1.0);
    const double hint = hintSeconds && std::isfinite(*hintSeconds) ? *hintSeconds : 0.0;
    return Clock::delayFromSeconds(std::max(base * factor, hint));
}

EventStreamClient::EventStreamClient(EventStreamSource& source, Clock& clock, Jitter jitter, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_clock(clock)
    , m_jitter(std::move(jitter))
{ }

EventStreamClient::~EventStreamClient()
{
    cancelForOwnerTeardown();
}

void EventStreamClient::start(Handler handler)
{
    if (m_task)
        return;
    m_handler = std::move(handler);
    const QPointer<EventStreamClient> self(this);
    const TaskHandle task = spawn([self](CancelToken token) { return run(self, std::move(token)); });
    m_task = task;
    std::lock_guard lock(m_runTaskMutex);
    m_runTask = task;
}

void EventStreamClient::stop()
{
    if (m_task)
        m_task->cancel();
    clearRunTask();
    m_handler = nullptr;
    m_isConnected = false;
}

void EventStreamClient::cancelForOwnerTeardown()
{
    std::optional<TaskHandle> task;
    {
        std::lock_guard lock(m_runTaskMutex);
        task = std::exchange(m_runTask, std::nullopt);
    }
    if (task)
        task->cancel();
}

void EventStreamClient::clearRunTask()
{
    m_task.reset();
    std::lock_guard lock(m_runTaskMutex);
    m_runTask.reset();
}

void EventStreamClient::notify(Notification::Case notification)
{
    // A copy: the handler may stop the client, which drops the stored one while it runs.
    if (const Handler handler = m_handler)
        handler(Notification { std::move(notification) });
}

void EventStreamClient::stopUnauthorized()
{
    m_isConnected = false;
    const Handler handler = std::exchange(m_handler, nullptr);
    clearRunTask();
    if (handler)
        handler(Notification { Notification::Unauthorized {} });
}

// Every resume checks that the client still exists and the run was not cancelled before it
// touches the client; the clock outlives both.
QCoro::Task<void> EventStreamClient::run(QPointer<EventStreamClient> client, CancelToken token)
{
    int failures = 0;
    bool reconnect = false;
    for (;;) {
        if (!client || token.isCancelled())
            co_return;
        Clock& clock = client->m_clock;
        while (client->m_disabledUntil && *client->m_disabledUntil > clock.bootTime()) {
            co_await clock.sleep(*client->m_disabledUntil - clock.bootTime(), token);
            if (!client || token.isCancelled())
                co_return;
        }

        const Step step = co_await attempt(client, failures, reconnect, token);
        if (step.next == Step::Next::end || !client || token.isCancelled())
            co_return;
        if (step.next == Step::Next::again)
            continue;
        if (client->m_isConnected) {
            client->m_isConnected = false;
            client->notify(Notification::Disconnected {});
            if (!client || token.isCancelled())
                co_return;
        }
        const double jitter = client->m_jitter();
        co_await clock.sleep(backoffDelay(step.count, jitter, step.hint), token);
        failures = std::min(step.count, kMaximumCountedFailures) + 1;
    }
}

// One opening and, for a 200, the reading of its lines; the connection is dropped before it returns.
QCoro::Task<EventStreamClient::Step> EventStreamClient::attempt(
    QPointer<EventStreamClient> client, int failures, bool& reconnect, CancelToken token)
{
    std::optional<EventStreamConnection> connection;
    try {
        connection = co_await client->m_source.openEventStream(client->m_lastEventID, token);
    } catch (const Cancelled&) {
        co_return Step::end();
    } catch (...) {
        // Any other failure of the opening is retried after the back-off.
        co_return Step::backoff(failures);
    }
    if (!client || token.isCancelled())
        co_return Step::end();

    switch (connection->statusCode) {
    case 200: {
        client->m_disabledUntil.reset();
        const auto state = std::make_shared<ConnectionState>();
        std::optional<ConsumeOutcome> outcome;
        try {
            outcome = co_await consume(client, std::exchange(connection->lines, nullptr), reconnect, state, token);
        } catch (const Cancelled&) {
            co_return Step::end();
        } catch (...) {
            // A stall or a failure of the body: the count grows and "retry" is ignored.
        }
        // Once a connection of this run was ready, the next one is a reconnection however this one
        // ended, a stall or a broken body included: its owner missed what happened meanwhile.
        if (state->outcome.receivedReady)
            reconnect = true;
        if (!outcome)
            co_return Step::backoff(failures);
        co_return Step::backoff(outcome->receivedReady ? 0 : failures, outcome->retryInterval);
    }
    case 401:
        connection.reset();
        client->stopUnauthorized();
        co_return Step::end();
    case 404:
        connection.reset();
        client->m_isConnected = false;
        client->m_disabledUntil = client->m_clock.bootTime() + kDisabledPause;
        client->notify(Notification::Disabled {});
        co_return Step::again();
    case 429:
    case 503:
        co_return Step::backoff(failures, connection->retryAfter);
    default:
        co_return Step::backoff(failures);
    }
}

QCoro::Task<EventStreamClient::ConsumeOutcome> EventStreamClient::consume(QPointer<EventStreamClient> client,
    std::shared_ptr<EventStreamLines> lines, bool isReconnect, std::shared_ptr<ConnectionState> state,
    CancelToken token)
{
    Clock& clock = client->m_clock;
    state->lastLineAt = clock.bootTime();
    // Ended by the watchdog, or by the run's cancellation.
    const CancelToken reading = CancelToken::create();
    const CancelToken::Registration stopReading = token.onCancel([reading] { reading.cancel(); });
    const TaskHandle watchdog = spawn([state, watchClock = &clock, reading](CancelToken watchToken) {
        return watch(state, watchClock, reading, std::move(watchToken));
    });

    std::exception_ptr failure;
    try {
        for (;;) {
            const std::optional<QString> line = co_await lines->next(reading);
            if (!line || !client)
                break;
            client->receive(*state, *line, isReconnect);
            if (!client)
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    watchdog.cancel();
    if (!client || token.isCancelled())
        throw Cancelled();
    if (state->stalled)
        throw EventStreamError::stalled();
    if (failure)
        std::rethrow_exception(failure);
    co_return state->outcome;
}

// Wakes only when 90 s since the last line could have passed, not on a fixed beat. It starts on a
// later turn, possibly after its connection has ended, and then touches nothing.
QCoro::Task<void> EventStreamClient::watch(
    std::shared_ptr<ConnectionState> state, Clock* clock, CancelToken reading, CancelToken token)
{
    for (;;) {
        if (token.isCancelled() || reading.isCancelled())
            co_return;
        const std::chrono::nanoseconds elapsed = clock->bootTime() - state->lastLineAt;
        if (elapsed >= kStallLimit) {
            state->stalled = true;
            reading.cancel();
            co_return;
        }
        co_await clock->sleep(kStallLimit - elapsed, token);
    }
}

void EventStreamClient::receive(ConnectionState& state, const QString& line, bool isReconnect)
{
    // Every line is a sign of life, blank and comment lines included.
    state.lastLineAt = m_clock.bootTime();
    const std::optional<ServerSentEvent> event = state.parser.feed(line);
    if (!event)
        return;
    m_lastEventID = state.parser.lastEventID();
    state.outcome.retryInterval = state.parser.retryInterval();
    const std::optional<TrackerStreamEvent> tracked = TrackerStreamEvent::from(*event);
    if (!tracked)
        return;
    if (std::holds_alternative<TrackerStreamEvent::Ready>(tracked->value)) {
        state.outcome.receivedReady = true;
        m_isConnected = true;
        notify(Notification::Connected { isReconnect });
    } else if (m_isConnected) {
        // Events before the connection's first "ready" are dropped.
        notify(Notification::Event { *tracked });
    }
}

} // namespace tallyfern
