#include "EventStreamClient.h"
#include "EventStreamError.h"
#include "FakeClock.h"
#include "FakeService.h"
#include "FakeUuidSource.h"
#include "HTTPTimeTrackerAPI.h"
#include "ProcessEvents.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <variant>

using namespace tallyfern;
using namespace std::chrono_literals;
using Notification = EventStreamClient::Notification;

namespace {

Notification connected(bool reconnect)
{
    return Notification { Notification::Connected { reconnect } };
}
const Notification kDisconnected { Notification::Disconnected {} };
const Notification kDisabled { Notification::Disabled {} };
const Notification kUnauthorized { Notification::Unauthorized {} };

Notification timerEvent(const char* timerID)
{
    return Notification { Notification::Event {
        TrackerStreamEvent { TrackerStreamEvent::Timer { QStringLiteral("u1"), QString::fromLatin1(timerID), {} } } } };
}

std::chrono::nanoseconds seconds(double value)
{
    return std::chrono::nanoseconds(std::llround(value * 1e9));
}

// Each opening takes the next scripted outcome, or waits for one (or for its cancellation).
class ScriptedSource final : public EventStreamSource {
public:
    using Outcome = std::variant<EventStreamConnection, std::exception_ptr>;

    // A 200 event stream whose lines the test feeds.
    std::shared_ptr<EventStreamLines> stream()
    {
        auto lines = EventStreamLines::create();
        m_streams.push_back(lines);
        script(EventStreamConnection { 200, std::nullopt, lines });
        return lines;
    }
    void answer(qint64 status, std::optional<double> retryAfter = std::nullopt)
    {
        auto lines = EventStreamLines::create();
        lines->finish();
        script(EventStreamConnection { status, retryAfter, lines });
    }
    template <class Error> void fail(Error error) { script(std::make_exception_ptr(error)); }

    QCoro::Task<EventStreamConnection> openEventStream(std::optional<QString> lastEventID, CancelToken token) override
    {
        m_openings.push_back(lastEventID);
        while (m_outcomes.empty()) {
            CancellableWait scripted(token);
            m_waiter = scripted.completer();
            co_await scripted;
        }
        const Outcome outcome = m_outcomes.front();
        m_outcomes.pop_front();
        if (const auto* failure = std::get_if<std::exception_ptr>(&outcome))
            std::rethrow_exception(*failure);
        co_return std::get<EventStreamConnection>(outcome);
    }

    const std::vector<std::optional<QString>>& openings() const { return m_openings; }
    qsizetype openingCount() const { return qsizetype(m_openings.size()); }
    bool isWaiting() const { return m_waiter.isPending(); }
    // Drops what no opening took; true once no stream it handed out is held any more.
    bool releaseAll()
    {
        m_outcomes.clear();
        return std::ranges::all_of(m_streams, [](const auto& stream) { return stream.expired(); });
    }

private:
    void script(Outcome outcome)
    {
        m_outcomes.push_back(std::move(outcome));
        m_waiter.complete();
    }

    std::deque<Outcome> m_outcomes;
    std::vector<std::weak_ptr<EventStreamLines>> m_streams;
    std::vector<std::optional<QString>> m_openings;
    CancellableWait::Completer m_waiter;
};

void feed(EventStreamLines& lines, const QStringList& text)
{
    for (const QString& line : text)
        lines.deliver(line);
}

// Cancelled waits resume on a later turn, and what they cancel in turn one turn after that: lets
// the event loop handle two rounds of posted events, so that no coroutine outlives the test.
bool handlePostedEvents()
{
    for (int round = 0; round < 2; ++round) {
        bool handled = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { handled = true; }, Qt::QueuedConnection);
        if (!processEventsUntil([&] { return handled; }))
            return false;
    }
    return true;
}

const QStringList kReady = { QStringLiteral("event: ready"), QStringLiteral("data: {}"), QString() };

QStringList timerLines(const char* timerID)
{
    return { QStringLiteral("event: timer"),
        QStringLiteral(R"(data: {"userId":"u1","timerId":"%1"})").arg(QLatin1String(timerID)), QString() };
}

class EventStreamClientTest : public ::testing::Test {
protected:
    ~EventStreamClientTest() override
    {
        client.stop();
        // The run's last wait ends on a later turn; let it, so that nothing outlives the test.
        EXPECT_TRUE(processEventsUntil(
            [&] { return clock.pendingSleepCount() == 0 && !source.isWaiting() && source.releaseAll(); }));
        EXPECT_TRUE(handlePostedEvents());
    }

    void start()
    {
        client.start([this](const Notification& notification) { received.push_back(notification); });
    }

    // Until the run waits: on the clock (a back-off or pause) or for the source.
    bool waitForSleep(int count = 1)
    {
        return processEventsUntil([&] { return clock.pendingSleepCount() == count; });
    }
    bool waitForOpenings(qsizetype count)
    {
        return processEventsUntil([&] { return source.openingCount() >= count; });
    }
    bool waitForNotifications(std::size_t count)
    {
        return processEventsUntil([&] { return received.size() >= count; });
    }
    // Until the client has let go of the connection: its reading has ended and, unless the run
    // ended too, the back-off wait has begun.
    static bool waitForRelease(const std::shared_ptr<EventStreamLines>& lines)
    {
        return processEventsUntil([&] { return lines.use_count() == 1; });
    }
    // The delay of the most recent sleep the run asked for.
    std::chrono::nanoseconds lastDelay() const
    {
        return clock.requestedDelays().empty() ? -1ns : clock.requestedDelays().back();
    }

    FakeClock clock;
    ScriptedSource source;
    double jitter = 1.0;
    EventStreamClient client { source, clock, [this] { return jitter; } };
    std::vector<Notification> received;
};

} // namespace

namespace tallyfern {
void PrintTo(const EventStreamClient::Notification& notification, std::ostream* out)
{
    static const char* const names[] = { "connected", "event", "disconnected", "disabled", "unauthorized" };
    *out << names[notification.value.index()];
    if (const auto* connected = std::get_if<Notification::Connected>(&notification.value))
        *out << "(reconnect: " << connected->reconnect << ")";
}
} // namespace tallyfern

TEST(EventStreamClientBackoff, DoublesUpToSixtySecondsScaledByTheClampedJitterAndFlooredByTheHint)
{
    struct Case {
        int failures;
        double jitter;
        std::optional<double> hint;
        double expected;
    };
    const std::vector<Case> cases = {
        { 0, 1.0, {}, 1 },
        { 1, 1.0, {}, 2 },
        { 5, 1.0, {}, 32 },
        { 6, 1.0, {}, 60 },
        { 1000, 1.0, {}, 60 },
        { -3, 1.0, {}, 1 },
        { 3, 0.5, {}, 4 },
        { 3, 0.1, {}, 4 },
        { 3, 3.0, {}, 8 },
        { 3, NAN, {}, 8 },
        { 3, 0.75, 0.2, 6 },
        { 0, 0.5, 120.0, 120 },
        { 0, 1.0, -4.0, 1 },
        { 0, 1.0, INFINITY, 1 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.failures << " failures, jitter " << test.jitter);
        EXPECT_EQ(EventStreamClient::backoffDelay(test.failures, test.jitter, test.hint), seconds(test.expected));
    }
}

TEST_F(EventStreamClientTest, ConsecutiveFailedOpeningsWaitLongerEachTime)
{
    for (int i = 0; i < 9; ++i)
        source.fail(APIError::offline());
    source.fail(EventStreamError::notAnEventStream());
    start();
    std::vector<std::chrono::nanoseconds> waits;
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(waitForSleep());
        waits.push_back(lastDelay());
        clock.advanceToNextSleep();
    }
    const std::vector<std::chrono::nanoseconds> expected = { 1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s };
    EXPECT_EQ(waits, expected);
    EXPECT_TRUE(received.empty());
}

TEST_F(EventStreamClientTest, ANormalEndAfterReadyReconnectsSoonAndReportsTheReconnection)
{
    jitter = 0.5;
    source.fail(APIError::offline());
    source.fail(APIError::offline());
    auto first = source.stream();
    start();
    ASSERT_TRUE(waitForSleep());
    clock.advanceToNextSleep();
    clock.advanceToNextSleep();
    ASSERT_TRUE(waitForOpenings(3));
    feed(*first, kReady);
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_EQ(received.back(), connected(false));
    EXPECT_TRUE(client.isConnected());

    first->finish();
    ASSERT_TRUE(waitForRelease(first));
    EXPECT_EQ(received.back(), kDisconnected);
    EXPECT_FALSE(client.isConnected());
    // The count starts again: 1 s times the jitter.
    EXPECT_EQ(clock.pendingSleepCount(), 1);
    EXPECT_EQ(lastDelay(), 500ms);

    auto second = source.stream();
    clock.advanceToNextSleep();
    feed(*second, kReady);
    ASSERT_TRUE(waitForNotifications(3));
    EXPECT_EQ(received.back(), connected(true));
}

TEST_F(EventStreamClientTest, EventsArePassedOnOnlyWhileConnected)
{
    auto lines = source.stream();
    start();
    ASSERT_TRUE(waitForOpenings(1));
    feed(*lines, timerLines("before"));
    feed(*lines, { QStringLiteral("event: message"), QStringLiteral("data: x"), QString() });
    feed(*lines, kReady);
    feed(*lines, timerLines("after"));
    feed(*lines, kReady);
    ASSERT_TRUE(waitForNotifications(3));
    const std::vector<Notification> expected = { connected(false), timerEvent("after"), connected(false) };
    EXPECT_EQ(received, expected);
}

TEST_F(EventStreamClientTest, RetryAfterIsAFloorOfTheWait)
{
    struct Case {
        const char* name;
        int failuresBefore;
        qint64 status;
        std::optional<double> retryAfter;
        std::chrono::nanoseconds expected;
    };
    const std::vector<Case> cases = {
        { "503 with a long hint and no failures", 0, 503, 120.0, 120s },
        { "429 with a short hint after three failures", 3, 429, 0.2, 8s },
        { "503 without a hint", 0, 503, std::nullopt, 1s },
        { "another status ignores the hint", 0, 500, 120.0, 1s },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (int i = 0; i < test.failuresBefore; ++i)
            source.fail(APIError::offline());
        source.answer(test.status, test.retryAfter);
        clock.clearRequestedDelays();
        start();
        for (int i = 0; i < test.failuresBefore; ++i) {
            ASSERT_TRUE(waitForSleep());
            clock.advanceToNextSleep();
        }
        ASSERT_TRUE(waitForSleep());
        EXPECT_EQ(lastDelay(), test.expected);
        client.stop();
        ASSERT_TRUE(waitForSleep(0));
    }
}

TEST_F(EventStreamClientTest, TheRetryFieldCountsAfterANormalEndButNotAfterAStall)
{
    for (const bool stall : { false, true }) {
        SCOPED_TRACE(stall ? "stall" : "normal end");
        auto lines = source.stream();
        start();
        ASSERT_TRUE(waitForOpenings(stall ? 2 : 1));
        feed(*lines, { QStringLiteral("retry: 5000"), QStringLiteral("data: x"), QString() });
        ASSERT_TRUE(processEventsUntil([&] { return lines->bufferedLineCount() == 0; }));
        if (stall) {
            // The watchdog is asleep until 90 s after the last line.
            ASSERT_TRUE(waitForSleep());
            clock.advance(EventStreamClient::kStallLimit);
        } else {
            lines->finish();
        }
        ASSERT_TRUE(waitForRelease(lines));
        EXPECT_EQ(clock.pendingSleepCount(), 1);
        EXPECT_EQ(lastDelay(), stall ? 1s : 5s);
        client.stop();
        ASSERT_TRUE(waitForSleep(0));
    }
}

TEST_F(EventStreamClientTest, AStalledConnectionIsGivenUpAndTheCountKeepsGrowing)
{
    source.fail(APIError::offline());
    auto lines = source.stream();
    start();
    ASSERT_TRUE(waitForSleep());
    clock.advanceToNextSleep();
    feed(*lines, kReady);
    ASSERT_TRUE(waitForNotifications(1));
    // Comment lines every 30 s keep the connection; the watchdog wakes only when 90 s could be up.
    ASSERT_TRUE(waitForSleep());
    for (int i = 0; i < 4; ++i) {
        clock.advance(30s);
        lines->deliver(QStringLiteral(": keep-alive"));
        ASSERT_TRUE(processEventsUntil([&] { return lines->bufferedLineCount() == 0; }));
    }
    // 89 s after the last line the watchdog is still asleep, for the last second.
    clock.advance(89s);
    EXPECT_EQ(clock.pendingSleepCount(), 1);
    EXPECT_EQ(lastDelay(), 60s);

    clock.advance(1s);
    ASSERT_TRUE(waitForRelease(lines));
    const std::vector<Notification> expected = { connected(false), kDisconnected };
    EXPECT_EQ(received, expected);
    // Not reset by the "ready" of the stalled connection: the second failure in a row.
    EXPECT_EQ(clock.pendingSleepCount(), 1);
    EXPECT_EQ(lastDelay(), 2s);
}

// However a connection that reached "ready" ended, the next "ready" of the run is a reconnection:
// its owner missed what happened while the stream was down and catches up at once.
TEST_F(EventStreamClientTest, AConnectionThatWasReadyMakesTheNextOneAReconnectionHoweverItEnded)
{
    for (const bool stall : { true, false }) {
        SCOPED_TRACE(stall ? "stall" : "broken body");
        received.clear();
        auto first = source.stream();
        auto second = source.stream();
        const qsizetype before = source.openingCount();
        start();
        ASSERT_TRUE(waitForOpenings(before + 1));
        feed(*first, kReady);
        ASSERT_TRUE(waitForNotifications(1));
        if (stall) {
            ASSERT_TRUE(waitForSleep());
            clock.advance(EventStreamClient::kStallLimit);
        } else {
            first->fail(std::make_exception_ptr(APIError::offline()));
        }
        ASSERT_TRUE(waitForRelease(first));
        ASSERT_TRUE(waitForSleep());
        clock.advanceToNextSleep();
        ASSERT_TRUE(waitForOpenings(before + 2));
        feed(*second, kReady);
        ASSERT_TRUE(waitForNotifications(3));
        const std::vector<Notification> expected = { connected(false), kDisconnected, connected(true) };
        EXPECT_EQ(received, expected);
        client.stop();
        ASSERT_TRUE(waitForSleep(0));
    }
}

TEST_F(EventStreamClientTest, A404PausesAnHourOnTheBootClockAcrossStopsAndWallClockJumps)
{
    source.answer(404);
    start();
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_EQ(received.back(), kDisabled);
    ASSERT_TRUE(waitForSleep());
    EXPECT_EQ(lastDelay(), 3600s);
    EXPECT_EQ(client.disabledUntil(), clock.bootTime() + 3600s);

    // The computer's clock is set an hour ahead, then back: the pause is still an hour of boot time.
    clock.setNow(clock.now().addNanoseconds(std::chrono::nanoseconds(1h).count()));
    clock.advance(30min);
    clock.setNow(clock.now().addNanoseconds(-std::chrono::nanoseconds(2h).count()));
    client.stop();
    ASSERT_TRUE(waitForSleep(0));
    start();
    ASSERT_TRUE(waitForSleep());
    EXPECT_EQ(lastDelay(), 30min);
    EXPECT_EQ(source.openingCount(), 1);

    auto lines = source.stream();
    clock.advance(30min - 1ns);
    EXPECT_EQ(source.openingCount(), 1);
    clock.advance(1ns);
    ASSERT_TRUE(waitForOpenings(2));
    EXPECT_EQ(client.disabledUntil(), std::nullopt);
}

TEST_F(EventStreamClientTest, A401StopsTheClientUntilItIsStartedAgain)
{
    auto lines = source.stream();
    source.answer(401);
    start();
    ASSERT_TRUE(waitForOpenings(1));
    feed(*lines, kReady);
    lines->finish();
    ASSERT_TRUE(waitForRelease(lines));
    clock.advanceToNextSleep();
    ASSERT_TRUE(waitForNotifications(3));
    const std::vector<Notification> expected = { connected(false), kDisconnected, kUnauthorized };
    EXPECT_EQ(received, expected);
    EXPECT_FALSE(client.isRunning());
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(clock.pendingSleepCount(), 0);

    // The handler it had is gone; a new start runs again with a new one.
    std::vector<Notification> later;
    auto again = source.stream();
    client.start([&](const Notification& notification) { later.push_back(notification); });
    ASSERT_TRUE(waitForOpenings(3));
    feed(*again, kReady);
    ASSERT_TRUE(processEventsUntil([&] { return !later.empty(); }));
    EXPECT_EQ(later.front(), connected(false));
    EXPECT_EQ(received.size(), 3u);
}

TEST_F(EventStreamClientTest, StopEndsTheRunAtOnceQuietlyAndASecondStartChangesNothing)
{
    auto lines = source.stream();
    start();
    bool replacedHandlerCalled = false;
    client.start([&](const Notification&) { replacedHandlerCalled = true; });
    ASSERT_TRUE(waitForOpenings(1));
    feed(*lines, kReady);
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_FALSE(replacedHandlerCalled);
    EXPECT_EQ(source.openingCount(), 1);

    // While reading: the body's reading ends with it.
    bool producerGone = false;
    auto producer = std::make_unique<QObject>();
    QObject::connect(producer.get(), &QObject::destroyed, [&] { producerGone = true; });
    lines->setProducer(std::move(producer));
    client.stop();
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.isRunning());
    lines.reset();
    ASSERT_TRUE(processEventsUntil([&] { return producerGone; }));

    // During a back-off wait.
    source.fail(APIError::offline());
    start();
    ASSERT_TRUE(waitForSleep());
    client.stop();
    ASSERT_TRUE(waitForSleep(0));
    clock.advance(1h);
    EXPECT_EQ(source.openingCount(), 2);
    EXPECT_EQ(received.size(), 1u);
}

// The handler runs inside the client's reading; stopping from there ends the run cleanly.
TEST_F(EventStreamClientTest, AHandlerMayStopTheClient)
{
    auto lines = source.stream();
    client.start([&](const Notification& notification) {
        received.push_back(notification);
        client.stop();
    });
    ASSERT_TRUE(waitForOpenings(1));
    feed(*lines, kReady);
    feed(*lines, timerLines("t1"));
    ASSERT_TRUE(waitForRelease(lines));
    EXPECT_EQ(received, std::vector<Notification> { connected(false) });
    EXPECT_FALSE(client.isRunning());
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(clock.pendingSleepCount(), 0);
}

TEST_F(EventStreamClientTest, TheLastEventIDFollowsTheLastDispatchedEvent)
{
    auto first = source.stream();
    start();
    ASSERT_TRUE(waitForOpenings(1));
    feed(*first, { QStringLiteral("id: 41"), QStringLiteral("event: ready"), QStringLiteral("data: {}"), QString() });
    ASSERT_TRUE(waitForNotifications(1));
    first->finish();
    ASSERT_TRUE(waitForRelease(first));

    auto second = source.stream();
    clock.advanceToNextSleep();
    ASSERT_TRUE(waitForOpenings(2));
    // An event without "id" on the new connection clears it.
    feed(*second, kReady);
    ASSERT_TRUE(waitForNotifications(3));
    second->finish();
    ASSERT_TRUE(waitForRelease(second));
    source.fail(APIError::offline());
    clock.advanceToNextSleep();
    ASSERT_TRUE(waitForOpenings(3));
    const std::vector<std::optional<QString>> expected = { std::nullopt, QStringLiteral("41"), std::nullopt };
    EXPECT_EQ(source.openings(), expected);
}

TEST_F(EventStreamClientTest, DestroyingTheClientEndsItsWorkQuietly)
{
    auto lines = source.stream();
    auto owned = std::make_unique<EventStreamClient>(source, clock, [] { return 1.0; });
    std::vector<Notification> notifications;
    owned->start([&](const Notification& notification) { notifications.push_back(notification); });
    ASSERT_TRUE(waitForOpenings(1));
    feed(*lines, kReady);
    ASSERT_TRUE(processEventsUntil([&] { return !notifications.empty(); }));
    ASSERT_TRUE(waitForSleep());
    owned.reset();
    ASSERT_TRUE(waitForSleep(0));
    ASSERT_TRUE(waitForRelease(lines));
    clock.advance(1h);
    EXPECT_EQ(notifications.size(), 1u);
    EXPECT_EQ(source.openingCount(), 1);
}

// The client over the real HTTP client and the fake service's event stream.
TEST(EventStreamClientOverHTTP, ReadsEventsAndReconnectsWithTheLastEventID)
{
    FakeClock clock;
    FakeUuidSource uuids;
    FakeService service;
    FakeService::EventStream first = service.stream();
    FakeService::EventStream second = service.stream();
    service.on("GET", "/api/v1/events")
        .reply(FakeService::Answer::streaming(first))
        .reply(FakeService::Answer::streaming(second));
    HTTPTimeTrackerAPI api(service.baseUrl(), QStringLiteral("token"), nullptr, false, { clock, uuids });
    EventStreamClient client(api, clock, [] { return 1.0; });
    std::vector<Notification> received;
    client.start([&](const Notification& notification) { received.push_back(notification); });

    first.push("id: 9\r\nevent: ready\r\ndata: {\"version\":2}\r\n\r");
    first.push("\n: ping\n\nevent: timer\ndata: {\"userId\":\"u1\",\"timerId\":\"t1\"}\n\n");
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0], connected(false));
    EXPECT_EQ(received[1], timerEvent("t1"));
    first.close();
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 3 && clock.pendingSleepCount() == 1; }));
    EXPECT_EQ(received[2], kDisconnected);

    second.push("event: ready\ndata: {}\n\n");
    clock.advanceToNextSleep();
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 4; }));
    EXPECT_EQ(received[3], connected(true));
    EXPECT_EQ(service.lastRequest().header("Last-Event-ID"), "9");
    EXPECT_EQ(service.lastRequest().header("Authorization"), "Bearer token");

    client.stop();
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingSleepCount() == 0; }));
    // The reading ends on a later turn: let the event loop handle what the stop posted.
    bool handled = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { handled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(processEventsUntil([&] { return handled; }));
}
