#include "OAuthConfiguration.h"
#include "TestDeployment.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const ServerDeployment& kDeployment = kTestDeployment;

ServerConfiguration server(const QString& host, bool customerPilot = false)
{
    return ServerConfiguration(QStringLiteral("https://") + host, customerPilot, kDeployment);
}

} // namespace

TEST(OAuthConfiguration, DefaultsFollowTheServer)
{
    struct Case {
        QString host;
        bool customerPilot;
        QString clientID;
        QString callbackURL;
        bool publicCustomer;
    };
    const std::vector<Case> cases {
        { kDeployment.productionHost, false, QStringLiteral("tallyfern-time-tracker-macos"),
            QStringLiteral("tallyfern-time-tracker://oauth/callback"), false },
        { kDeployment.secondPublicHost, true, QStringLiteral("tallyfern-public-macos"),
            QStringLiteral("tallyfern-time-tracker-staging://oauth/callback"), true },
        { kDeployment.secondPublicHost, false, QStringLiteral("tallyfern-time-tracker-macos"),
            QStringLiteral("tallyfern-time-tracker-staging://oauth/callback"), false },
        { kDeployment.stagingHost, false, QStringLiteral("tallyfern-time-tracker-macos"),
            QStringLiteral("tallyfern-time-tracker-staging://oauth/callback"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        const ServerConfiguration serverConfiguration = server(c.host, c.customerPilot);
        const OAuthConfiguration configuration(serverConfiguration, QStringLiteral("fernhollow.example"));
        EXPECT_TRUE(configuration.serverConfiguration() == serverConfiguration);
        EXPECT_EQ(configuration.serverBaseURL(), serverConfiguration.baseURL());
        EXPECT_EQ(configuration.authorizationURL(), serverConfiguration.authorizationURL());
        EXPECT_EQ(configuration.tokenURL(), serverConfiguration.tokenURL());
        EXPECT_EQ(configuration.logoutURL(), serverConfiguration.logoutURL());
        EXPECT_EQ(configuration.clientID(), c.clientID);
        EXPECT_EQ(configuration.isPublicCustomer(), c.publicCustomer);
        EXPECT_EQ(configuration.callbackPath(), QStringLiteral("oauth/callback"));
        EXPECT_EQ(configuration.callbackURL().toString(QUrl::FullyEncoded), c.callbackURL);
        EXPECT_EQ(configuration.callbackURL().host(), QStringLiteral("oauth"));
        EXPECT_EQ(configuration.callbackURL().path(), QStringLiteral("/callback"));
        EXPECT_EQ(configuration.scopes(), (QStringList { QStringLiteral("profile"), QStringLiteral("time") }));
        EXPECT_FALSE(configuration.selectWorkspace());
    }
}

TEST(OAuthConfiguration, GivenValuesAreKeptAndTheDomainLowerCased)
{
    const QStringList scopes { QStringLiteral("time"), QStringLiteral("openid"), QStringLiteral("profile") };
    const OAuthConfiguration configuration(server(kDeployment.productionHost), QStringLiteral("Fernhollow.EXAMPLE"),
        QStringLiteral("custom-client"), QStringLiteral("custom-scheme"), QStringLiteral("signed/in"), scopes);
    EXPECT_EQ(configuration.clientID(), QStringLiteral("custom-client"));
    EXPECT_EQ(configuration.callbackScheme(), QStringLiteral("custom-scheme"));
    EXPECT_EQ(configuration.callbackURL().toString(QUrl::FullyEncoded), QStringLiteral("custom-scheme://signed/in"));
    EXPECT_EQ(configuration.workspaceDomain(), QStringLiteral("fernhollow.example"));
    EXPECT_EQ(configuration.scopes(), scopes);
}

TEST(OAuthConfiguration, BareEndpointsHaveNoServerBehindThem)
{
    const QUrl authorize(QStringLiteral("http://127.0.0.1:4100/authorize"));
    const QUrl token(QStringLiteral("http://127.0.0.1:4100/token"));
    const QUrl logout(QStringLiteral("http://127.0.0.1:4100/logout"));
    const OAuthConfiguration configuration
        = OAuthConfiguration::fromEndpoints(authorize, token, logout, QStringLiteral("Fernhollow.Example"));
    EXPECT_FALSE(configuration.serverConfiguration().has_value());
    EXPECT_EQ(configuration.serverBaseURL(), std::nullopt);
    EXPECT_EQ(configuration.authorizationURL(), authorize);
    EXPECT_EQ(configuration.tokenURL(), token);
    EXPECT_EQ(configuration.logoutURL(), logout);
    EXPECT_FALSE(configuration.isPublicCustomer());
    EXPECT_EQ(configuration.clientID(), QStringLiteral("tallyfern-time-tracker-macos"));
    EXPECT_EQ(configuration.callbackURL().toString(QUrl::FullyEncoded),
        QStringLiteral("tallyfern-time-tracker-staging://oauth/callback"));
    EXPECT_EQ(configuration.workspaceDomain(), QStringLiteral("fernhollow.example"));
}

TEST(OAuthConfiguration, SelectingAWorkspaceChangesOnlyTheCopy)
{
    OAuthConfiguration configuration(server(kDeployment.secondPublicHost, true), QStringLiteral("fernhollow.example"));
    const OAuthConfiguration attempt = configuration.withSelectWorkspace(true);
    EXPECT_TRUE(attempt.selectWorkspace());
    EXPECT_FALSE(configuration.selectWorkspace());
    EXPECT_FALSE(attempt == configuration);
    configuration.setSelectWorkspace(true);
    EXPECT_TRUE(attempt == configuration);
}
