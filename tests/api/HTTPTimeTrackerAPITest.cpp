#include "HTTPTimeTrackerAPI.h"
#include "FakeClock.h"
#include "FakeService.h"
#include "FakeUuidSource.h"
#include "RunTask.h"
#include "TimeTrackerDateCodec.h"

#include <QCoroTask>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

const QString kOwner = QStringLiteral("user-42");
const Instant kNow = Instant::fromUnix(1'700'000'000);

// An answer record with a zone-less timestamp, so the organisation's zone shows in what it reads.
struct Probe {
    QString value;
    std::optional<Instant> at;
    static Probe fromJson(const JsonReader& reader)
    {
        return { reader.required<QString>("value"), reader.optional<Instant>("at") };
    }
};

// A body whose work date is written in the organisation's zone of the encoder.
struct DayBody {
    Instant day;
    void toJson(JsonWriter& writer) const
    {
        writer.put("workDate",
            TimeTrackerDateCodec::workDateString(day, TimeTrackerDateCodec::organizationTimeZone(writer.context())));
    }
};

// How a call a test started ended, once it has.
struct Pending {
    bool done = false;
    std::exception_ptr error;
};

// Awaits the task as a caller would, leaving the test free to act while it waits.
template <class T> QCoro::Task<void> await(QCoro::Task<T> task, Pending& pending)
{
    try {
        co_await std::move(task);
    } catch (...) {
        pending.error = std::current_exception();
    }
    pending.done = true;
}

bool endedWithCancelled(const Pending& pending)
{
    try {
        if (pending.error)
            std::rethrow_exception(pending.error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) { }
    return false;
}

class HTTPTimeTrackerAPITest : public ::testing::Test {
protected:
    std::unique_ptr<HTTPTimeTrackerAPI> makeClient(std::optional<QString> token = QStringLiteral("secret-token"),
        HTTPClientTimeouts timeouts = {}, QNetworkAccessManager* session = nullptr)
    {
        auto client = std::make_unique<HTTPTimeTrackerAPI>(
            service.baseUrl(), token, session, false, HTTPClientDependencies { clock, uuids, timeouts });
        client->setAccessToken(token, history, kOwner);
        return client;
    }

    template <class Answer, class Body = EmptyBody>
    Answer send(HTTPTimeTrackerAPI& client, const QString& path, const QByteArray& method,
        std::optional<Body> body = {}, std::optional<QString> key = {}, bool allowEmpty = false, CancelToken token = {})
    {
        return runTask(client.template send<Answer, Body>(path, method, body, key, allowEmpty, token));
    }

    APIError failure(HTTPTimeTrackerAPI& client, const QString& path)
    {
        try {
            send<Probe>(client, path, "GET");
        } catch (const APIError& error) {
            return error;
        }
        ADD_FAILURE() << "expected an APIError for " << path.toStdString();
        return APIError::malformedResponse();
    }

    bool hasArrived(const QByteArray& target) const
    {
        const auto requests = service.requests();
        return std::ranges::any_of(
            requests, [&](const FakeService::Request& request) { return request.target == target; });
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

    // Declared before the clients, which may hold on to them until the end of a test.
    FakeClock clock { kNow };
    FakeUuidSource uuids;
    FakeService service;
    std::shared_ptr<DiagnosticHistory> history
        = std::make_shared<DiagnosticHistory>(std::nullopt, DiagnosticHistory::applicationMaxEvents,
            DiagnosticHistory::applicationMaxBytes, DiagnosticHistory::applicationRetention, clock);
};

} // namespace

TEST_F(HTTPTimeTrackerAPITest, SendsTheDocumentedHeadersAndBody)
{
    service.on("POST", "/api/v1/timers/start").reply(200, R"({"value":"ok"})");
    service.on("GET", "/api/v1/time/state", FakeService::Query::Any).reply(200, R"({"value":"ok"})");
    auto client = makeClient();

    send<Probe, DayBody>(
        *client, QStringLiteral("/api/v1/timers/start"), "POST", DayBody { kNow }, QStringLiteral("K-1"));
    const auto post = service.lastRequest();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.header("Accept"), "application/json");
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    EXPECT_EQ(post.header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(post.header("Idempotency-Key"), "K-1");
    EXPECT_EQ(post.body, R"({"workDate":"2023-11-15"})");
    EXPECT_FALSE(post.hasHeader("Cookie"));

    client->setAccessToken(QString(), history, kOwner);
    send<Probe>(*client, QStringLiteral("/api/v1/time/state?offline=true"), "GET");
    const auto get = service.lastRequest();
    EXPECT_EQ(get.target, "/api/v1/time/state?offline=true");
    EXPECT_FALSE(get.hasHeader("Content-Type"));
    EXPECT_FALSE(get.hasHeader("Authorization"));
    EXPECT_FALSE(get.hasHeader("Idempotency-Key"));
    EXPECT_TRUE(get.body.isEmpty());
}

// A key could otherwise end the header and start another one.
TEST_F(HTTPTimeTrackerAPITest, AnIdempotencyKeyThatCouldEndItsHeaderIsRefusedUnsent)
{
    service.on("POST", "/api/v1/timers/start").reply(200, R"({"value":"ok"})");
    auto client = makeClient();
    const QString nul(QChar(0));
    for (const QString& key :
        { QStringLiteral("K\r\nX-Evil: 1"), QStringLiteral("K\n1"), QStringLiteral("K\r"), "K" + nul }) {
        SCOPED_TRACE(key.toStdString());
        try {
            send<Probe, DayBody>(*client, QStringLiteral("/api/v1/timers/start"), "POST", DayBody { kNow }, key);
            ADD_FAILURE() << "expected the key to be refused";
        } catch (const APIError& error) {
            EXPECT_EQ(error,
                APIError::validation(QStringLiteral("The idempotency key contains a line break or a null character.")));
        }
    }
    EXPECT_EQ(service.requestCount(), 0);
}

// An empty key is a key and is still sent. The fake service's parser drops empty header values,
// so this reads the request head off a bare socket.
TEST_F(HTTPTimeTrackerAPITest, AnEmptyIdempotencyKeyIsStillSent)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray head;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&head, socket] {
            head += socket->readAll();
            if (head.contains("\r\n\r\n"))
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 14\r\nConnection: close\r\n\r\n{\"value\":\"ok\"}");
        });
    });
    HTTPTimeTrackerAPI client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())), std::nullopt,
        nullptr, false, { clock, uuids });
    send<Probe>(client, QStringLiteral("/api/v1/timers/stop"), "POST", std::optional<EmptyBody> {}, QString());
    EXPECT_TRUE(head.contains("\r\nIdempotency-Key: \r\n")) << head.toStdString();
}

TEST_F(HTTPTimeTrackerAPITest, MapsAnswersToErrors)
{
    struct Case {
        const char* path;
        FakeService::Answer answer;
        APIError expected;
    };
    const QString rejected = QStringLiteral("The server rejected the request.");
    const std::vector<Case> cases = {
        { "/unauthorized", FakeService::Answer::json(401, R"({"message":"no"})"), APIError::unauthorized() },
        { "/in-progress", FakeService::Answer::json(409, R"({"error":{"code":"request_in_progress"}})"),
            APIError::rateLimited(2.0) },
        { "/conflict", FakeService::Answer::json(409, R"({"message":"Changed elsewhere"})"),
            APIError::conflict(QStringLiteral("Changed elsewhere")) },
        { "/busy", FakeService::Answer::json(429, "{}").withHeader("Retry-After", "3"), APIError::rateLimited(3.0) },
        // Counted from the injected clock's now.
        { "/busy-until",
            FakeService::Answer::json(429, "{}").withHeader("Retry-After", "Tue, 14 Nov 2023 22:13:50 GMT"),
            APIError::rateLimited(30.0) },
        { "/maintenance", FakeService::Answer::text(503, "Maintenance"), APIError::rateLimited() },
        { "/invalid", FakeService::Answer::json(422, R"({"error":{"message":"Too long"}})"),
            APIError::validation(QStringLiteral("Too long")) },
        { "/blank", FakeService::Answer::text(500, "  \n"), APIError::server(500, rejected) },
        { "/missing", FakeService::Answer::empty(404), APIError::server(404, rejected) },
        { "/login-redirect", FakeService::Answer::redirect(302, "/login"), APIError::unauthorized() },
        { "/absolute-login", FakeService::Answer::redirect(302, "http://127.0.0.1/login?next=%2F"),
            APIError::unauthorized() },
        { "/foreign-login", FakeService::Answer::redirect(302, "https://elsewhere.example/login"),
            APIError::server(302, rejected) },
        { "/moved", FakeService::Answer::redirect(301, "/elsewhere"), APIError::server(301, rejected) },
        { "/empty", FakeService::Answer::empty(200), APIError::malformedResponse() },
        { "/not-the-record", FakeService::Answer::json(200, R"({"other":1})"), APIError::malformedResponse() },
        { "/not-json", FakeService::Answer::text(200, "hello"), APIError::malformedResponse() },
    };
    auto client = makeClient();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        service.on("GET", test.path).reply(test.answer);
        EXPECT_EQ(failure(*client, QString::fromLatin1(test.path)), test.expected);
    }
    // Redirects are answers of their own, never followed.
    EXPECT_EQ(service.requestCount(), qsizetype(cases.size()));
    // Each failure was recorded once (alike ones coalesce), with its status.
    const auto events = networkEvents();
    qint64 occurrences = 0;
    for (const DiagnosticEvent& event : events)
        occurrences += event.occurrences;
    EXPECT_EQ(occurrences, qint64(cases.size()));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().status, 401);
    EXPECT_EQ(events.front().category, QStringLiteral("unauthorized"));
    EXPECT_EQ(events.front().requestID, FakeUuidSource::nth(1).toString(QUuid::WithoutBraces));
}

TEST_F(HTTPTimeTrackerAPITest, PathsThatLeaveTheServerAreRefusedBeforeSending)
{
    auto client = makeClient();
    for (const char* path : { "//elsewhere.example/api/v1/me", "api/v1/me", "/api/v1/%zz" }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(failure(*client, QString::fromLatin1(path)), APIError::malformedResponse());
    }
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(HTTPTimeTrackerAPITest, EmptyAnswersAreAcceptedOnlyWhereAllowed)
{
    service.on("DELETE", "/api/v1/time-entries/e1").reply(FakeService::Answer::empty(204));
    auto client = makeClient();
    EXPECT_EQ(
        send<EmptyBody>(*client, QStringLiteral("/api/v1/time-entries/e1"), "DELETE", {}, {}, true), EmptyBody {});
    EXPECT_THROW(
        send<EmptyBody>(*client, QStringLiteral("/api/v1/time-entries/e1"), "DELETE", {}, {}, false), APIError);
    // Any JSON reads as the empty record.
    service.on("GET", "/any").reply(200, "[1,2]");
    EXPECT_EQ(send<EmptyBody>(*client, QStringLiteral("/any"), "GET"), EmptyBody {});
}

TEST_F(HTTPTimeTrackerAPITest, SettingsInAnAnswerApplyAtOnceAndStay)
{
    service.on("GET", "/settled")
        .reply(200, R"({"settings":{"timezone":"Etc/GMT-8"},"value":"v","at":"2024-03-05T08:00:00"})");
    service.on("GET", "/broken").reply(200, R"({"organizationSettings":{"timezone":"UTC","weekStartsOn":0}})");
    service.on("POST", "/day").reply(200, R"({"value":"ok"})");
    auto client = makeClient();

    const Probe probe = send<Probe>(*client, QStringLiteral("/settled"), "GET");
    EXPECT_EQ(probe.at, Instant::fromUnix(1709596800)); // 2024-03-05T00:00:00Z
    EXPECT_EQ(client->organizationTimeSettings(), OrganizationTimeSettings(QStringLiteral("Etc/GMT-8"), 1));

    // Kept even though the record itself does not read.
    EXPECT_EQ(failure(*client, QStringLiteral("/broken")), APIError::malformedResponse());
    EXPECT_EQ(client->organizationTimeSettings(), OrganizationTimeSettings(QStringLiteral("UTC"), 0));

    // 23:30 UTC is the same day in UTC and the next day in Singapore.
    send<Probe, DayBody>(*client, QStringLiteral("/day"), "POST", DayBody { Instant::fromUnix(1709681400) });
    EXPECT_EQ(service.lastRequest().body, R"({"workDate":"2024-03-05"})");
}

TEST_F(HTTPTimeTrackerAPITest, TimeoutsAreOfflineAndRecordedCancellationsAreNeither)
{
    service.on("GET", "/api/v1/time/state", FakeService::Query::Any).reply(FakeService::Answer::never());
    service.on("GET", "/api/v1/time-entries", FakeService::Query::Any).reply(FakeService::Answer::never());

    // The state path takes the short time-out, everything else the long one.
    auto stateTimesOut = makeClient(QStringLiteral("t"), HTTPClientTimeouts { 60s, 50ms });
    EXPECT_EQ(failure(*stateTimesOut, QStringLiteral("/api/v1/time/state?offline=true")), APIError::offline());
    auto entriesTimeOut = makeClient(QStringLiteral("t"), HTTPClientTimeouts { 50ms, 60s });
    EXPECT_EQ(failure(*entriesTimeOut, QStringLiteral("/api/v1/time-entries?from=1")), APIError::offline());

    auto events = networkEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].status, std::nullopt);
    EXPECT_EQ(events[0].category, QStringLiteral("url-error--1001"));
    EXPECT_EQ(events[0].route, QStringLiteral("/api/v1/time/state"));

    // A cancellation is passed on as such and leaves no trace.
    auto client = makeClient();
    CancelToken token = CancelToken::create();
    Pending cancelled;
    const auto call = await(client->send<Probe>(QStringLiteral("/api/v1/time-entries?cancel"), "GET",
                                std::optional<EmptyBody> {}, std::nullopt, false, token),
        cancelled);
    ASSERT_TRUE(processEventsUntil([&] { return hasArrived("/api/v1/time-entries?cancel"); }));
    token.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return cancelled.done; }));
    EXPECT_TRUE(endedWithCancelled(cancelled));
    EXPECT_EQ(networkEvents().size(), 2u);
    // A token cancelled before the request never sends it.
    EXPECT_THROW(
        send<Probe>(*client, QStringLiteral("/api/v1/time-entries?unsent"), "GET", {}, {}, false, token), Cancelled);
    EXPECT_FALSE(hasArrived("/api/v1/time-entries?unsent"));
}

// Every caller still waiting resumes with Cancelled, whoever owns the session, and the client is
// not touched after it is gone.
TEST_F(HTTPTimeTrackerAPITest, DestroyingTheClientEndsItsWaitingCallsWithCancelled)
{
    service.on("GET", "/api/v1/me").reply(FakeService::Answer::never());
    service.on("PUT", "/api/v1/me/tracking-preferences").reply(FakeService::Answer::never());
    QNetworkAccessManager passedIn;
    for (QNetworkAccessManager* session : { static_cast<QNetworkAccessManager*>(nullptr), &passedIn }) {
        SCOPED_TRACE(session ? "a session passed in" : "its own session");
        // Time-outs far beyond the wait below, so that only the destruction can end the calls.
        auto client = makeClient(QStringLiteral("t"), { std::chrono::hours(1), std::chrono::hours(1) }, session);
        const qsizetype before = service.requestCount();
        Pending direct;
        Pending operation;
        const auto first = await(
            client->send<Probe>(QStringLiteral("/api/v1/me"), "GET", std::optional<EmptyBody> {}, std::nullopt, false),
            direct);
        const auto second = await(client->updateTrackingPreferences(SharedTrackingPreferencesUpdate {
                                      std::nullopt, "r2", SharedTrackingPreferences { true, 5, 120 } }),
            operation);
        ASSERT_TRUE(service.waitForRequests(before + 2));
        client.reset();
        ASSERT_TRUE(processEventsUntil([&] { return direct.done && operation.done; }));
        EXPECT_TRUE(endedWithCancelled(direct));
        EXPECT_TRUE(endedWithCancelled(operation));
    }
    EXPECT_TRUE(networkEvents().empty());
}

// Qt 6.4 reports some of these as complete answers; the client sees through it either way.
TEST_F(HTTPTimeTrackerAPITest, ASuccessfulAnswerCutShortIsAnOfflineTransportFailure)
{
    using Framing = FakeService::Framing;
    const QByteArray body = R"({"value":"a complete answer"})";
    struct Case {
        const char* path;
        FakeService::Answer answer;
    };
    const std::vector<Case> cases = {
        { "/cut-by-length", FakeService::Answer::json(200, body).cutShortAfter(9) },
        { "/cut-before-the-body", FakeService::Answer::json(200, body).cutShortAfter(0) },
        { "/cut-between-chunks", FakeService::Answer::json(200, body).cutShortAfter(9, Framing::chunks) },
        { "/cut-inside-a-literal",
            FakeService::Answer::json(200, R"({"value":"v","done":true})").cutShortAfter(22, Framing::chunks) },
    };
    auto client = makeClient();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        service.on("GET", test.path).reply(test.answer);
        const APIError error = failure(*client, QString::fromLatin1(test.path));
        EXPECT_EQ(error, APIError::offline());
        EXPECT_TRUE(error.isTransient());
    }
    // Recorded as transport failures, without status (alike ones coalesce).
    qint64 occurrences = 0;
    for (const DiagnosticEvent& event : networkEvents()) {
        occurrences += event.occurrences;
        EXPECT_EQ(event.status, std::nullopt);
        EXPECT_EQ(event.category, QStringLiteral("url-error--1005"));
    }
    EXPECT_EQ(occurrences, qint64(cases.size()));

    // An error answer keeps its status, cut or not; a whole chunked answer reads as usual.
    service.on("GET", "/cut-error").reply(FakeService::Answer::text(500, "Down for maintenance").cutShortAfter(4));
    EXPECT_EQ(failure(*client, QStringLiteral("/cut-error")).kind(), APIError::Kind::server);
    FakeService::EventStream chunks = service.stream();
    service.on("GET", "/chunked").reply(FakeService::Answer::streaming(chunks).withContentType("application/json"));
    chunks.push(R"({"value":)");
    chunks.push(R"("whole"})");
    chunks.close();
    EXPECT_EQ(send<Probe>(*client, QStringLiteral("/chunked"), "GET").value, QStringLiteral("whole"));
}

// Without an announced length only the JSON text tells a whole answer from a cut one; a body that
// is one whole scalar is complete, like the same scalar followed by a space.
TEST_F(HTTPTimeTrackerAPITest, AWholeScalarWithoutALengthIsACompleteAnswer)
{
    struct Case {
        const char* body;
        bool complete;
    };
    const std::vector<Case> cases = {
        { "5", true },
        { "5 ", true },
        { "true", true },
        { "null", true },
        { R"("done")", true },
        { "[1,2]", true },
        { "tru", false },
        { R"("don)", false },
        { "[1,", false },
        { R"({"done":tru)", false },
    };
    auto client = makeClient();
    int served = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.body);
        const QString path = QStringLiteral("/scalar-%1").arg(++served);
        FakeService::EventStream chunks = service.stream();
        service.on("GET", path.toUtf8())
            .reply(FakeService::Answer::streaming(chunks).withContentType("application/json"));
        chunks.push(test.body);
        chunks.close();
        if (test.complete)
            EXPECT_EQ(send<EmptyBody>(*client, path, "GET"), EmptyBody {});
        else
            EXPECT_EQ(failure(*client, path), APIError::offline());
    }
}

// A body that stops inside a character, an escape, a string or a number is a lost connection,
// whether the connection broke or the chunks ended as if it were whole; a whole body with a wrong
// byte, escape or tail stays malformed.
TEST_F(HTTPTimeTrackerAPITest, ABodyThatStopsInsideACharacterOrEscapeIsCutNotMalformed)
{
    using Framing = FakeService::Framing;
    const QByteArray body = "{\"value\":\"caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x8c\xbf \\u00e9\",\"count\":12345}";
    const qsizetype escape = body.indexOf("\\u00e9");
    struct Cut {
        const char* name;
        qsizetype length;
    };
    const std::vector<Cut> cuts = {
        { "inside a two-byte character", body.indexOf("\xc3\xa9") + 1 },
        { "inside a three-byte character", body.indexOf("\xe2\x98\x95") + 2 },
        { "inside a four-byte character", body.indexOf("\xf0\x9f\x8c\xbf") + 3 },
        { "after the backslash of an escape", escape + 1 },
        { "after the u of an escape", escape + 2 },
        { "inside the digits of an escape", escape + 4 },
        { "inside a string", body.indexOf("caf") + 2 },
        { "inside a number", body.indexOf("12345") + 3 },
    };
    auto client = makeClient();
    service.on("GET", "/whole").reply(FakeService::Answer::json(200, body));
    EXPECT_EQ(send<Probe>(*client, QStringLiteral("/whole"), "GET").value,
        QString::fromUtf8("caf\xc3\xa9 \xe2\x98\x95 \xf0\x9f\x8c\xbf \xc3\xa9"));

    int served = 0;
    const auto streamed = [&](const QByteArray& text) {
        const QString path = QStringLiteral("/streamed-%1").arg(++served);
        FakeService::EventStream chunks = service.stream();
        service.on("GET", path.toUtf8())
            .reply(FakeService::Answer::streaming(chunks).withContentType("application/json"));
        chunks.push(text);
        chunks.close();
        return path;
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const QString broken = QStringLiteral("/broken-%1").arg(++served);
        service.on("GET", broken.toUtf8())
            .reply(FakeService::Answer::json(200, body).cutShortAfter(std::size_t(cut.length), Framing::chunks));
        EXPECT_EQ(failure(*client, broken), APIError::offline());
        EXPECT_EQ(failure(*client, streamed(body.left(cut.length))), APIError::offline());
    }

    const std::vector<std::pair<const char*, QByteArray>> malformed = {
        { "a byte that starts no character", "{\"value\":\"caf\xff\"}" },
        { "a character without its last byte", "{\"value\":\"caf\xc3\"}" },
        { "an escape with a wrong digit", R"({"value":"\u00g9"})" },
        { "an escape with too few digits", R"({"value":"\u00e"})" },
        { "more after the whole answer", R"({"value":"v"}x)" },
        { "a bracket that closes nothing", R"({"value":"v"}])" },
    };
    for (const auto& [name, text] : malformed) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failure(*client, streamed(text)), APIError::malformedResponse());
    }
}

TEST_F(HTTPTimeTrackerAPITest, UnreachableServerIsOfflineWithoutStatus)
{
    quint16 closedPort = 0;
    {
        FakeService gone;
        closedPort = gone.port();
    }
    HTTPTimeTrackerAPI client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)), QStringLiteral("t"), nullptr,
        false, { clock, uuids });
    client.setAccessToken(QStringLiteral("t"), history, kOwner);
    EXPECT_EQ(failure(client, QStringLiteral("/api/v1/me")), APIError::offline());
    const auto events = networkEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, std::nullopt);
    EXPECT_EQ(events[0].category, QStringLiteral("url-error--1004"));
}

TEST_F(HTTPTimeTrackerAPITest, RecoveryIsRecordedAndNothingWithoutOwner)
{
    service.on("GET", "/api/v1/me").reply(500).reply(200, R"({"value":"back"})");
    auto client = makeClient();
    EXPECT_EQ(failure(*client, QStringLiteral("/api/v1/me")),
        APIError::server(500, QStringLiteral("The server rejected the request.")));
    EXPECT_EQ(send<Probe>(*client, QStringLiteral("/api/v1/me"), "GET").value, QStringLiteral("back"));
    const auto events = networkEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, DiagnosticKind::networkRecovered);

    client->setAccessToken(QStringLiteral("t"), history, std::nullopt);
    service.on("GET", "/api/v1/other").reply(500);
    failure(*client, QStringLiteral("/api/v1/other"));
    EXPECT_EQ(networkEvents().size(), 2u);
    for (const DiagnosticEvent& event : history->events()) {
        EXPECT_NE(event.owner, kOwner);
        EXPECT_NE(event.route, QStringLiteral("/api/v1/other"));
    }
}

TEST_F(HTTPTimeTrackerAPITest, LegacyPathOnlyAfterA404AndOnlyWhenEnabled)
{
    service.on("POST", "/api/v1/timers/start").reply(FakeService::Answer::json(404, R"({"message":"gone"})"));
    service.on("POST", "/api/timers/start").reply(200, R"({"value":"legacy"})");
    service.on("POST", "/api/v1/timers/stop").reply(409);

    HTTPTimeTrackerAPI withFallback(service.baseUrl(), QStringLiteral("t"), nullptr, true, { clock, uuids });
    const auto viaLegacy
        = runTask(withFallback.sendWithLegacyFallback<Probe, DayBody>(QStringLiteral("/api/v1/timers/start"),
            QStringLiteral("/api/timers/start"), "POST", DayBody { kNow }, QStringLiteral("K"), false));
    EXPECT_EQ(viaLegacy.value, QStringLiteral("legacy"));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Idempotency-Key"), "K");
    EXPECT_EQ(requests[1].body, requests[0].body);

    // Another failure is final at once.
    EXPECT_THROW(runTask(withFallback.sendWithLegacyFallback<Probe>(QStringLiteral("/api/v1/timers/stop"),
                     QStringLiteral("/api/timers/stop"), "POST", std::optional<EmptyBody> {}, {}, false)),
        APIError);
    EXPECT_EQ(service.requestCount(), 3);

    auto withoutFallback = makeClient();
    try {
        runTask(withoutFallback->sendWithLegacyFallback<Probe, DayBody>(QStringLiteral("/api/v1/timers/start"),
            QStringLiteral("/api/timers/start"), "POST", DayBody { kNow }, QStringLiteral("K"), false));
        FAIL() << "expected the 404";
    } catch (const APIError& error) {
        EXPECT_EQ(error, APIError::server(404, QStringLiteral("gone")));
    }
    EXPECT_EQ(service.requestCount(), 4);
}

TEST(HTTPTimeTrackerAPIProxy, OnlyPortsFrom1024To65535NameAProxy)
{
    struct Case {
        const char* value;
        std::optional<quint16> expected;
    };
    const Case cases[] = { { "8080", 8080 }, { "+8080", 8080 }, { "1024", 1024 }, { "65535", 65535 },
        { "80", std::nullopt }, { "65536", std::nullopt }, { "-8080", std::nullopt }, { "", std::nullopt },
        { "port", std::nullopt }, { " 8080", std::nullopt }, { "99999999999999999999", std::nullopt } };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(HTTPTimeTrackerAPI::testProxyPort(test.value), test.expected);
    }
}

TEST(HTTPTimeTrackerAPIProxy, RoutesRequestsThroughTheLocalProxy)
{
    FakeClock clock;
    FakeUuidSource uuids;
    FakeService proxy;
    proxy.on("GET", "http://app.tallyfern.example/api/v1/me").reply(200, R"({"value":"proxied"})");
    qputenv("TALLYFERN_TEST_PROXY_PORT", QByteArray::number(proxy.port()));
    HTTPTimeTrackerAPI client(
        QUrl(QStringLiteral("http://app.tallyfern.example")), QStringLiteral("t"), nullptr, false, { clock, uuids });
    qunsetenv("TALLYFERN_TEST_PROXY_PORT");
    EXPECT_EQ(client.session()->proxy().type(), QNetworkProxy::HttpProxy);
    const Probe probe
        = runTask(client.send<Probe>(QStringLiteral("/api/v1/me"), "GET", std::optional<EmptyBody> {}, {}, false));
    EXPECT_EQ(probe.value, QStringLiteral("proxied"));
}
