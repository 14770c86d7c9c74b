#include "SystemBrowserAuthorizationClient.h"
#include "AuthManager.h"
#include "AuthorizationError.h"
#include "AuthorizationErrorPrinter.h"
#include "FakeClock.h"
#include "FakeService.h"
#include "FakeSessionRevoker.h"
#include "FakeTokenStore.h"
#include "FakeUuidSource.h"
#include "ProcessEvents.h"
#include "RecordingUrlOpener.h"
#include "RunTask.h"
#include "SecureRandom.h"
#include "SessionRequiredPresentation.h"
#include "TestDeployment.h"
#include "TokenExchange.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tallyfern;

namespace {

const Instant kNow = Instant::fromUnix(1'700'000'000);
const QByteArray kTokenAnswer = R"({"accessToken":"tok-1","email":"ada@fernhollow.example"})";

const ServerDeployment& kDeployment = kTestDeployment;

// Records every address it is asked to open; refuses when told to.
QList<std::pair<QString, QString>> items(const QUrl& url)
{
    return QUrlQuery(url).queryItems(QUrl::FullyDecoded);
}

QString item(const QUrl& url, const QString& name)
{
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

// The end of one sign-in, as one comparable text: "waiting", "session <token>", "Cancelled", or
// the AuthorizationError's description.
struct SignIn {
    bool done = false;
    std::optional<UserSession> session;
    std::exception_ptr error;

    std::string outcome() const
    {
        if (!done)
            return "waiting";
        if (session)
            return "session " + session->accessToken.toStdString();
        try {
            std::rethrow_exception(error);
        } catch (const AuthorizationError& failure) {
            return failure.errorDescription().toStdString();
        } catch (const Cancelled&) {
            return "Cancelled";
        } catch (const std::exception& failure) {
            return failure.what();
        } catch (...) {
            return "other failure";
        }
    }
};

class SystemBrowserAuthorizationClientTest : public ::testing::Test {
protected:
    OAuthConfiguration configuration() const
    {
        return OAuthConfiguration::fromEndpoints(service.url("/authorize"), service.url("/token"),
            service.url("/logout"), QStringLiteral("fernhollow.example"));
    }

    // Starts a sign-in; it runs on the test's event loop until it ends.
    std::shared_ptr<SignIn> start(CancelToken token = {})
    {
        auto signIn = std::make_shared<SignIn>();
        running.push_back(drive(client->authorize(configuration(), std::move(token)), signIn));
        return signIn;
    }

    static QCoro::Task<void> drive(QCoro::Task<UserSession> task, std::shared_ptr<SignIn> signIn)
    {
        try {
            signIn->session = co_await task;
        } catch (...) {
            signIn->error = std::current_exception();
        }
        signIn->done = true;
    }

    static bool finishes(const SignIn& signIn)
    {
        return processEventsUntil([&] { return signIn.done; });
    }

    QString lastState() const { return item(opener.opened.back(), QStringLiteral("state")); }

    FakeService service;
    FakeClock clock { kNow };
    TokenExchange exchange { clock };
    RecordingUrlOpener opener;
    SystemSecureRandom random;
    FakeUuidSource uuids;
    std::unique_ptr<SystemBrowserAuthorizationClient> client
        = std::make_unique<SystemBrowserAuthorizationClient>(exchange, opener, random, uuids);
    std::vector<QCoro::Task<void>> running;
};

} // namespace

TEST(SystemBrowserAuthorizationRequest, QueryItemsFollowTheConfiguration)
{
    const PKCEPair pkce { QStringLiteral("verifier"), QStringLiteral("the-challenge") };
    const QString state = QStringLiteral("the state");
    const OAuthConfiguration workspace(
        ServerConfiguration(QStringLiteral("https://time.fernhollow.example"), false, kDeployment),
        QStringLiteral("Fernhollow.Example"));
    const OAuthConfiguration publicCustomer(
        ServerConfiguration(QStringLiteral("https://public.fernhollow.example"), true, kDeployment),
        QStringLiteral("fernhollow.example"));

    const QList<std::pair<QString, QString>> common {
        { QStringLiteral("response_type"), QStringLiteral("code") },
        { QStringLiteral("client_id"), workspace.clientID() },
        { QStringLiteral("redirect_uri"), QStringLiteral("tallyfern-time-tracker://oauth/callback") },
        { QStringLiteral("scope"), QStringLiteral("profile time") },
        { QStringLiteral("state"), state },
        { QStringLiteral("code_challenge"), QStringLiteral("the-challenge") },
        { QStringLiteral("code_challenge_method"), QStringLiteral("S256") },
    };
    const QList<std::pair<QString, QString>> hd { { QStringLiteral("hd"), QStringLiteral("fernhollow.example") } };

    // A workspace configuration names its domain even when asked to let the user choose.
    for (const bool select : { false, true }) {
        const QUrl url = SystemBrowserAuthorizationClient::authorizationRequestURL(
            workspace.withSelectWorkspace(select), pkce, state);
        EXPECT_EQ(items(url), common + hd) << select;
        EXPECT_EQ(url.adjusted(QUrl::RemoveQuery), workspace.authorizationURL().adjusted(QUrl::RemoveQuery));
        // A space is %20, never "+", which servers read as a plus sign in some places.
        EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(QStringLiteral("scope=profile%20time")));
    }

    QList<std::pair<QString, QString>> publicItems = common;
    publicItems[1].second = OAuthConfiguration::publicClientID;
    publicItems[2].second = QStringLiteral("tallyfern-time-tracker-staging://oauth/callback");
    const QList<std::pair<QString, QString>> selectItem { { QStringLiteral("select_workspace"), QStringLiteral("1") } };
    EXPECT_EQ(
        items(SystemBrowserAuthorizationClient::authorizationRequestURL(publicCustomer, pkce, state)), publicItems);
    EXPECT_EQ(items(SystemBrowserAuthorizationClient::authorizationRequestURL(
                  publicCustomer.withSelectWorkspace(true), pkce, state)),
        publicItems + selectItem);
}

TEST(SystemBrowserAuthorizationRequest, ReplacesAConfiguredQueryAndRefusesUnusableAddresses)
{
    const PKCEPair pkce { QStringLiteral("v"), QStringLiteral("c") };
    const auto withAuthorize = [](const QString& address, const QString& scheme = QStringLiteral("tallyfern")) {
        return OAuthConfiguration::fromEndpoints(QUrl(address), QUrl(QStringLiteral("https://a.example/token")),
            QUrl(QStringLiteral("https://a.example/logout")), QStringLiteral("a.example"), std::nullopt, scheme);
    };

    const QUrl replaced = SystemBrowserAuthorizationClient::authorizationRequestURL(
        withAuthorize(QStringLiteral("https://a.example/authorize?prompt=login&state=old")), pkce, QStringLiteral("s"));
    EXPECT_FALSE(QUrlQuery(replaced).hasQueryItem(QStringLiteral("prompt")));
    EXPECT_EQ(QUrlQuery(replaced).allQueryItemValues(QStringLiteral("state")), QStringList { QStringLiteral("s") });

    for (const auto& [address, scheme] : { std::pair { QStringLiteral(""), QStringLiteral("tallyfern") },
             std::pair { QStringLiteral("/relative"), QStringLiteral("tallyfern") },
             std::pair { QStringLiteral("https://a.example/authorize"), QStringLiteral("bad scheme") } }) {
        EXPECT_THROW(SystemBrowserAuthorizationClient::authorizationRequestURL(
                         withAuthorize(address, scheme), pkce, QStringLiteral("s")),
            AuthorizationError)
            << address.toStdString() << " " << scheme.toStdString();
    }
}

// A callback address as the desktop may hand it over, against the sign-in that waits; "{state}"
// stands for the state that sign-in sent.
TEST_F(SystemBrowserAuthorizationClientTest, CallbackAddresses)
{
    struct Case {
        const char* name;
        QString callback;
        bool accepted; // ended the wait
        std::string outcome;
        std::optional<QString> exchangedCode; // the code sent to the token endpoint, if any
    };
    const std::string invalid = "The browser sign-in callback was invalid.";
    const std::string cancelled = "Sign-in was cancelled.";
    const QString base = QStringLiteral("tallyfern-time-tracker-staging://oauth/callback");
    const std::vector<Case> cases {
        { "right state and code", base + "?code=c%2B1&state={state}", true, "session tok-1", "c+1" },
        { "scheme in capitals", "TALLYFERN-time-tracker-staging://oauth/callback?code=c&state={state}", true,
            "session tok-1", "c" },
        { "wrong scheme", "tallyfern-time-tracker://oauth/callback?code=c&state={state}", false, "waiting", {} },
        { "wrong host", "tallyfern-time-tracker-staging://other/callback?code=c&state={state}", false, "waiting", {} },
        { "wrong path", "tallyfern-time-tracker-staging://oauth/callback/x?code=c&state={state}", false, "waiting",
            {} },
        { "web address", "https://oauth/callback?code=c&state={state}", false, "waiting", {} },
        { "no state", base + "?code=c", true, invalid, {} },
        { "state without value", base + "?code=c&state", true, invalid, {} },
        { "empty state", base + "?code=c&state=", true, invalid, {} },
        { "other state", base + "?code=c&state=x{state}", true, invalid, {} },
        { "first of two states wrong", base + "?state=x&state={state}&code=c", true, invalid, {} },
        { "first of two states right", base + "?state={state}&state=x&code=c", true, "session tok-1", "c" },
        { "no code", base + "?state={state}", true, invalid, {} },
        { "code without value", base + "?state={state}&code", true, invalid, {} },
        { "empty code is passed on", base + "?state={state}&code=", true, "session tok-1", "" },
        { "access denied before the state test", base + "?error=access_denied", true, cancelled, {} },
        { "other error with state, no code", base + "?error=server_error&state={state}", true, invalid, {} },
        { "other error with state and code", base + "?error=temporarily_unavailable&state={state}&code=c", true,
            "session tok-1", "c" },
    };
    service.on("POST", "/token").reply(200, kTokenAnswer);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype requestsBefore = service.requestCount();
        const auto signIn = start();
        ASSERT_TRUE(client->isWaitingForCallback());
        const QString callback = QString(c.callback).replace(QStringLiteral("{state}"), lastState());

        EXPECT_EQ(client->handleCallback(QUrl(callback)), c.accepted);
        if (c.accepted)
            ASSERT_TRUE(finishes(*signIn));
        else
            processEventsFor(std::chrono::milliseconds(20));
        EXPECT_EQ(signIn->outcome(), c.outcome);
        ASSERT_EQ(service.requestCount(), requestsBefore + (c.exchangedCode ? 1 : 0));
        if (c.exchangedCode) {
            const QJsonObject body = QJsonDocument::fromJson(service.lastRequest().body).object();
            EXPECT_EQ(body.value(QStringLiteral("code")).toString(), *c.exchangedCode);
            // The verifier sent is the one whose challenge went to the browser.
            EXPECT_EQ(PKCEPair::challengeFor(body.value(QStringLiteral("codeVerifier")).toString()),
                item(opener.opened.back(), QStringLiteral("code_challenge")));
        }
        client->cancelAuthorization();
        ASSERT_TRUE(finishes(*signIn));
    }
}

TEST_F(SystemBrowserAuthorizationClientTest, CallbackWithoutAWaitingSignInIsDropped)
{
    service.on("POST", "/token").reply(200, kTokenAnswer);
    const QUrl callback(QStringLiteral("tallyfern-time-tracker-staging://oauth/callback?code=c&state=s"));
    EXPECT_FALSE(client->handleCallback(callback));

    // Nor does one that comes after its sign-in ended.
    const auto signIn = start();
    const QUrl answer(QStringLiteral("tallyfern-time-tracker-staging://oauth/callback?code=c&state=") + lastState());
    ASSERT_TRUE(client->handleCallback(answer));
    EXPECT_FALSE(client->handleCallback(answer));
    ASSERT_TRUE(finishes(*signIn));
    EXPECT_EQ(signIn->outcome(), "session tok-1");
    EXPECT_EQ(service.requestCount(), 1);
    EXPECT_FALSE(client->isWaitingForCallback());
}

TEST_F(SystemBrowserAuthorizationClientTest, BrowserThatDoesNotStartEndsAsCancelled)
{
    opener.succeeds = false;
    const auto signIn = start();
    ASSERT_TRUE(finishes(*signIn));
    EXPECT_EQ(signIn->outcome(), "Sign-in was cancelled.");
    EXPECT_EQ(opener.opened.size(), 1u);
    EXPECT_FALSE(client->isWaitingForCallback());
}

// On a desktop without a browser the opener starts and then fails: the sign-in stops waiting and
// says why. Only the failure of its own opener ends a sign-in, and only while it waits.
TEST_F(SystemBrowserAuthorizationClientTest, AnOpenerThatFailsAfterItStartedEndsTheWait)
{
    const std::string notOpened = SystemBrowserAuthorizationClient::browserNotOpenedMessage.toStdString();
    const auto failed = start();
    ASSERT_EQ(opener.followed.size(), 1u);
    const QString failedState = lastState();
    opener.endHandler(false);
    ASSERT_TRUE(finishes(*failed));
    EXPECT_EQ(failed->outcome(), notOpened);
    EXPECT_FALSE(client->isWaitingForCallback());
    EXPECT_FALSE(client->handleCallback(
        QUrl(QStringLiteral("tallyfern-time-tracker-staging://oauth/callback?code=c&state=") + failedState)));

    // A browser that opened leaves the sign-in waiting for its callback.
    service.on("POST", "/token").reply(200, kTokenAnswer);
    const auto opened = start();
    opener.endHandler(true);
    processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(opened->outcome(), "waiting");
    ASSERT_TRUE(client->handleCallback(
        QUrl(QStringLiteral("tallyfern-time-tracker-staging://oauth/callback?code=c&state=") + lastState())));
    ASSERT_TRUE(finishes(*opened));
    EXPECT_EQ(opened->outcome(), "session tok-1");

    // The late failure of a superseded sign-in's opener leaves the newer sign-in waiting.
    const auto superseded = start();
    auto supersededOpenerEnd = std::exchange(opener.followed.back(), nullptr);
    const auto newer = start();
    ASSERT_TRUE(finishes(*superseded));
    EXPECT_EQ(superseded->outcome(), "Sign-in was cancelled.");
    supersededOpenerEnd(false);
    processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(newer->outcome(), "waiting");
    EXPECT_TRUE(client->isWaitingForCallback());

    // Nor does a failure reported after the client has gone do anything.
    client.reset();
    ASSERT_TRUE(finishes(*newer));
    EXPECT_EQ(newer->outcome(), "Cancelled");
    opener.endHandler(false);
}

// The session manager over the real sign-in: the signed-out screen stops showing the wait and shows
// why instead, with the sign-in button back.
TEST_F(SystemBrowserAuthorizationClientTest, TheSignedOutScreenShowsWhyTheBrowserDidNotOpen)
{
    FakeTokenStore store;
    FakeSessionRevoker revoker;
    AuthManager manager(configuration(), store, *client, revoker, clock, true);
    const auto screen = [&] { return presentSessionRequired(SessionRequiredInputs { .authState = manager.state() }); };

    auto signIn = manager.signIn();
    ASSERT_TRUE(processEventsUntil([&] { return !opener.opened.empty(); }));
    EXPECT_EQ(screen().progress, QStringLiteral("Waiting for browser sign-in…"));
    opener.endHandler(false);
    ASSERT_TRUE(processEventsUntil([&] { return signIn.isReady(); }));
    EXPECT_EQ(manager.state(), AuthState::failed(SystemBrowserAuthorizationClient::browserNotOpenedMessage));
    EXPECT_EQ(screen().progress, std::nullopt);
    EXPECT_EQ(screen().message, SystemBrowserAuthorizationClient::browserNotOpenedMessage);
    ASSERT_TRUE(screen().signIn.has_value());
    EXPECT_TRUE(screen().signIn->enabled);
    EXPECT_EQ(store.saveCount, 0);
}

TEST_F(SystemBrowserAuthorizationClientTest, CancelAuthorizationEndsTheWaitAsTheUserWould)
{
    const auto signIn = start();
    const QString state = lastState();
    client->cancelAuthorization();
    ASSERT_TRUE(finishes(*signIn));
    EXPECT_EQ(signIn->outcome(), "Sign-in was cancelled.");
    EXPECT_FALSE(client->handleCallback(
        QUrl(QStringLiteral("tallyfern-time-tracker-staging://oauth/callback?code=c&state=") + state)));
    EXPECT_EQ(service.requestCount(), 0);
    client->cancelAuthorization();
}

TEST_F(SystemBrowserAuthorizationClientTest, NewSignInEndsTheWaitingOneWithFreshSecrets)
{
    service.on("POST", "/token").reply(200, kTokenAnswer);
    const auto first = start();
    const QUrl firstAddress = opener.opened.back();
    const auto second = start();
    ASSERT_TRUE(finishes(*first));
    EXPECT_EQ(first->outcome(), "Sign-in was cancelled.");
    ASSERT_EQ(opener.opened.size(), 2u);
    const QUrl secondAddress = opener.opened.back();
    EXPECT_NE(item(firstAddress, QStringLiteral("state")), item(secondAddress, QStringLiteral("state")));
    EXPECT_NE(
        item(firstAddress, QStringLiteral("code_challenge")), item(secondAddress, QStringLiteral("code_challenge")));

    // The first sign-in's answer arriving late is tested against the second's state.
    EXPECT_TRUE(
        client->handleCallback(QUrl(QStringLiteral("tallyfern-time-tracker-staging://oauth/callback?code=c&state=")
            + item(firstAddress, QStringLiteral("state")))));
    ASSERT_TRUE(finishes(*second));
    EXPECT_EQ(second->outcome(), "The browser sign-in callback was invalid.");
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(SystemBrowserAuthorizationClientTest, CancelledCallerEndsWithCancelledAndDropsTheBrowsersAnswer)
{
    const CancelToken before = CancelToken::create();
    before.cancel();
    const auto early = start(before);
    ASSERT_TRUE(finishes(*early));
    EXPECT_EQ(early->outcome(), "Cancelled");
    EXPECT_TRUE(opener.opened.empty());

    const CancelToken during = CancelToken::create();
    const auto signIn = start(during);
    ASSERT_EQ(opener.opened.size(), 1u);
    during.cancel();
    // Before the waiter has even resumed, the answer is no longer taken.
    EXPECT_FALSE(client->handleCallback(
        QUrl(QStringLiteral("tallyfern-time-tracker-staging://oauth/callback?code=c&state=") + lastState())));
    ASSERT_TRUE(finishes(*signIn));
    EXPECT_EQ(signIn->outcome(), "Cancelled");
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(SystemBrowserAuthorizationClientTest, ClientGoneWhileWaitingEndsWithCancelled)
{
    const auto signIn = start();
    client.reset();
    ASSERT_TRUE(finishes(*signIn));
    EXPECT_EQ(signIn->outcome(), "Cancelled");
}

TEST_F(SystemBrowserAuthorizationClientTest, RevokeIsTheServerSignOut)
{
    service.on("POST", "/logout").reply(204);
    const UserSession session { QStringLiteral("u-1"), QStringLiteral("ada@fernhollow.example"), QStringLiteral("Ada"),
        QStringLiteral("tok-1"), kNow, std::nullopt, std::nullopt, std::nullopt };
    runTask(client->revoke(session, configuration()));
    ASSERT_EQ(service.requestCount(), 1);
    EXPECT_EQ(service.lastRequest().header("Authorization"), "Bearer tok-1");
}
