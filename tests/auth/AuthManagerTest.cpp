#include "AuthManager.h"
#include "AuthorizationErrorPrinter.h"
#include "FakeAuthorizationClient.h"
#include "FakeClock.h"
#include "FakeSessionRevoker.h"
#include "FakeTokenStore.h"
#include "InMemorySecretStore.h"
#include "KeychainTokenStore.h"
#include "ProcessEvents.h"
#include "RunTask.h"
#include "ServerConfiguration.h"
#include "ServerDeployment.h"
#include "TestDeployment.h"

#include <QDebug>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using namespace tallyfern;

namespace {

const ServerDeployment& kDeployment = kTestDeployment;

const QString kCancelledText = QStringLiteral("Sign-in was cancelled.");
const QString kWorkspaceRequiredText
    = QStringLiteral("Choose a workspace in your browser before returning to Tallyfern.");

OAuthConfiguration workspaceConfiguration()
{
    return OAuthConfiguration::fromEndpoints(QUrl(QStringLiteral("https://auth.fernhollow.example/authorize")),
        QUrl(QStringLiteral("https://auth.fernhollow.example/token")),
        QUrl(QStringLiteral("https://auth.fernhollow.example/logout")), QStringLiteral("fernhollow.example"));
}

OAuthConfiguration publicConfiguration()
{
    return OAuthConfiguration(
        ServerConfiguration(QStringLiteral("https://") + kDeployment.secondPublicHost, true, kDeployment),
        QStringLiteral("fernhollow.example"));
}

UserSession session(const QString& userID, std::optional<QString> workspaceID = std::nullopt,
    Instant expiresAt = Instant::fromUnix(1'800'000'000))
{
    return UserSession { userID, userID + QStringLiteral("@fernhollow.example"), userID,
        QStringLiteral("token-") + userID, expiresAt, std::nullopt, std::move(workspaceID), std::nullopt };
}

// The case with its message or user id: enough to tell states apart, never the token.
std::string describe(const AuthState& state)
{
    struct Describe {
        QString operator()(const AuthState::SignedIn& value) const { return "signedIn " + value.session.userID; }
        QString operator()(const AuthState::Failed& value) const { return "failed: " + value.message; }
        QString operator()(const AuthState::SignOutFailed& value) const { return "signOutFailed: " + value.message; }
        QString operator()(const AuthState::SignedOut&) const { return QStringLiteral("signedOut"); }
        QString operator()(const AuthState::Authorizing&) const { return QStringLiteral("authorizing"); }
    };
    return std::visit(Describe {}, state.value()).toStdString();
}

::testing::AssertionResult isState(const AuthState& actual, const AuthState& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "state is " << describe(actual) << ", expected " << describe(expected);
}

// Every write of published state, in order, as "state <case>", "signingOut <flag>" and "changed".
class PublishedLog {
public:
    explicit PublishedLog(AuthManager& manager)
    {
        QObject::connect(&manager, &AuthManager::stateChanged, &m_context,
            [this](const AuthState& state) { entries.push_back("state " + describe(state)); });
        QObject::connect(&manager, &AuthManager::isSigningOutChanged, &m_context,
            [this](bool flag) { entries.push_back(flag ? "signingOut true" : "signingOut false"); });
        QObject::connect(&manager, &AuthManager::changed, &m_context, [this] { entries.push_back("changed"); });
    }

    std::vector<std::string> entries;

private:
    QObject m_context;
};

using Entries = std::vector<std::string>;

class AuthManagerTest : public ::testing::Test {
protected:
    std::unique_ptr<AuthManager> makeManager(
        OAuthConfiguration configuration = workspaceConfiguration(), bool allowExpiredOfflineIdentity = true)
    {
        return std::make_unique<AuthManager>(
            std::move(configuration), store, client, revoker, clock, allowExpiredOfflineIdentity);
    }

    // Starts a sign-in and waits until it has reached the browser.
    QCoro::Task<void> startSignIn(AuthManager& manager, bool selectWorkspace = false)
    {
        const int calls = client.callCount();
        auto task = manager.signIn(selectWorkspace);
        EXPECT_TRUE(processEventsUntil([&] { return client.callCount() == calls + 1; }));
        return task;
    }

    // Waits until the sign-in client's call has ended and its caller has run on.
    void settle(FakeAuthorizationClient::Call& call)
    {
        EXPECT_TRUE(processEventsUntil([&] { return call.returned; }));
    }

    void finish(QCoro::Task<void>& task)
    {
        EXPECT_TRUE(processEventsUntil([&] { return task.isReady(); }));
    }

    void signInAs(AuthManager& manager, const UserSession& newSession, bool selectWorkspace = false)
    {
        auto task = startSignIn(manager, selectWorkspace);
        FakeAuthorizationClient::answer(client.lastCall(), newSession);
        finish(task);
    }

    FakeClock clock { Instant::fromUnix(1'750'000'000) };
    FakeTokenStore store;
    FakeAuthorizationClient client;
    FakeSessionRevoker revoker;
};

} // namespace

TEST_F(AuthManagerTest, RestoresTheSavedSessionAtConstructionWithoutErasingAnything)
{
    const Instant now = clock.now();
    struct Case {
        const char* name;
        std::optional<UserSession> saved;
        bool loadFails;
        bool publicServer;
        bool allowExpired;
        AuthState expected;
    };
    const UserSession valid = session(QStringLiteral("u1"));
    const UserSession expired = session(QStringLiteral("u2"), std::nullopt, now);
    const UserSession blankWorkspace = session(QStringLiteral("u3"), QStringLiteral(" \n "));
    const UserSession withWorkspace = session(QStringLiteral("u4"), QStringLiteral("ws-4"));
    const std::vector<Case> cases {
        { "nothing saved", std::nullopt, false, false, true, AuthState::signedOut() },
        { "valid", valid, false, false, false, AuthState::signedIn(valid) },
        { "expired, offline identity allowed", expired, false, false, true, AuthState::signedIn(expired) },
        { "expired at this instant, not allowed", expired, false, false, false, AuthState::signedOut() },
        { "public server, blank workspace", blankWorkspace, false, true, true, AuthState::signedOut() },
        { "public server, workspace", withWorkspace, false, true, true, AuthState::signedIn(withWorkspace) },
        { "workspace server, no workspace needed", blankWorkspace, false, false, true,
            AuthState::signedIn(blankWorkspace) },
        { "load fails", valid, true, false, true, AuthState::signedOut() },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FakeTokenStore caseStore;
        caseStore.saved = testCase.saved;
        if (testCase.loadFails)
            caseStore.loadFailure = std::make_exception_ptr(KeychainTokenStoreError::unexpectedStatus(-4));
        AuthManager manager(testCase.publicServer ? publicConfiguration() : workspaceConfiguration(), caseStore, client,
            revoker, clock, testCase.allowExpired);
        EXPECT_TRUE(isState(manager.state(), testCase.expected));
        EXPECT_FALSE(manager.isSigningOut());
        EXPECT_EQ(caseStore.saved, testCase.saved);
        EXPECT_EQ(caseStore.saveCount + caseStore.clearCount, 0);
    }
}

TEST_F(AuthManagerTest, AnUndecodableKeychainItemLeavesTheUserSignedOutAndStaysInPlace)
{
    InMemorySecretStore keychain;
    const QString service = AuthManager::savedSessionService(workspaceConfiguration(), kDeployment);
    EXPECT_EQ(service, kDeployment.productionAppIdentifier);
    keychain.items[{ service, KeychainTokenStore::defaultAccount }] = QByteArrayLiteral("{\"userID\":");
    KeychainTokenStore keychainStore(keychain, service);

    AuthManager manager(workspaceConfiguration(), keychainStore, client, revoker, clock);

    EXPECT_TRUE(isState(manager.state(), AuthState::signedOut()));
    EXPECT_EQ(keychain.items.size(), 1u);
    EXPECT_EQ(keychain.calls(InMemorySecretStore::Operation::Clear), 0);
}

TEST_F(AuthManagerTest, SignInSavesAndPublishesTheNewSession)
{
    auto manager = makeManager();
    PublishedLog log(*manager);

    auto task = startSignIn(*manager);
    EXPECT_TRUE(isState(manager->state(), AuthState::authorizing()));
    EXPECT_TRUE(manager->isSignInWaiting());
    EXPECT_FALSE(client.lastCall().configuration.selectWorkspace());
    EXPECT_EQ(store.saveCount, 0);

    FakeAuthorizationClient::answer(client.lastCall(), session(QStringLiteral("u1")));
    finish(task);

    EXPECT_TRUE(isState(manager->state(), AuthState::signedIn(session(QStringLiteral("u1")))));
    EXPECT_EQ(store.saved, session(QStringLiteral("u1")));
    EXPECT_FALSE(manager->isSignInWaiting());
    EXPECT_EQ(log.entries, Entries({ "state authorizing", "changed", "state signedIn u1", "changed" }));
}

TEST_F(AuthManagerTest, AQueuedObserverReceivesEveryStateAsItWasWritten)
{
    auto manager = makeManager();
    QObject context;
    Entries received;
    QObject::connect(
        manager.get(), &AuthManager::stateChanged, &context,
        [&](const AuthState& state) { received.push_back(describe(state)); }, Qt::QueuedConnection);

    signInAs(*manager, session(QStringLiteral("u1")));
    EXPECT_TRUE(processEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, Entries({ "authorizing", "signedIn u1" }));
}

TEST_F(AuthManagerTest, AWorkspaceSwitchAsksTheBrowserForAWorkspaceChoice)
{
    auto manager = makeManager(publicConfiguration());
    auto task = startSignIn(*manager, true);
    EXPECT_TRUE(client.lastCall().configuration.selectWorkspace());
    EXPECT_FALSE(manager->configuration().selectWorkspace());
    FakeAuthorizationClient::answer(client.lastCall(), session(QStringLiteral("u1"), QStringLiteral("ws-1")));
    finish(task);
    EXPECT_EQ(store.saved, session(QStringLiteral("u1"), QStringLiteral("ws-1")));
}

TEST_F(AuthManagerTest, AFailedSignInShowsItsTextUnlessAWorkspaceSwitchFallsBack)
{
    const UserSession old = session(QStringLiteral("old"), QStringLiteral("ws-old"));
    const UserSession noWorkspace = session(QStringLiteral("new"), QStringLiteral("  "));
    struct Case {
        const char* name;
        bool signedInBefore;
        bool selectWorkspace;
        std::optional<AuthorizationError> failure;
        bool saveFails;
        AuthState expected;
    };
    const std::vector<Case> cases {
        { "cancelled in the browser", false, false, AuthorizationError::cancelled(), false,
            AuthState::failed(kCancelledText) },
        { "cancelled sign-in while signed in", true, false, AuthorizationError::cancelled(), false,
            AuthState::failed(kCancelledText) },
        { "cancelled switch while signed in", true, true, AuthorizationError::cancelled(), false,
            AuthState::signedIn(old) },
        { "failed switch while signed out", false, true,
            AuthorizationError::tokenExchangeFailed(QStringLiteral("The sign-in server rejected the code.")), false,
            AuthState::failed(QStringLiteral("The sign-in server rejected the code.")) },
        { "public sign-in without workspace", false, false, std::nullopt, false,
            AuthState::failed(kWorkspaceRequiredText) },
        { "public switch without workspace", true, true, std::nullopt, false, AuthState::signedIn(old) },
        { "save fails", false, false, std::nullopt, true, AuthState::failed(QStringLiteral("Keychain error (-2).")) },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FakeTokenStore caseStore;
        if (testCase.signedInBefore)
            caseStore.saved = old;
        if (testCase.saveFails)
            caseStore.saveFailure = std::make_exception_ptr(KeychainTokenStoreError::unexpectedStatus(-2));
        AuthManager manager(publicConfiguration(), caseStore, client, revoker, clock);

        auto task = startSignIn(manager, testCase.selectWorkspace);
        if (testCase.failure)
            FakeAuthorizationClient::fail(client.lastCall(), std::make_exception_ptr(*testCase.failure));
        else
            FakeAuthorizationClient::answer(client.lastCall(),
                testCase.saveFails ? session(QStringLiteral("new"), QStringLiteral("ws-new")) : noWorkspace);
        finish(task);

        EXPECT_TRUE(isState(manager.state(), testCase.expected));
        EXPECT_EQ(caseStore.saved, testCase.signedInBefore ? std::optional(old) : std::nullopt);
    }
}

TEST_F(AuthManagerTest, CancelSignInEndsTheWaitAsTheUserCancellingInTheBrowser)
{
    const UserSession old = session(QStringLiteral("old"));
    struct Case {
        const char* name;
        bool signedInBefore;
        bool selectWorkspace;
        AuthState expected;
    };
    const std::vector<Case> cases {
        { "sign-in", false, false, AuthState::failed(kCancelledText) },
        { "switch while signed in", true, true, AuthState::signedIn(old) },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FakeTokenStore caseStore;
        if (testCase.signedInBefore)
            caseStore.saved = old;
        AuthManager manager(workspaceConfiguration(), caseStore, client, revoker, clock);

        auto task = startSignIn(manager, testCase.selectWorkspace);
        manager.cancelSignIn();

        EXPECT_TRUE(isState(manager.state(), testCase.expected));
        EXPECT_FALSE(manager.isSignInWaiting());
        EXPECT_TRUE(client.lastCall().token.isCancelled());
        finish(task);
        EXPECT_EQ(caseStore.saveCount, 0);
    }
}

TEST_F(AuthManagerTest, CancelSignInWithNothingWaitingChangesNothing)
{
    store.saved = session(QStringLiteral("u1"));
    auto manager = makeManager();
    PublishedLog log(*manager);
    manager->cancelSignIn();
    EXPECT_TRUE(isState(manager->state(), AuthState::signedIn(session(QStringLiteral("u1")))));
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(AuthManagerTest, ABrowserAnswerAfterACancelIsDropped)
{
    client.ignoresCancellation = true;
    auto manager = makeManager();
    auto task = startSignIn(*manager);
    manager->cancelSignIn();
    finish(task);

    PublishedLog log(*manager);
    FakeAuthorizationClient::answer(client.lastCall(), session(QStringLiteral("late")));
    settle(client.lastCall());

    EXPECT_TRUE(isState(manager->state(), AuthState::failed(kCancelledText)));
    EXPECT_EQ(store.saveCount, 0);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(AuthManagerTest, ACancelAfterTheBrowserAnsweredWaitsForNothingAndKeepsTheSession)
{
    auto manager = makeManager();
    signInAs(*manager, session(QStringLiteral("u1")));
    manager->cancelSignIn();
    EXPECT_TRUE(isState(manager->state(), AuthState::signedIn(session(QStringLiteral("u1")))));
    EXPECT_EQ(store.saved, session(QStringLiteral("u1")));
}

TEST_F(AuthManagerTest, ACancelInTheSameTurnAsTheBrowserAnswerWins)
{
    // The answer is in, but the sign-in has not run again yet: the cancel comes first.
    auto manager = makeManager();
    auto task = startSignIn(*manager);
    FakeAuthorizationClient::answer(client.lastCall(), session(QStringLiteral("u1")));
    manager->cancelSignIn();
    finish(task);
    settle(client.lastCall());
    EXPECT_TRUE(isState(manager->state(), AuthState::failed(kCancelledText)));
    EXPECT_EQ(store.saveCount, 0);
}

TEST_F(AuthManagerTest, ANewSignInEndsTheWaitingOneAndKeepsWhatTheUserHadBefore)
{
    client.ignoresCancellation = true;
    const UserSession old = session(QStringLiteral("old"));
    store.saved = old;
    auto manager = makeManager();

    auto first = startSignIn(*manager, true);
    auto second = startSignIn(*manager, true);
    EXPECT_TRUE(client.call(0).token.isCancelled());
    EXPECT_FALSE(client.call(1).token.isCancelled());
    finish(first);
    EXPECT_TRUE(isState(manager->state(), AuthState::authorizing()));

    // The first one's late answer is dropped; the second, cancelled, falls back to the old session.
    FakeAuthorizationClient::answer(client.call(0), session(QStringLiteral("first")));
    settle(client.call(0));
    EXPECT_TRUE(isState(manager->state(), AuthState::authorizing()));
    manager->cancelSignIn();
    finish(second);
    EXPECT_TRUE(isState(manager->state(), AuthState::signedIn(old)));
    EXPECT_EQ(store.saveCount, 0);

    signInAs(*manager, session(QStringLiteral("third")));
    EXPECT_EQ(store.saved, session(QStringLiteral("third")));
    // Lets the fake's ignored wait end.
    FakeAuthorizationClient::answer(client.call(1), session(QStringLiteral("second")));
    settle(client.call(1));
    EXPECT_EQ(store.saved, session(QStringLiteral("third")));
}

TEST_F(AuthManagerTest, SignOutRevokesOnTheServerThenErases)
{
    struct Case {
        const char* name;
        bool signedIn;
        std::optional<AuthorizationError> revokeFailure;
        SignOutResult expected;
        int serverCalls;
    };
    const std::vector<Case> cases {
        { "server confirms", true, std::nullopt, SignOutResult::serverConfirmed, 1 },
        { "server fails", true,
            AuthorizationError::logoutFailed(QStringLiteral("The sign-out server rejected the request.")),
            SignOutResult::localOnly, 1 },
        { "already signed out", false, std::nullopt, SignOutResult::serverConfirmed, 0 },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FakeTokenStore caseStore;
        FakeSessionRevoker caseRevoker;
        caseRevoker.nextFailure = testCase.revokeFailure;
        if (testCase.signedIn)
            caseStore.saved = session(QStringLiteral("u1"));
        AuthManager manager(workspaceConfiguration(), caseStore, client, caseRevoker, clock);
        PublishedLog log(manager);

        EXPECT_EQ(runTask(manager.signOut()), testCase.expected);

        EXPECT_TRUE(isState(manager.state(), AuthState::signedOut()));
        EXPECT_EQ(caseStore.saved, std::nullopt);
        EXPECT_EQ(caseStore.clearCount, 1);
        ASSERT_EQ(caseRevoker.callCount(), testCase.serverCalls);
        if (testCase.serverCalls > 0) {
            EXPECT_EQ(caseRevoker.call(0).session, session(QStringLiteral("u1")));
            EXPECT_EQ(caseRevoker.call(0).configuration, workspaceConfiguration());
        }
        // Signed out before: the equal state is written and announced all the same.
        EXPECT_EQ(log.entries,
            Entries({ "signingOut true", "changed", "state signedOut", "changed", "signingOut false", "changed" }));
    }
}

TEST_F(AuthManagerTest, WithoutASignOutCallTheSignInClientServesWhenItCan)
{
    // Without one of its own, a sign-out is local only...
    store.saved = session(QStringLiteral("u1"));
    {
        AuthManager manager(workspaceConfiguration(), store, client, clock);
        EXPECT_EQ(runTask(manager.signOut()), SignOutResult::localOnly);
        EXPECT_TRUE(isState(manager.state(), AuthState::signedOut()));
        EXPECT_EQ(store.saved, std::nullopt);
    }

    // ...unless the sign-in client is a server sign-out call too, as the browser client is.
    struct SigningInAndOut final : AuthorizationClient, SessionRevoking {
        QCoro::Task<UserSession> authorize(OAuthConfiguration configuration, CancelToken token) override
        {
            return signIn.authorize(std::move(configuration), std::move(token));
        }
        void cancelAuthorization() override { signIn.cancelAuthorization(); }
        QCoro::Task<void> revoke(UserSession session, OAuthConfiguration configuration, CancelToken token) override
        {
            return signOut.revoke(std::move(session), std::move(configuration), std::move(token));
        }
        FakeAuthorizationClient signIn;
        FakeSessionRevoker signOut;
    } both;
    store.saved = session(QStringLiteral("u2"));
    AuthManager manager(workspaceConfiguration(), store, both, clock);
    EXPECT_EQ(runTask(manager.signOut()), SignOutResult::serverConfirmed);
    ASSERT_EQ(both.signOut.callCount(), 1);
    EXPECT_EQ(both.signOut.call(0).session.userID, QStringLiteral("u2"));
    EXPECT_EQ(store.saved, std::nullopt);
}

TEST_F(AuthManagerTest, AFailedEraseKeepsTheUserOutAndTheRetryRevokesOnlyWhatTheServerHasNotConfirmed)
{
    struct Case {
        const char* name;
        std::exception_ptr eraseFailure;
        bool firstRevokeFails;
        QString text;
        int serverCallsAfterRetry;
        SignOutResult retryResult;
    };
    const std::vector<Case> cases {
        { "keychain error, revoked", std::make_exception_ptr(KeychainTokenStoreError::unexpectedStatus(-5)), false,
            QStringLiteral("Could not erase the saved sign-in session. Keychain error (-5)."), 1,
            SignOutResult::serverConfirmed },
        { "other error, revoke failed", std::make_exception_ptr(std::runtime_error("disk")), true,
            QStringLiteral("Could not erase the saved sign-in session. Please try again."), 2,
            SignOutResult::serverConfirmed },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FakeTokenStore caseStore;
        FakeSessionRevoker caseRevoker;
        caseStore.saved = session(QStringLiteral("u1"));
        caseStore.clearFailure = testCase.eraseFailure;
        if (testCase.firstRevokeFails)
            caseRevoker.nextFailure = AuthorizationError::logoutFailed(QStringLiteral("offline"));
        AuthManager manager(workspaceConfiguration(), caseStore, client, caseRevoker, clock);

        EXPECT_EQ(runTask(manager.signOut()), SignOutResult::failed);
        EXPECT_TRUE(isState(manager.state(), AuthState::signOutFailed(testCase.text)));
        EXPECT_FALSE(manager.isSigningOut());

        // Sign-in stays refused until a sign-out succeeds.
        auto refused = manager.signIn();
        EXPECT_TRUE(refused.isReady());
        EXPECT_FALSE(manager.isSignInWaiting());
        EXPECT_TRUE(isState(manager.state(), AuthState::signOutFailed(testCase.text)));

        caseStore.clearFailure = nullptr;
        caseRevoker.nextFailure.reset();
        EXPECT_EQ(runTask(manager.signOut()), testCase.retryResult);
        EXPECT_TRUE(isState(manager.state(), AuthState::signedOut()));
        EXPECT_EQ(client.callCount(), 0);
        ASSERT_EQ(caseRevoker.callCount(), testCase.serverCallsAfterRetry);
        EXPECT_EQ(caseRevoker.call(testCase.serverCallsAfterRetry - 1).session, session(QStringLiteral("u1")));

        // Nothing is left to revoke afterwards.
        EXPECT_EQ(runTask(manager.signOut()), SignOutResult::serverConfirmed);
        EXPECT_EQ(caseRevoker.callCount(), testCase.serverCallsAfterRetry);
    }
}

TEST_F(AuthManagerTest, WhileASignOutRunsASecondSignOutFailsAndSignInDoesNothing)
{
    store.saved = session(QStringLiteral("u1"));
    revoker.holdCalls = true;
    auto manager = makeManager();

    auto first = manager->signOut();
    ASSERT_EQ(revoker.callCount(), 1);
    EXPECT_TRUE(manager->isSigningOut());
    EXPECT_TRUE(isState(manager->state(), AuthState::signedIn(session(QStringLiteral("u1")))));

    PublishedLog log(*manager);
    EXPECT_EQ(runTask(manager->signOut()), SignOutResult::failed);
    auto refused = manager->signIn();
    EXPECT_TRUE(refused.isReady());
    EXPECT_FALSE(manager->isSignInWaiting());
    EXPECT_EQ(revoker.callCount(), 1);
    EXPECT_TRUE(log.entries.empty());

    revoker.release(0);
    EXPECT_EQ(runTask(std::move(first)), SignOutResult::serverConfirmed);
    EXPECT_FALSE(manager->isSigningOut());
    EXPECT_EQ(client.callCount(), 0);
}

TEST_F(AuthManagerTest, ASignOutEndsAWaitingSignInWhoseLateAnswerIsDropped)
{
    client.ignoresCancellation = true;
    const UserSession old = session(QStringLiteral("old"));
    store.saved = old;
    auto manager = makeManager();

    auto signIn = startSignIn(*manager, true);
    EXPECT_EQ(runTask(manager->signOut()), SignOutResult::serverConfirmed);
    finish(signIn);
    EXPECT_TRUE(client.lastCall().token.isCancelled());
    // The session the switch started from is the one that is revoked.
    ASSERT_EQ(revoker.callCount(), 1);
    EXPECT_EQ(revoker.call(0).session, old);

    FakeAuthorizationClient::answer(client.lastCall(), session(QStringLiteral("late")));
    settle(client.lastCall());
    EXPECT_TRUE(isState(manager->state(), AuthState::signedOut()));
    EXPECT_EQ(store.saved, std::nullopt);
    EXPECT_EQ(store.saveCount, 0);
}

TEST_F(AuthManagerTest, ASignOutAfterASignInRevokesTheNewSession)
{
    auto manager = makeManager();
    signInAs(*manager, session(QStringLiteral("u1")));
    EXPECT_EQ(runTask(manager->signOut()), SignOutResult::serverConfirmed);
    ASSERT_EQ(revoker.callCount(), 1);
    EXPECT_EQ(revoker.call(0).session, session(QStringLiteral("u1")));
    EXPECT_EQ(store.saved, std::nullopt);
}

TEST_F(AuthManagerTest, DestroyingTheManagerLetsWaitingCallsEnd)
{
    store.saved = session(QStringLiteral("u1"));
    revoker.holdCalls = true;
    auto signingIn = makeManager();
    auto signingOut = makeManager();
    auto signIn = startSignIn(*signingIn);
    auto signOut = signingOut->signOut();
    ASSERT_EQ(revoker.callCount(), 1);

    signingIn.reset();
    signingOut.reset();

    finish(signIn);
    EXPECT_TRUE(client.lastCall().token.isCancelled());
    EXPECT_EQ(runTask(std::move(signOut)), SignOutResult::failed);
    EXPECT_EQ(store.saved, session(QStringLiteral("u1")));
}
