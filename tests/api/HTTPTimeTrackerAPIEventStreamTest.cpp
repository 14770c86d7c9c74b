#include "EventStreamError.h"
#include "FakeClock.h"
#include "FakeService.h"
#include "FakeUuidSource.h"
#include "HTTPTimeTrackerAPI.h"
#include "RunTask.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace tallyfern;
using namespace std::chrono_literals;
using Answer = FakeService::Answer;

namespace {

const QString kOwner = QStringLiteral("user-42");

// How a body's lines ended: every line taken, then a normal end or the failure.
struct Drained {
    QStringList lines;
    std::exception_ptr failure;
};

QCoro::Task<Drained> drain(std::shared_ptr<EventStreamLines> lines)
{
    Drained drained;
    try {
        while (const auto line = co_await lines->next())
            drained.lines.append(*line);
    } catch (...) {
        drained.failure = std::current_exception();
    }
    co_return drained;
}

template <class Error> std::optional<Error> failureOf(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error;
    } catch (...) { }
    return std::nullopt;
}

// A server on a bare socket, for what the fake service's parser hides: the order of the request's
// headers as written, and whether the client has closed the connection.
class BareServer {
public:
    explicit BareServer(QByteArray answer)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this, answer] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::disconnected, [this] { m_disconnected = true; });
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, answer] {
                m_head += socket->readAll();
                if (m_head.contains("\r\n\r\n") && !std::exchange(m_answered, true))
                    socket->write(answer);
            });
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    const QByteArray& head() const { return m_head; }
    bool disconnected() const { return m_disconnected; }

private:
    QTcpServer m_server;
    QByteArray m_head;
    bool m_answered = false;
    bool m_disconnected = false;
};

class HTTPTimeTrackerAPIEventStreamTest : public ::testing::Test {
protected:
    std::unique_ptr<HTTPTimeTrackerAPI> makeClient(std::optional<QString> token = QStringLiteral("secret-token"),
        HTTPClientTimeouts timeouts = {}, const QUrl& base = {})
    {
        auto client = std::make_unique<HTTPTimeTrackerAPI>(base.isEmpty() ? service.baseUrl() : base, token, nullptr,
            false, HTTPClientDependencies { clock, uuids, timeouts });
        client->setAccessToken(token, history, kOwner);
        return client;
    }

    EventStreamConnection open(HTTPTimeTrackerAPI& client, std::optional<QString> lastEventID = std::nullopt)
    {
        return runTask(client.openEventStream(std::move(lastEventID)));
    }

    std::vector<DiagnosticEvent> networkEvents() const
    {
        std::vector<DiagnosticEvent> events;
        for (const DiagnosticEvent& event : history->events()) {
            if (event.owner)
                events.push_back(event);
        }
        return events;
    }

    FakeClock clock { Instant::fromUnix(1'700'000'000) };
    FakeUuidSource uuids;
    FakeService service;
    std::shared_ptr<DiagnosticHistory> history
        = std::make_shared<DiagnosticHistory>(std::nullopt, DiagnosticHistory::applicationMaxEvents,
            DiagnosticHistory::applicationMaxBytes, DiagnosticHistory::applicationRetention, clock);
};

} // namespace

TEST_F(HTTPTimeTrackerAPIEventStreamTest, SendsItsHeadersInOrder)
{
    BareServer server("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
    auto client = makeClient(QStringLiteral("secret-token"), {}, server.url());
    const EventStreamConnection connection = open(*client, QStringLiteral("41"));
    EXPECT_EQ(connection.statusCode, 200);

    const QByteArray head = server.head();
    EXPECT_TRUE(head.startsWith("GET /api/v1/events HTTP/1.1\r\n")) << head.toStdString();
    const QList<QByteArray> ours = { "Accept: text/event-stream\r\n", "Cache-Control: no-cache\r\n",
        "Authorization: Bearer secret-token\r\n", "Last-Event-ID: 41\r\n" };
    qsizetype previous = -1;
    for (const QByteArray& line : ours) {
        const qsizetype at = head.indexOf(line);
        EXPECT_GT(at, previous) << line.toStdString() << " in\n" << head.toStdString();
        previous = at;
    }
    EXPECT_FALSE(head.contains("Content-Type")) << head.toStdString();
    EXPECT_FALSE(head.contains("Idempotency-Key")) << head.toStdString();
}

TEST_F(HTTPTimeTrackerAPIEventStreamTest, LeavesOutAnEmptyTokenAndAnEmptyOrUnsafeLastEventID)
{
    struct Case {
        const char* name;
        std::optional<QString> token;
        std::optional<QString> lastEventID;
        QByteArray authorization;
        QByteArray lastEventIDHeader;
    };
    const std::vector<Case> cases = {
        { "both", QStringLiteral("t"), QStringLiteral("7"), "Bearer t", "7" },
        { "no token", std::nullopt, std::nullopt, {}, {} },
        { "empty token and id", QString(), QString(), {}, {} },
        { "line feed", QStringLiteral("t"), QStringLiteral("7\nX-Evil: 1"), "Bearer t", {} },
        { "carriage return", QStringLiteral("t"), QStringLiteral("7\r"), "Bearer t", {} },
        { "null character", QStringLiteral("t"), QStringLiteral("7") + QChar(0), "Bearer t", {} },
    };
    FakeService::EventStream stream = service.stream();
    service.on("GET", "/api/v1/events").reply(Answer::streaming(stream));
    stream.close();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto client = makeClient(test.token);
        open(*client, test.lastEventID);
        const FakeService::Request request = service.lastRequest();
        EXPECT_EQ(request.hasHeader("Authorization"), !test.authorization.isEmpty());
        EXPECT_EQ(request.header("Authorization"), test.authorization);
        EXPECT_EQ(request.hasHeader("Last-Event-ID"), !test.lastEventIDHeader.isEmpty());
        EXPECT_EQ(request.header("Last-Event-ID"), test.lastEventIDHeader);
        EXPECT_FALSE(request.hasHeader("X-Evil"));
    }
}

TEST_F(HTTPTimeTrackerAPIEventStreamTest, ReturnsEveryStatusButA200ThatIsNoEventStream)
{
    struct Case {
        const char* name;
        Answer answer;
        qint64 status;
        std::optional<double> retryAfter;
    };
    const std::vector<Case> cases = {
        { "event stream in capitals", Answer::text(200, "").withContentType("TEXT/EVENT-STREAM; charset=utf-8"), 200,
            {} },
        { "to the sign-in page", Answer::redirect(302, "/login"), 401, {} },
        { "to another host's sign-in page", Answer::redirect(302, "https://elsewhere.example/login"), 302, {} },
        { "maintenance", Answer::text(503, "down").withHeader("Retry-After", "120"), 503, 120.0 },
        { "unreadable hint", Answer::json(429, "{}").withHeader("Retry-After", "soon"), 429, {} },
        { "missing", Answer::empty(404), 404, {} },
        { "refused", Answer::json(401, "{}"), 401, {} },
    };
    FakeService::Route& route = service.on("GET", "/api/v1/events");
    for (const Case& test : cases)
        route.reply(test.answer);
    route.reply(Answer::empty(200)).reply(Answer::json(200, "{}"));
    auto client = makeClient();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const EventStreamConnection connection = open(*client);
        EXPECT_EQ(connection.statusCode, test.status);
        EXPECT_EQ(connection.retryAfter, test.retryAfter);
    }
    for (const char* name : { "no content type", "JSON" }) {
        SCOPED_TRACE(name);
        try {
            open(*client);
            ADD_FAILURE() << "expected notAnEventStream";
        } catch (const EventStreamError& error) {
            EXPECT_EQ(error, EventStreamError::notAnEventStream());
        }
    }
}

TEST_F(HTTPTimeTrackerAPIEventStreamTest, RecordsEachOpeningWithItsStatus)
{
    FakeService::EventStream stream = service.stream();
    service.on("GET", "/api/v1/events")
        .reply(Answer::text(503, "down"))
        .reply(Answer::json(200, "{}").withHeader("X-Request-ID", "srv-2"))
        .reply(Answer::streaming(stream));
    stream.close();
    auto client = makeClient();
    open(*client);
    EXPECT_THROW(open(*client), EventStreamError);
    open(*client);

    const auto events = networkEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, DiagnosticKind::networkFailure);
    EXPECT_EQ(events[0].status, 503);
    EXPECT_EQ(events[0].route, QStringLiteral("/api/v1/events"));
    EXPECT_EQ(events[0].category, QStringLiteral("invalid-response"));
    EXPECT_EQ(events[1].status, 200);
    EXPECT_EQ(events[1].category, QStringLiteral("invalid-response"));
    EXPECT_EQ(events[2].kind, DiagnosticKind::networkRecovered);
    EXPECT_EQ(events[2].requestID, FakeUuidSource::nth(3).toString(QUuid::WithoutBraces));
}

TEST_F(HTTPTimeTrackerAPIEventStreamTest, ReadsLinesAsChunksArriveAndKeepsAFinalLine)
{
    FakeService::EventStream stream = service.stream();
    service.on("GET", "/api/v1/events").reply(Answer::streaming(stream));
    auto client = makeClient();
    const EventStreamConnection connection = open(*client);

    stream.push("event: ready\r");
    EXPECT_EQ(runTask(connection.lines->next()), QStringLiteral("event: ready"));
    stream.push("\ndata: {}\r\n\r\nid: \xFF");
    EXPECT_EQ(runTask(connection.lines->next()), QStringLiteral("data: {}"));
    EXPECT_EQ(runTask(connection.lines->next()), QString());
    stream.push("7");
    stream.close();
    const Drained rest = runTask(drain(connection.lines));
    EXPECT_EQ(rest.lines, QStringList { QStringLiteral("id: \uFFFD7") });
    EXPECT_FALSE(rest.failure);
}

// Whether Qt reports the cut as an error or as the end of the body, the lines end.
TEST_F(HTTPTimeTrackerAPIEventStreamTest, ABrokenConnectionEndsTheLines)
{
    FakeService::EventStream stream = service.stream();
    service.on("GET", "/api/v1/events").reply(Answer::streaming(stream));
    auto client = makeClient();
    const EventStreamConnection connection = open(*client);
    stream.push("data: 1\n");
    EXPECT_EQ(runTask(connection.lines->next()), QStringLiteral("data: 1"));
    stream.drop();
    const Drained rest = runTask(drain(connection.lines));
    EXPECT_TRUE(!rest.failure || failureOf<APIError>(rest.failure) == APIError::offline());
    EXPECT_TRUE(connection.lines->hasEnded());
}

TEST_F(HTTPTimeTrackerAPIEventStreamTest, ALineOverSixteenMebibytesFailsTheBody)
{
    FakeService::EventStream stream = service.stream();
    service.on("GET", "/api/v1/events").reply(Answer::streaming(stream));
    auto client = makeClient();
    const EventStreamConnection connection = open(*client);
    stream.push("data: short\n");
    const QByteArray mebibyte(1024 * 1024, 'x');
    for (int i = 0; i < 16; ++i)
        stream.push(mebibyte);
    stream.push("y");
    const Drained drained = runTask(drain(connection.lines));
    EXPECT_EQ(drained.lines, QStringList { QStringLiteral("data: short") });
    EXPECT_EQ(failureOf<APIError>(drained.failure), APIError::malformedResponse());
}

TEST_F(HTTPTimeTrackerAPIEventStreamTest, ReleasingOrCancellingTheLinesClosesTheConnection)
{
    for (const bool cancel : { false, true }) {
        SCOPED_TRACE(cancel ? "cancelled" : "released");
        BareServer server("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: 1\n");
        auto client = makeClient(QStringLiteral("t"), {}, server.url());
        EventStreamConnection connection = open(*client);
        EXPECT_EQ(runTask(connection.lines->next()), QStringLiteral("data: 1"));
        if (cancel) {
            connection.lines->cancel();
            EXPECT_THROW(runTask(connection.lines->next()), Cancelled);
        } else {
            connection.lines.reset();
        }
        EXPECT_TRUE(processEventsUntil([&] { return server.disconnected(); }));
    }
}

TEST_F(HTTPTimeTrackerAPIEventStreamTest, CancellationIsNotRecordedAndALostNetworkIsOffline)
{
    service.on("GET", "/api/v1/events").reply(Answer::never());
    auto client = makeClient();
    CancelToken token = CancelToken::create();
    bool ended = false;
    std::exception_ptr failure;
    auto waiting = [&]() -> QCoro::Task<void> {
        try {
            co_await client->openEventStream(std::nullopt, token);
        } catch (...) {
            failure = std::current_exception();
        }
        ended = true;
    }();
    ASSERT_TRUE(service.waitForRequests(1));
    token.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return ended; }));
    EXPECT_TRUE(failureOf<Cancelled>(failure));
    EXPECT_TRUE(networkEvents().empty());

    quint16 closedPort = 0;
    {
        FakeService gone;
        closedPort = gone.port();
    }
    auto unreachable = makeClient(QStringLiteral("t"), {}, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)));
    try {
        open(*unreachable);
        ADD_FAILURE() << "expected offline";
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::offline());
    }
    const auto events = networkEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, std::nullopt);
    EXPECT_EQ(events[0].category, QStringLiteral("url-error--1004"));
}

// The limit is on silence: the head that never comes, and a body that stops arriving.
TEST_F(HTTPTimeTrackerAPIEventStreamTest, SilenceBeyondTheLimitIsOffline)
{
    FakeService::EventStream stream = service.stream();
    service.on("GET", "/api/v1/events").reply(Answer::streaming(stream));

    FakeService headless;
    headless.on("GET", "/api/v1/events").reply(Answer::never());
    auto waitsForHead = makeClient(QStringLiteral("t"), HTTPClientTimeouts { 60s, 60s, 50ms }, headless.baseUrl());
    try {
        open(*waitsForHead);
        ADD_FAILURE() << "expected offline";
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::offline());
    }
    ASSERT_FALSE(networkEvents().empty());
    EXPECT_EQ(networkEvents().back().category, QStringLiteral("url-error--1001"));

    // Long enough that a busy machine still gets the head in time; the silence after it is real.
    auto waitsForBody = makeClient(QStringLiteral("t"), HTTPClientTimeouts { 60s, 60s, 3s });
    stream.push(": hello\n");
    const EventStreamConnection connection = open(*waitsForBody);
    const Drained drained = runTask(drain(connection.lines));
    EXPECT_EQ(drained.lines, QStringList { QStringLiteral(": hello") });
    EXPECT_EQ(failureOf<APIError>(drained.failure), APIError::offline());
}

TEST_F(HTTPTimeTrackerAPIEventStreamTest, DestroyingTheClientEndsTheOpeningAndTheLinesWithCancelled)
{
    FakeService::EventStream stream = service.stream();
    service.on("GET", "/api/v1/events").reply(Answer::streaming(stream)).reply(Answer::never());
    auto client = makeClient();
    const EventStreamConnection connection = open(*client);

    bool ended = false;
    std::exception_ptr failure;
    auto waiting = [&]() -> QCoro::Task<void> {
        try {
            co_await client->openEventStream(std::nullopt);
        } catch (...) {
            failure = std::current_exception();
        }
        ended = true;
    }();
    ASSERT_TRUE(service.waitForRequests(2));
    client.reset();
    ASSERT_TRUE(processEventsUntil([&] { return ended; }));
    EXPECT_TRUE(failureOf<Cancelled>(failure));
    const Drained drained = runTask(drain(connection.lines));
    EXPECT_TRUE(failureOf<Cancelled>(drained.failure));
}
