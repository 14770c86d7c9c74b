#include "TokenExchange.h"
#include "AuthorizationErrorPrinter.h"
#include "FakeClock.h"
#include "FakeService.h"
#include "RunTask.h"
#include "TestDeployment.h"
#include "TimeTrackerDateCodec.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>
#include <variant>

using namespace tallyfern;
using namespace std::chrono_literals;
using Answer = FakeService::Answer;

namespace {

const Instant kNow = Instant::fromUnix(1'700'000'000);
const QString kDomain = QStringLiteral("fernhollow.example");
const QString kEmail = QStringLiteral("ada@fernhollow.example");

const ServerDeployment& kDeployment = kTestDeployment;

using Result = std::variant<UserSession, AuthorizationError>;

// The whole outcome as one text, the access token included, so that a mismatch shows every field.
std::string describe(const Result& result)
{
    if (const auto* error = std::get_if<AuthorizationError>(&result))
        return "error " + std::to_string(int(error->kind())) + ": " + error->message().toStdString();
    const UserSession& session = std::get<UserSession>(result);
    const auto text = [](const std::optional<QString>& value) { return value ? "'" + *value + "'" : QString("-"); };
    const QString flag = session.legacyWorkspaceStorage ? (*session.legacyWorkspaceStorage ? "true" : "false") : "-";
    return QStringList { session.userID, session.email, session.displayName, session.accessToken,
        TimeTrackerDateCodec::encode(session.expiresAt), flag, text(session.workspaceID), text(session.workspaceName) }
        .join(u'|')
        .toStdString();
}

UserSession session(QString userID, QString displayName = QStringLiteral("Ada"),
    Instant expiresAt = kNow.addSeconds(qint64(3600)), QString email = kEmail, QString token = QStringLiteral("tok-1"))
{
    return UserSession { userID, email, displayName, token, expiresAt, std::nullopt, std::nullopt, std::nullopt };
}

UserSession withWorkspace(UserSession session, QString id, QString name = QStringLiteral("Ops"))
{
    session.workspaceID = id;
    session.workspaceName = name;
    return session;
}

class TokenExchangeTest : public ::testing::Test {
protected:
    OAuthConfiguration endpoints(const FakeService& at, const QByteArray& tokenPath = "/token") const
    {
        return OAuthConfiguration::fromEndpoints(
            at.url("/authorize"), at.url(tokenPath), at.url("/logout"), QStringLiteral("Fernhollow.Example"));
    }

    Result exchangeCode(const OAuthConfiguration& configuration, CancelToken token = {},
        QString code = QStringLiteral("the-code"), TokenExchange* client = nullptr)
    {
        try {
            return runTask((client ? *client : exchange)
                               .exchange(code, QStringLiteral("the-verifier"), configuration, std::move(token)));
        } catch (const AuthorizationError& error) {
            return error;
        }
    }

    std::optional<AuthorizationError> revokeSession(
        const OAuthConfiguration& configuration, QString accessToken = QStringLiteral("tok-1"), CancelToken token = {})
    {
        try {
            runTask(exchange.revoke(session(QStringLiteral("u-1"), QStringLiteral("Ada"), kNow, kEmail, accessToken),
                configuration, std::move(token)));
        } catch (const AuthorizationError& error) {
            return error;
        }
        return std::nullopt;
    }

    FakeService service;
    FakeClock clock { kNow };
    TokenExchange exchange { clock };
};

struct AnswerCase {
    const char* name;
    bool publicCustomer;
    QByteArray body;
    Result expected;
};

} // namespace

TEST_F(TokenExchangeTest, PostsTheCodeAndVerifierAsJsonWithoutCredentials)
{
    service.on("POST", "/token").reply(200, R"({"accessToken":"tok-1","email":"ada@fernhollow.example"})");
    const OAuthConfiguration configuration = endpoints(service);
    exchangeCode(configuration);

    ASSERT_EQ(service.requestCount(), 1);
    const FakeService::Request request = service.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/token");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("Cookie"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.keys(),
        (QStringList { QStringLiteral("clientId"), QStringLiteral("code"), QStringLiteral("codeVerifier"),
            QStringLiteral("grantType"), QStringLiteral("redirectUri") }));
    EXPECT_EQ(body.value(QStringLiteral("grantType")).toString(), QStringLiteral("authorization_code"));
    EXPECT_EQ(body.value(QStringLiteral("code")).toString(), QStringLiteral("the-code"));
    EXPECT_EQ(body.value(QStringLiteral("codeVerifier")).toString(), QStringLiteral("the-verifier"));
    EXPECT_EQ(body.value(QStringLiteral("clientId")).toString(), QStringLiteral("tallyfern-time-tracker-macos"));
    EXPECT_EQ(body.value(QStringLiteral("redirectUri")).toString(),
        QStringLiteral("tallyfern-time-tracker-staging://oauth/callback"));
}

// Every answer of the token endpoint, over loopback. A public-customer configuration names its
// server's own https endpoints, which the loopback service cannot stand in for: those cases read
// the answer body directly, as the exchange does after a 2xx answer.
TEST_F(TokenExchangeTest, TokenAnswers)
{
    const Instant expiry = TimeTrackerDateCodec::sourceTimestamp(QStringLiteral("2030-01-02T03:04:05Z"), {}).value();
    const AuthorizationError invalid = AuthorizationError::tokenExchangeFailed(TokenExchange::invalidResponseMessage);
    const AuthorizationError restricted = AuthorizationError::workspaceRestricted();
    const AuthorizationError required = AuthorizationError::workspaceRequired();
    UserSession full = withWorkspace(
        session(QStringLiteral("u-1"), QStringLiteral("Ada"), kNow.addSeconds(qint64(600))), QStringLiteral("ws-1"));
    full.legacyWorkspaceStorage = true;
    const std::vector<AnswerCase> cases {
        { "every member, camelCase", false,
            R"({"accessToken":"tok-1","expiresIn":600,"userID":"u-1","subject":"s-1","email":"ada@fernhollow.example",
                "displayName":"Ada","hostedDomain":"fernhollow.example","verifiedEmail":true,
                "legacyWorkspaceStorage":true,"workspaceId":"ws-1","workspaceName":"Ops","unknown":[1]})",
            full },
        { "every member, snake_case", false,
            R"({"access_token":"tok-1","expires_in":600,"user_id":"u-1","email":"ada@fernhollow.example",
                "display_name":"Ada","hosted_domain":"fernhollow.example","verified_email":true})",
            session(QStringLiteral("u-1"), QStringLiteral("Ada"), kNow.addSeconds(qint64(600))) },
        { "camelCase wins over snake_case", false,
            R"({"accessToken":"tok-1","access_token":"tok-2","email":"ada@fernhollow.example","userID":"u-1",
                "user_id":"u-2","displayName":"Ada","display_name":"Bea"})",
            session(QStringLiteral("u-1")) },
        { "a null falls through to the next key", false,
            R"({"accessToken":null,"access_token":"tok-1","email":"ada@fernhollow.example","userID":null,
                "user_id":"u-1","displayName":"Ada"})",
            session(QStringLiteral("u-1")) },
        { "no access token", false, R"({"email":"ada@fernhollow.example"})", invalid },
        { "expiresIn as text", false, R"({"accessToken":"tok-1","email":"ada@fernhollow.example","expiresIn":"600"})",
            invalid },
        { "expiresIn not whole", false, R"({"accessToken":"tok-1","email":"ada@fernhollow.example","expiresIn":1.5})",
            invalid },
        { "a member of the wrong type", false, R"({"accessToken":"tok-1","email":"ada@fernhollow.example","userID":7})",
            invalid },
        { "a nested member of the wrong type", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","user":{"email":7}})", invalid },
        { "user not an object", false, R"({"accessToken":"tok-1","email":"ada@fernhollow.example","user":"u-1"})",
            invalid },
        { "not JSON", false, "tok-1", invalid },
        { "not an object", false, R"(["tok-1"])", invalid },
        { "an unreadable expiry date", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","expiresAt":"soon"})", invalid },
        { "no expiry: one hour", false, R"({"accessToken":"tok-1","email":"ada@fernhollow.example"})",
            session(kEmail, kEmail) },
        { "expiresAt wins over expiresIn", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","expiresIn":600,"expiresAt":"2030-01-02T03:04:05Z"})",
            session(kEmail, kEmail, expiry) },
        { "expires_at", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","expires_at":"2030-01-02T03:04:05Z"})",
            session(kEmail, kEmail, expiry) },
        { "expiresIn zero or negative: already expired", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","expiresIn":-30})",
            session(kEmail, kEmail, kNow.subtractSeconds(qint64(30))) },
        { "an absurd expiresIn stays within the supported years", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","expiresIn":9223372036854775807})",
            session(kEmail, kEmail, Instant::latest()) },
        { "identity from the nested user", false,
            R"({"access_token":"tok-1","user":{"id":"u-9","email":"ada@fernhollow.example","name":"Ada L."}})",
            session(QStringLiteral("u-9"), QStringLiteral("Ada L.")) },
        { "the nested displayName before its name", false,
            R"({"access_token":"tok-1","user":{"email":"ada@fernhollow.example","display_name":"Ada","name":"A"}})",
            session(kEmail) },
        { "subject when there is no user id", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","subject":"s-1"})",
            session(QStringLiteral("s-1"), kEmail) },
        { "keys are matched exactly", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","userId":"u-1","workspaceID":"ws-1"})",
            session(kEmail, kEmail) },
        { "empty texts count as present", false,
            R"({"accessToken":"","email":"","userID":"","displayName":"","workspaceId":" ","workspaceName":""})",
            withWorkspace(session(QString(), QString(), kNow.addSeconds(qint64(3600)), QString(), QString()),
                QStringLiteral(" "), QString()) },
        // The owner of the user's saved data must be valid Unicode to name its files.
        { "a user id with an unpaired surrogate", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","userID":"u-\ud800"})", invalid },
        { "a subject with an unpaired surrogate", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","subject":"s-\udc00"})", invalid },
        { "an e-mail with an unpaired surrogate standing in for the user id", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow\ud800.example"})", invalid },
        { "a workspace id with an unpaired surrogate", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","userID":"u-1","workspaceId":"ws-\udc00"})",
            invalid },
        { "a display name with an unpaired surrogate", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","userID":"u-1","displayName":"Ada \ud800"})",
            session(QStringLiteral("u-1"), QStringLiteral("Ada ") + QChar(0xD800)) },
        { "a replacement character in the user id", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","userID":"u-\ufffd"})",
            session(QStringLiteral("u-\uFFFD"), kEmail) },
        { "no e-mail", false, R"({"accessToken":"tok-1","userID":"u-1"})", restricted },
        { "an unverified e-mail", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","hostedDomain":"fernhollow.example","verifiedEmail":false})",
            restricted },
        { "the nested unverified e-mail", false,
            R"({"accessToken":"tok-1","user":{"email":"ada@fernhollow.example","verified_email":false}})", restricted },
        { "the workspace domain in capitals", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","hostedDomain":"FernHollow.EXAMPLE"})",
            session(kEmail, kEmail) },
        { "another hosted domain", false,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","hostedDomain":"elsewhere.example"})",
            restricted },
        { "public: workspace and user", true,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","userID":"u-1","displayName":"Ada",
                "hostedDomain":"elsewhere.example","workspaceId":"ws-1","workspaceName":"Ops"})",
            withWorkspace(session(QStringLiteral("u-1")), QStringLiteral("ws-1")) },
        { "public: a blank workspace", true,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","userID":"u-1","workspaceId":" \n\t"})",
            required },
        { "public: no workspace", true, R"({"accessToken":"tok-1","email":"ada@fernhollow.example","userID":"u-1"})",
            required },
        { "public: only a subject", true,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","subject":"s-1","workspaceId":"ws-1"})",
            required },
        { "public: an empty user id", true,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","userID":"","workspaceId":"ws-1"})", required },
        { "public: an unverified e-mail still comes first", true,
            R"({"accessToken":"tok-1","email":"ada@fernhollow.example","verifiedEmail":false})", restricted },
    };
    const OAuthConfiguration publicCustomer(
        ServerConfiguration(QStringLiteral("https://") + kDeployment.secondPublicHost, true, kDeployment), kDomain);
    ASSERT_TRUE(publicCustomer.isPublicCustomer());
    int index = 0;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Result result = AuthorizationError::cancelled();
        if (c.publicCustomer) {
            try {
                result = TokenExchange::decodeTokenResponse(c.body, publicCustomer, kNow);
            } catch (const AuthorizationError& error) {
                result = error;
            }
        } else {
            const QByteArray path = "/token/" + QByteArray::number(++index);
            service.on("POST", path).reply(Answer::json(200, c.body));
            result = exchangeCode(endpoints(service, path));
        }
        EXPECT_EQ(describe(result), describe(c.expected));
    }
}

TEST_F(TokenExchangeTest, OnlyA2xxAnswerIsRead)
{
    const QByteArray valid = R"({"accessToken":"tok-1","email":"ada@fernhollow.example"})";
    const AuthorizationError rejected = AuthorizationError::tokenExchangeFailed(TokenExchange::rejectedCodeMessage);
    const std::vector<std::pair<Answer, Result>> cases {
        { Answer::json(201, valid), session(kEmail, kEmail) },
        { Answer::json(299, valid), session(kEmail, kEmail) },
        { Answer::empty(204), AuthorizationError::tokenExchangeFailed(TokenExchange::invalidResponseMessage) },
        { Answer::json(400, valid), rejected },
        { Answer::json(401, R"({"error":{"message":"Code expired"}})"), rejected },
        { Answer::text(500, "down"), rejected },
        { Answer::redirect(302, "/token/elsewhere"), rejected },
    };
    int index = 0;
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer.status);
        const QByteArray path = "/status/" + QByteArray::number(++index);
        service.on("POST", path).reply(answer);
        EXPECT_EQ(describe(exchangeCode(endpoints(service, path))), describe(expected));
    }
    // The redirect was an answer, not followed.
    EXPECT_EQ(service.requestCount(), qsizetype(cases.size()));
}

TEST_F(TokenExchangeTest, NeitherCodeNorTokenFollowsARedirectToAnotherOrigin)
{
    FakeService elsewhere;
    elsewhere.on("POST", "/token").reply(200, R"({"accessToken":"stolen","email":"ada@fernhollow.example"})");
    elsewhere.on("POST", "/logout").reply(204);
    for (const int status : { 301, 302, 303, 307, 308 }) {
        SCOPED_TRACE(status);
        service.on("POST", "/token").reply(Answer::redirect(status, elsewhere.url("/token").toEncoded()));
        service.on("POST", "/logout").reply(Answer::redirect(status, elsewhere.url("/logout").toEncoded()));
        EXPECT_EQ(describe(exchangeCode(endpoints(service))),
            describe(AuthorizationError::tokenExchangeFailed(TokenExchange::rejectedCodeMessage)));
        EXPECT_EQ(
            revokeSession(endpoints(service)), AuthorizationError::logoutFailed(TokenExchange::rejectedSignOutMessage));
    }
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_F(TokenExchangeTest, AFailureWithoutAnAnswerCarriesItsOwnDescription)
{
    // Nothing listens on a privileged port of the loopback interface.
    const QUrl unreachable(QStringLiteral("http://127.0.0.1:1/token"));
    const Result refused
        = exchangeCode(OAuthConfiguration::fromEndpoints(unreachable, unreachable, unreachable, kDomain));
    ASSERT_TRUE(std::holds_alternative<AuthorizationError>(refused));
    const AuthorizationError& error = std::get<AuthorizationError>(refused);
    EXPECT_EQ(error.kind(), AuthorizationError::Kind::tokenExchangeFailed);
    EXPECT_FALSE(error.message().isEmpty());
    EXPECT_NE(error.message(), TokenExchange::rejectedCodeMessage);

    const auto signOut
        = revokeSession(OAuthConfiguration::fromEndpoints(unreachable, unreachable, unreachable, kDomain));
    ASSERT_TRUE(signOut);
    EXPECT_EQ(signOut->kind(), AuthorizationError::Kind::logoutFailed);
    EXPECT_EQ(signOut->message(), error.message());
}

TEST_F(TokenExchangeTest, AnAnswerThatNeverComesTimesOut)
{
    service.on("POST", "/token").reply(Answer::never());
    service.on("POST", "/logout").reply(Answer::never());
    TokenExchange impatient(clock, 50ms);
    EXPECT_EQ(describe(exchangeCode(endpoints(service), {}, QStringLiteral("c"), &impatient)),
        describe(AuthorizationError::tokenExchangeFailed(TokenExchange::timedOutMessage)));
    try {
        runTask(impatient.revoke(session(QStringLiteral("u-1")), endpoints(service)));
        ADD_FAILURE() << "the sign-out did not time out";
    } catch (const AuthorizationError& error) {
        EXPECT_EQ(error, AuthorizationError::logoutFailed(TokenExchange::timedOutMessage));
    }
}

TEST_F(TokenExchangeTest, ACancelledRequestFailsAsCancelled)
{
    const AuthorizationError cancelled = AuthorizationError::tokenExchangeFailed(QStringLiteral("cancelled"));
    service.on("POST", "/token").reply(Answer::never());

    const CancelToken early = CancelToken::create();
    early.cancel();
    EXPECT_EQ(describe(exchangeCode(endpoints(service), early)), describe(cancelled));
    EXPECT_EQ(service.requestCount(), 0);

    const CancelToken late = CancelToken::create();
    auto pending = exchange.exchange(QStringLiteral("c"), QStringLiteral("v"), endpoints(service), late);
    EXPECT_TRUE(service.waitForRequests(1));
    late.cancel();
    try {
        runTask(std::move(pending));
        ADD_FAILURE() << "the exchange was not cancelled";
    } catch (const AuthorizationError& error) {
        EXPECT_EQ(error, cancelled);
    }
}

TEST_F(TokenExchangeTest, AnAddressThatCannotAnswerOverHttpIsNeverOpened)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/etc/hostname"));
    const OAuthConfiguration configuration = OAuthConfiguration::fromEndpoints(file, file, file, kDomain);
    EXPECT_EQ(describe(exchangeCode(configuration)),
        describe(AuthorizationError::tokenExchangeFailed(TokenExchange::rejectedCodeMessage)));
    EXPECT_EQ(revokeSession(configuration), AuthorizationError::logoutFailed(TokenExchange::rejectedSignOutMessage));
}

TEST_F(TokenExchangeTest, SignOutSendsTheBearerTokenAndNoBody)
{
    service.on("POST", "/logout").reply(Answer::json(204, {}));
    EXPECT_EQ(revokeSession(endpoints(service)), std::nullopt);
    ASSERT_EQ(service.requestCount(), 1);
    const FakeService::Request request = service.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/logout");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(TokenExchangeTest, SignOutAnswers)
{
    const AuthorizationError rejected = AuthorizationError::logoutFailed(TokenExchange::rejectedSignOutMessage);
    const std::vector<std::pair<Answer, std::optional<AuthorizationError>>> cases {
        { Answer::empty(204), std::nullopt },
        { Answer::json(200, "not json at all"), std::nullopt },
        { Answer::json(401, R"({"message":"Token expired"})"), rejected },
        { Answer::text(503, "busy"), rejected },
    };
    int index = 0;
    for (const auto& [answer, expected] : cases) {
        SCOPED_TRACE(answer.status);
        const QByteArray path = "/logout/" + QByteArray::number(++index);
        service.on("POST", path).reply(answer);
        EXPECT_EQ(revokeSession(OAuthConfiguration::fromEndpoints(
                      service.url("/authorize"), service.url("/token"), service.url(path), kDomain)),
            expected);
    }
}

TEST_F(TokenExchangeTest, CookiesAreNeitherKeptNorSent)
{
    service.on("POST", "/token")
        .reply(Answer::json(200, R"({"accessToken":"tok-1","email":"ada@fernhollow.example"})")
                   .withHeader("Set-Cookie", "sid=tracking; Path=/"));
    service.on("POST", "/logout").reply(204);
    exchangeCode(endpoints(service));
    exchangeCode(endpoints(service));
    EXPECT_EQ(revokeSession(endpoints(service)), std::nullopt);
    ASSERT_EQ(service.requestCount(), 3);
    for (const FakeService::Request& request : service.requests())
        EXPECT_FALSE(request.hasHeader("Cookie")) << request.target.toStdString();
}

TEST_F(TokenExchangeTest, ATokenThatCannotBeAHeaderIsNotSent)
{
    service.on("POST", "/logout").reply(204);
    EXPECT_EQ(revokeSession(endpoints(service), QStringLiteral("tok\r\nX-Injected: 1")),
        AuthorizationError::logoutFailed(TokenExchange::rejectedSignOutMessage));
    EXPECT_EQ(service.requestCount(), 0);
}
