#include "AuthManager.h"
#include "FakeAuthorizationClient.h"
#include "FakeClock.h"
#include "FakeSessionRevoker.h"
#include "FakeTokenStore.h"
#include "ProcessEvents.h"
#include "SpawnedTasks.h"
#include "StartedTask.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

// The program's quit cancels every background task, the sign-in's among them, whether it waits
// for the browser already or has not even started: either way the sign-in ends, as cancelled, so
// that nothing waits for it any more.
TEST(AuthManagerQuit, ASignInWhoseTaskIsCancelledFromOutsideEndsAsCancelled)
{
    struct Case {
        const char* name;
        bool reachedTheBrowser;
    };
    const Case cases[] = { { "before its task started", false }, { "while the browser is open", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        FakeTokenStore store;
        FakeAuthorizationClient client;
        FakeSessionRevoker revoker;
        SpawnedTasks tasks;
        AuthManager manager(
            OAuthConfiguration::fromEndpoints(QUrl(QStringLiteral("https://auth.fernhollow.example/authorize")),
                QUrl(QStringLiteral("https://auth.fernhollow.example/token")),
                QUrl(QStringLiteral("https://auth.fernhollow.example/logout")), QStringLiteral("fernhollow.example")),
            store, client, revoker, clock);
        ASSERT_TRUE(processEventsUntil([&] { return !manager.isRestoring(); }));

        StartedTask<void> signIn(manager.signIn());
        if (c.reachedTheBrowser) {
            ASSERT_TRUE(processEventsUntil([&] { return client.callCount() == 1; }));
        }
        tasks.cancelAll();

        ASSERT_TRUE(processEventsUntil([&] { return signIn.done(); }));
        EXPECT_EQ(client.callCount(), c.reachedTheBrowser ? 1 : 0);
        EXPECT_TRUE(manager.state().is<AuthState::Failed>());
        EXPECT_FALSE(manager.isSignInWaiting());
        EXPECT_EQ(tasks.runningCount(), 0U);
    }
}

} // namespace
