/*
 * Tests ReadinessRules, a plain aggregate of the auth state, offline-layer flags and configuration
 * facts. From it come whether sign-in is required, whether the remote API may be reached, whether
 * the tracker can be used and whether commands wait for sign-in. Every check runs against one
 * fixed instant, so expiry comparisons are repeatable. The last test checks when an OAuth
 * configuration counts as compatible with a server configuration.
 */
#include "ReadinessRules.h"

#include "OAuthConfiguration.h"
#include "ServerConfiguration.h"
#include "TrackerTestValues.h"

#include <gtest/gtest.h>

#include <string>

using namespace tallyfern;

namespace {

const Instant kNow = Instant::fromUnix(1'750'000'000);

// A signed-in state whose session expires at the given instant, built with the shared test session
// helper.
AuthState signedInUntil(Instant expiresAt)
{
    return AuthState::signedIn(trackerTestSession(expiresAt));
}

TEST(ReadinessRules, RequiresSignInOnlyForASessionThatExpiredOrThatTheOfflineLayerRefuses)
{
    struct Case {
        std::string name;
        AuthState authState;
        bool offlineNeedsSignIn;
        bool expected;
    };
    // Expiry is compared to the nanosecond, and a session expiring exactly now counts as expired.
    // Per these rows, the offline layer's demand for sign-in forces it only for a signed-in
    // session; signed-out, authorizing and failed states never require sign-in here.
    const Case cases[] = {
        { "valid session", signedInUntil(kNow.addSeconds(qint64(1))), false, false },
        { "valid to the nanosecond", signedInUntil(kNow.addNanoseconds(1)), false, false },
        { "expiring now", signedInUntil(kNow), false, true },
        { "expired", signedInUntil(kNow.addSeconds(qint64(-1))), false, true },
        { "valid, offline layer needs sign-in", signedInUntil(kNow.addSeconds(qint64(3600))), true, true },
        { "signed out, offline layer needs sign-in", AuthState::signedOut(), true, false },
        { "authorizing", AuthState::authorizing(), true, false },
        { "failed", AuthState::failed(QStringLiteral("no")), true, false },
        { "sign-out failed", AuthState::signOutFailed(QStringLiteral("no")), true, false },
    };
    for (const Case& c : cases) {
        // The designated initializers leave every other field at its default.
        const ReadinessRules rules { .authState = c.authState, .offlineNeedsSignIn = c.offlineNeedsSignIn };
        EXPECT_EQ(rules.requiresSignIn(kNow), c.expected) << c.name;
    }
}

TEST(ReadinessRules, RemoteAccessAndTrackerUse)
{
    // One session is valid for another hour; the other ended an hour ago.
    const AuthState valid = signedInUntil(kNow.addSeconds(qint64(3600)));
    const AuthState expired = signedInUntil(kNow.addSeconds(qint64(-3600)));
    struct Case {
        std::string name;
        ReadinessRules rules;
        bool remote;
        bool usable;
    };
    // authState, offlineNeedsSignIn, offlineOwnerReady, authConfigurationIsCompatible, hasCustomAPI,
    // usesOfflineTrackingLayer.
    const Case cases[] = {
        { "signed in, owner ready", { valid, false, true, true, false, true }, true, true },
        { "expired session: remote access stays", { expired, false, true, true, false, true }, true, false },
        { "offline layer needs sign-in", { valid, true, true, true, false, true }, true, false },
        { "owner not ready yet", { valid, false, false, true, false, true }, false, false },
        { "signed out", { AuthState::signedOut(), false, true, true, false, true }, false, false },
        { "authorizing", { AuthState::authorizing(), false, true, true, false, true }, false, false },
        { "failed", { AuthState::failed(QStringLiteral("x")), false, true, true, false, true }, false, false },
        { "signed out, injected interface", { AuthState::signedOut(), false, false, true, true, false }, true, true },
        { "injected offline-like interface, owner not ready", { valid, false, false, true, true, true }, false, false },
        { "incompatible configuration", { valid, false, true, false, false, true }, false, false },
        { "incompatible, injected interface", { AuthState::signedOut(), false, true, false, true, false }, false,
            false },
        { "other interface ignores owner readiness", { valid, false, false, true, false, false }, true, true },
    };
    // Per the rows, an incompatible configuration blocks both results. A signed-out state passes
    // only with an injected interface. While the offline tracking layer is in use, an owner that
    // isn't ready blocks both. An expired session or an offline-layer demand for sign-in keeps
    // remote access but not tracker use.
    for (const Case& c : cases) {
        EXPECT_EQ(c.rules.canAccessRemoteAPI(), c.remote) << c.name;
        EXPECT_EQ(c.rules.canUseTracker(kNow), c.usable) << c.name;
        // Commands wait for a sign-in exactly when the tracker is not usable.
        EXPECT_EQ(c.rules.commandsNeedSignIn(kNow), !c.usable) << c.name;
    }
}

TEST(ReadinessRules, ShouldAccessRemoteAPIWithAnInjectedInterfaceOrAnySession)
{
    // An injected interface is enough even when signed out. Without one, any signed-in session
    // counts, even an expired one, but authorizing and failed states don't.
    EXPECT_TRUE(ReadinessRules::shouldAccessRemoteAPI(true, AuthState::signedOut()));
    EXPECT_TRUE(ReadinessRules::shouldAccessRemoteAPI(false, signedInUntil(kNow.addSeconds(qint64(-1)))));
    EXPECT_FALSE(ReadinessRules::shouldAccessRemoteAPI(false, AuthState::authorizing()));
    EXPECT_FALSE(ReadinessRules::shouldAccessRemoteAPI(false, AuthState::failed(QStringLiteral("x"))));
}

TEST(ReadinessRules, CompatibleOnlyWithAConfigurationBuiltForTheServer)
{
    // Four server configurations: production, a non-public staging host, and a second public host
    // both with and without its public flag.
    const ServerConfiguration production = ServerConfiguration::production(kTrackerTestDeployment);
    const ServerConfiguration staging(
        QStringLiteral("https://") + kTrackerTestDeployment.stagingHost, false, kTrackerTestDeployment);
    const ServerConfiguration publicServer(
        QStringLiteral("https://") + kTrackerTestDeployment.secondPublicHost, true, kTrackerTestDeployment);
    const ServerConfiguration publicWithoutFlag(
        QStringLiteral("https://") + kTrackerTestDeployment.secondPublicHost, false, kTrackerTestDeployment);
    const QString domain = QStringLiteral("fernbrook.example");
    OAuthConfiguration choosingWorkspace(production, domain);
    // The workspace-choice flag is set on a copy built for production; the last case shows it
    // doesn't affect compatibility.
    choosingWorkspace.setSelectWorkspace(true);

    struct Case {
        std::string name;
        OAuthConfiguration configuration;
        ServerConfiguration server;
        bool expected;
    };
    const Case cases[] = {
        { "built for the server", OAuthConfiguration(production, domain), production, true },
        { "staging configuration, production server", OAuthConfiguration(staging, domain), production, false },
        { "public flag differs", OAuthConfiguration(publicWithoutFlag, domain), publicServer, false },
        { "public server", OAuthConfiguration(publicServer, domain), publicServer, true },
        { "other callback scheme",
            OAuthConfiguration(production, domain, std::nullopt, ServerConfiguration::stagingCallbackScheme),
            production, false },
        { "bare endpoints of the server",
            OAuthConfiguration::fromEndpoints(production.authorizationURL(), production.tokenURL(),
                production.logoutURL(), domain, std::nullopt, ServerConfiguration::productionCallbackScheme),
            production, false },
        { "other client, path, domain and scopes",
            OAuthConfiguration(production, QStringLiteral("other.example"), QStringLiteral("another-client"),
                std::nullopt, QStringLiteral("elsewhere/callback"), { QStringLiteral("time") }),
            production, true },
        { "workspace choice", choosingWorkspace, production, true },
    };
    // Per the cases, compatibility depends on the server the configuration was built from,
    // including its public flag, and on the callback scheme. Client id, callback path, domain,
    // scopes and workspace choice don't affect it, and a configuration made from bare endpoints
    // isn't counted as compatible even with that server's own endpoints.
    for (const Case& c : cases)
        EXPECT_EQ(ReadinessRules::isCompatible(c.configuration, c.server), c.expected) << c.name;
}

} // namespace
