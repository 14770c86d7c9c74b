#include "AuthManager.h"
#include "FakeAuthorizationClient.h"
#include "FakeClock.h"
#include "KeychainTokenStore.h"
#include "KeyringInspection.h"
#include "ProcessEvents.h"
#include "RunTask.h"
#include "SecretServiceStore.h"
#include "StartedTask.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace tallyfern;
using namespace tallyfern::keyring;

namespace {

const QString service = QStringLiteral("example.tallyfern.TimeTracker.auth-keyring-test");

OAuthConfiguration configuration()
{
    return OAuthConfiguration::fromEndpoints(QUrl(QStringLiteral("https://auth.fernhollow.example/authorize")),
        QUrl(QStringLiteral("https://auth.fernhollow.example/token")),
        QUrl(QStringLiteral("https://auth.fernhollow.example/logout")), QStringLiteral("fernhollow.example"));
}

// Whether a timer fires before the stopped Secret Service had to be resumed by its guard, that
// is: whether the event loop kept turning while the keyring held its answer.
bool eventLoopTurnsWhile(StoppedSecretService& stopped)
{
    bool fired = false;
    QTimer::singleShot(1, [&] { fired = true; });
    processEventsUntil([&] { return fired || stopped.resumedByGuard(); });
    processEventsUntil([&] { return fired; });
    return fired && !stopped.resumedByGuard();
}

} // namespace

// A keyring that keeps its answer (an unlock prompt nobody answers, a hung daemon) holds the
// restore of the saved session and the sign-out, never the application: the event loop turns, and
// each finishes once the keyring answers.
TEST(AuthManagerKeyring, AKeyringThatHoldsItsAnswerHoldsRestoreAndSignOutButNotTheEventLoop)
{
    SecretServiceStore keychain;
    KeychainTokenStore store(keychain, service);
    const UserSession saved { QStringLiteral("u1"), QStringLiteral("u1@fernhollow.example"), QStringLiteral("U"),
        QStringLiteral("token-u1"), Instant::fromUnix(1'800'000'000), std::nullopt, std::nullopt, std::nullopt };
    runTask(store.save(saved));
    FakeClock clock(Instant::fromUnix(1'700'000'000));
    FakeAuthorizationClient browser;

    std::optional<StoppedSecretService> stopped(std::in_place);
    AuthManager manager(configuration(), store, browser, clock);
    EXPECT_TRUE(eventLoopTurnsWhile(*stopped)) << "the restore stopped the event loop";
    EXPECT_TRUE(manager.state().is<AuthState::SignedOut>());
    stopped.reset();
    ASSERT_TRUE(processEventsUntil([&] { return manager.state().is<AuthState::SignedIn>(); }));
    EXPECT_EQ(manager.state().session()->userID, saved.userID);

    stopped.emplace();
    StartedTask<SignOutResult> signingOut(manager.signOut());
    EXPECT_TRUE(eventLoopTurnsWhile(*stopped)) << "the sign-out stopped the event loop";
    EXPECT_TRUE(manager.isSigningOut());
    EXPECT_FALSE(signingOut.done());
    stopped.reset();
    ASSERT_TRUE(processEventsUntil([&] { return signingOut.done(); }));
    EXPECT_EQ(signingOut.result(), SignOutResult::localOnly);
    EXPECT_TRUE(manager.state().is<AuthState::SignedOut>());
    EXPECT_TRUE(storedItems(service, KeychainTokenStore::defaultAccount).empty());
}
