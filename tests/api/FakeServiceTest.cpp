#include "FakeService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tallyfern;
using namespace std::chrono_literals;
using Answer = FakeService::Answer;

namespace {

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kConditionTimeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() >= timeout.count())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool finish(QNetworkReply& reply, std::chrono::milliseconds timeout = kConditionTimeout)
{
    if (!reply.isFinished()) {
        QEventLoop loop;
        QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return reply.isFinished();
}

int statusOf(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

class FakeServiceTest : public testing::Test {
protected:
    FakeServiceTest() { manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }

    std::unique_ptr<QNetworkReply> send(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
        const std::vector<FakeService::Header>& headers = {})
    {
        QNetworkRequest request(service->url(target));
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        return std::unique_ptr<QNetworkReply>(manager.sendCustomRequest(request, method, body));
    }

    // Declared first: replies are the manager's children and the service goes before it.
    QNetworkAccessManager manager;
    std::unique_ptr<FakeService> service = std::make_unique<FakeService>();
};

TEST_F(FakeServiceTest, AnswersAsScriptedAndRecordsTheRequest)
{
    EXPECT_EQ(service->baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(service->port())));
    service->on("POST", "/v1/entries")
        .reply(Answer::json(201, R"({"id":"e1"})").withHeader("X-Trace", "a").withHeader("X-Trace", "b"));

    const auto reply = send(
        "POST", "/v1/entries", R"({"n":1})", { { "Content-Type", "application/json" }, { "X-Client", "tallyfern" } });
    ASSERT_TRUE(finish(*reply));
    EXPECT_EQ(statusOf(*reply), 201);
    EXPECT_EQ(reply->rawHeader("Content-Type"), "application/json");
    EXPECT_EQ(reply->rawHeader("X-Trace"), "a, b");
    EXPECT_EQ(reply->readAll(), R"({"id":"e1"})");

    ASSERT_EQ(service->requestCount(), 1);
    const FakeService::Request request = service->lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/entries");
    EXPECT_EQ(request.body, R"({"n":1})");
    EXPECT_EQ(request.header("x-client"), "tallyfern");
    EXPECT_EQ(request.headerValues("CONTENT-TYPE"), QList<QByteArray> { "application/json" });
    EXPECT_TRUE(request.scripted);
    EXPECT_FALSE(request.hasHeader("REMOTE_ADDR"));
}

TEST_F(FakeServiceTest, MatchesTheExactQueryUnlessAnyQueryIsAsked)
{
    service->on("GET", "/v1/entries?from=2024-01-01T00%3A00%3A00Z").reply(200, R"("exact")");
    service->on("GET", "/v1/search", FakeService::Query::Any).reply(200, R"("any")");
    struct Case {
        QByteArray target;
        int status;
        QByteArray body;
    };
    const std::vector<Case> cases {
        { "/v1/entries?from=2024-01-01T00%3A00%3A00Z", 200, R"("exact")" },
        { "/v1/entries", 404, {} },
        { "/v1/entries?from=2024-01-02T00%3A00%3A00Z", 404, {} },
        { "/v1/search?q=a%20b%2Fc&page=2", 200, R"("any")" },
        { "/v1/search", 200, R"("any")" },
        { "/v1/search/more", 404, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const auto reply = send("GET", c.target);
        ASSERT_TRUE(finish(*reply));
        EXPECT_EQ(statusOf(*reply), c.status);
        const FakeService::Request request = service->lastRequest();
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.scripted, c.status == 200);
        if (c.status == 200) {
            EXPECT_EQ(reply->readAll(), c.body);
        }
    }
    EXPECT_EQ(service->requests()[3].path(), "/v1/search");
    EXPECT_EQ(service->requests()[3].query(), "q=a%20b%2Fc&page=2");
}

TEST_F(FakeServiceTest, TakesQueuedAnswersInOrderAndRepeatsTheLast)
{
    service->on("GET", "/v1/me").reply(503).reply(200, "{}");
    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i) {
        const auto reply = send("GET", "/v1/me");
        ASSERT_TRUE(finish(*reply));
        statuses.push_back(statusOf(*reply));
    }
    EXPECT_EQ(statuses, (std::vector<int> { 503, 200, 200 }));

    // Cleared, the route starts again from what is scripted next.
    service->on("GET", "/v1/me").clear().reply(401).reply(204);
    for (const int expected : { 401, 204 }) {
        const auto reply = send("GET", "/v1/me");
        ASSERT_TRUE(finish(*reply));
        EXPECT_EQ(statusOf(*reply), expected);
    }
}

TEST_F(FakeServiceTest, RefusesConnectionsWhileDownAndComesBackOnItsPortWithItsScript)
{
    service->on("GET", "/v1/ping").reply(200, R"("pong")");
    const auto first = send("GET", "/v1/ping");
    ASSERT_TRUE(finish(*first));
    const quint16 port = service->port();

    // Down: the open keep-alive connection is broken off and new ones are refused.
    service->refuseConnections();
    service->refuseConnections();
    const auto refused = send("GET", "/v1/ping");
    ASSERT_TRUE(finish(*refused));
    EXPECT_EQ(refused->error(), QNetworkReply::ConnectionRefusedError) << refused->errorString().toStdString();
    EXPECT_EQ(service->requestCount(), 1);

    service->acceptConnections();
    EXPECT_EQ(service->port(), port);
    const auto again = send("GET", "/v1/ping");
    ASSERT_TRUE(finish(*again));
    EXPECT_EQ(statusOf(*again), 200);
    EXPECT_EQ(again->readAll(), R"("pong")");
    EXPECT_EQ(service->requestCount(), 2);
}

TEST_F(FakeServiceTest, RedirectIsNotFollowedUnderTheManualPolicy)
{
    service->on("GET", "/v1/me").reply(Answer::redirect(302, "/v1/elsewhere"));
    service->on("GET", "/v1/elsewhere").reply(200, "{}");

    const auto reply = send("GET", "/v1/me");
    ASSERT_TRUE(finish(*reply));
    EXPECT_EQ(statusOf(*reply), 302);
    EXPECT_EQ(reply->rawHeader("Location"), "/v1/elsewhere");
    EXPECT_EQ(service->requestCount(), 1);
}

TEST_F(FakeServiceTest, AnswersWaitForTheirDelayAndGate)
{
    FakeService::Gate gate = service->gate();
    service->on("GET", "/v1/held").reply(Answer::json(200, "{}").withGate(gate));
    service->on("GET", "/v1/slow").reply(Answer::empty(204).withDelay(30ms));

    const auto held = send("GET", "/v1/held");
    ASSERT_TRUE(service->waitForRequests(1));
    EXPECT_FALSE(finish(*held, 50ms));
    gate.open();
    ASSERT_TRUE(finish(*held));
    EXPECT_EQ(statusOf(*held), 200);

    QElapsedTimer elapsed;
    elapsed.start();
    const auto slow = send("GET", "/v1/slow");
    ASSERT_TRUE(finish(*slow));
    EXPECT_EQ(statusOf(*slow), 204);
    EXPECT_GE(elapsed.elapsed(), 30);
}

TEST_F(FakeServiceTest, AbandonedHeldRequestsFreeTheServer)
{
    service->on("GET", "/v1/hang").reply(Answer::never());
    service->on("GET", "/v1/me").reply(204);
    // More than the server has threads: each must be let go once its client leaves.
    for (int i = 1; i <= 20; ++i) {
        const auto reply = send("GET", "/v1/hang");
        ASSERT_TRUE(service->waitForRequests(i)) << i;
        reply->abort();
    }
    const auto reply = send("GET", "/v1/me");
    ASSERT_TRUE(finish(*reply));
    EXPECT_EQ(statusOf(*reply), 204);
}

TEST_F(FakeServiceTest, ShutdownDropsHungAndIdleConnectionsPromptly)
{
    service->on("GET", "/v1/hang").reply(Answer::never());
    service->on("GET", "/v1/me").reply(204);
    const auto hung = send("GET", "/v1/hang");
    ASSERT_TRUE(service->waitForRequests(1));
    // Leaves a second, idle, kept-alive connection.
    const auto done = send("GET", "/v1/me");
    ASSERT_TRUE(finish(*done));

    QElapsedTimer elapsed;
    elapsed.start();
    service.reset();
    // Well under the 5 s httplib would wait on the idle connection, with room for a loaded machine.
    EXPECT_LT(elapsed.elapsed(), 3000);
    ASSERT_TRUE(finish(*hung));
    // Qt retries a request whose connection closed unanswered, and finds nothing listening.
    EXPECT_NE(hung->error(), QNetworkReply::NoError);
    EXPECT_FALSE(hung->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
}

TEST_F(FakeServiceTest, CutsBodiesShortAndHangsUpAsScripted)
{
    service->on("GET", "/v1/by-length").reply(Answer::json(200, "0123456789").cutShortAfter(4));
    service->on("GET", "/v1/by-chunks")
        .reply(Answer::json(200, "0123456789").cutShortAfter(4, FakeService::Framing::chunks));
    service->on("POST", "/v1/hang-up").reply(Answer::hangingUp());

    const auto byLength = send("GET", "/v1/by-length");
    ASSERT_TRUE(finish(*byLength));
    EXPECT_EQ(statusOf(*byLength), 200);
    EXPECT_EQ(byLength->rawHeader("Content-Length"), "10");
    EXPECT_EQ(byLength->readAll(), "0123");

    const auto byChunks = send("GET", "/v1/by-chunks");
    ASSERT_TRUE(finish(*byChunks));
    EXPECT_EQ(statusOf(*byChunks), 200);
    EXPECT_EQ(byChunks->rawHeader("Transfer-Encoding"), "chunked");
    EXPECT_EQ(byChunks->readAll(), "0123");

    const auto hungUp = send("POST", "/v1/hang-up", R"({"n":1})");
    ASSERT_TRUE(finish(*hungUp));
    EXPECT_FALSE(hungUp->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
    EXPECT_NE(hungUp->error(), QNetworkReply::NoError);
    EXPECT_EQ(service->lastRequest().body, R"({"n":1})");
}

TEST_F(FakeServiceTest, StreamsChunksAsTheTestPushesThem)
{
    FakeService::EventStream stream = service->stream();
    service->on("GET", "/v1/events").reply(Answer::streaming(stream));
    stream.push("event: hello\n\n");

    const auto reply = send("GET", "/v1/events");
    QByteArray received;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { received += reply->readAll(); });
    ASSERT_TRUE(runUntil([&] { return received == "event: hello\n\n"; }));
    EXPECT_EQ(reply->rawHeader("Content-Type"), "text/event-stream");
    stream.push("data: 1\n\n");
    ASSERT_TRUE(runUntil([&] { return received.endsWith("data: 1\n\n"); }));
    EXPECT_FALSE(reply->isFinished());
    stream.close();
    ASSERT_TRUE(finish(*reply));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(received, "event: hello\n\ndata: 1\n\n");
}

TEST_F(FakeServiceTest, DroppedStreamBreaksTheConnection)
{
    FakeService::EventStream stream = service->stream();
    service->on("GET", "/v1/events").reply(Answer::streaming(stream));
    stream.push("data: 1\n\n");

    const auto reply = send("GET", "/v1/events");
    ASSERT_TRUE(runUntil([&] { return reply->bytesAvailable() > 0; }));
    stream.drop();
    // Qt 6.4 at times reports a chunked body cut short as complete, so only the end is certain.
    ASSERT_TRUE(finish(*reply));
    EXPECT_EQ(reply->readAll(), "data: 1\n\n");
}

} // namespace
