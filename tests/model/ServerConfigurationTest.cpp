#include "ServerConfiguration.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace tallyfern {
void PrintTo(const ServerConfiguration& configuration, std::ostream* out)
{
    *out << configuration.baseURL().toString().toStdString() << (configuration.customerPilot() ? " (pilot)" : "");
}
void PrintTo(ServerConfigurationError::Code code, std::ostream* out)
{
    *out << int(code);
}
} // namespace tallyfern

using namespace tallyfern;
using Code = ServerConfigurationError::Code;

namespace {

// Hosts and identifiers unlike the compiled-in ones, so that nothing passes by reading those.
const ServerDeployment& build()
{
    static const ServerDeployment deployment {
        .productionHost = QStringLiteral("time.fernwork.example"),
        .secondPublicHost = QStringLiteral("public.fernwork.example"),
        .stagingHost = QStringLiteral("preview.fernwork.example"),
        .productionAppIdentifier = QStringLiteral("example.fernwork.Time"),
        .stagingAppIdentifier = QStringLiteral("example.fernwork.Time.preview"),
    };
    return deployment;
}

QString https(const QString& host)
{
    return QStringLiteral("https://") + host;
}

// The error the constructor throws, or absent when it succeeds.
std::optional<Code> failureOf(const auto& construct)
{
    try {
        construct();
    } catch (const ServerConfigurationError& error) {
        return error.code();
    }
    return std::nullopt;
}

} // namespace

TEST(ServerConfiguration, ValidatesTheBaseAddressInOrder)
{
    const QString prod = build().productionHost;
    struct Case {
        QString text;
        std::optional<Code> error;
        QString baseURL = {};
    };
    const std::vector<Case> cases = {
        { https(prod), std::nullopt, https(prod) },
        { https(prod) + u'/', std::nullopt, https(prod) },
        { QStringLiteral("HTTPS://") + prod.toUpper() + u'/', std::nullopt, https(prod) },
        { https(build().secondPublicHost), std::nullopt, https(build().secondPublicHost) },
        { https(build().stagingHost), std::nullopt, https(build().stagingHost) },
        { QString(), Code::invalidURL },
        { https(prod) + u' ', Code::invalidURL },
        { QStringLiteral("https://\t") + prod, Code::invalidURL },
        { https(prod) + QChar(0x00A0), Code::invalidURL },
        { https(prod) + QChar(0x2028), Code::invalidURL },
        { https(prod) + QChar(0x3000), Code::invalidURL },
        { https(prod) + QChar(0x7F), Code::invalidURL },
        { https(prod) + QChar(0xD800), Code::invalidURL },
        { https(prod) + QStringLiteral("/%zz"), Code::invalidURL },
        { prod, Code::invalidURL },
        { QStringLiteral("http://") + prod, Code::nonHTTPS },
        { QStringLiteral("ftp://") + prod, Code::nonHTTPS },
        { QStringLiteral("https://user@") + prod, Code::credentialsNotAllowed },
        { QStringLiteral("https://@") + prod, Code::credentialsNotAllowed },
        { QStringLiteral("https://:@") + prod, Code::credentialsNotAllowed },
        { QStringLiteral("https://user:secret@") + prod + QStringLiteral(":443/api?x"), Code::credentialsNotAllowed },
        { https(prod) + QStringLiteral("/?"), Code::queryOrFragmentNotAllowed },
        { https(prod) + QStringLiteral("?"), Code::queryOrFragmentNotAllowed },
        { https(prod) + QStringLiteral("/#"), Code::queryOrFragmentNotAllowed },
        { https(prod) + QStringLiteral("/?a=b"), Code::queryOrFragmentNotAllowed },
        { https(prod) + QStringLiteral(":443/?a"), Code::queryOrFragmentNotAllowed },
        { https(prod) + QStringLiteral(":443"), Code::portNotAllowed },
        { https(prod) + QStringLiteral(":443/api"), Code::portNotAllowed },
        { https(prod) + QStringLiteral(":/"), Code::portNotAllowed },
        { https(prod) + QStringLiteral(":"), Code::portNotAllowed },
        { https(prod) + QStringLiteral("/api"), Code::pathNotAllowed },
        { https(prod) + QStringLiteral("//"), Code::pathNotAllowed },
        { QStringLiteral("https:") + prod, Code::pathNotAllowed },
        { QStringLiteral("https:///"), Code::hostNotAllowed },
        { QStringLiteral("https://elsewhere.example"), Code::hostNotAllowed },
        { https(QStringLiteral("sub.") + prod), Code::hostNotAllowed },
        { https(prod + u'.'), Code::hostNotAllowed },
        { QStringLiteral("https://[::1]"), Code::hostNotAllowed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        std::optional<ServerConfiguration> configuration;
        EXPECT_EQ(failureOf([&] { configuration.emplace(c.text, false, build()); }), c.error);
        if (configuration) {
            EXPECT_EQ(configuration->baseURL().toString(QUrl::FullyEncoded), c.baseURL);
        }
    }
}

TEST(ServerConfiguration, DerivesEveryAddressFromTheBase)
{
    const QString base = https(build().stagingHost);
    const ServerConfiguration configuration(base + u'/', false, build());
    EXPECT_EQ(configuration.baseURL(), QUrl(base));
    EXPECT_EQ(configuration.apiBaseURL().toString(), base + QStringLiteral("/api/v1"));
    EXPECT_EQ(configuration.authorizationURL().toString(), base + QStringLiteral("/api/v1/auth/authorize"));
    EXPECT_EQ(configuration.tokenURL().toString(), base + QStringLiteral("/api/v1/auth/token"));
    EXPECT_EQ(configuration.logoutURL().toString(), base + QStringLiteral("/api/auth/logout"));
    EXPECT_EQ(configuration.fullTimesheetURL().toString(), base + QStringLiteral("/timesheet"));
}

TEST(ServerConfiguration, HonoursTheCustomerFlagOnlyForTheSecondPublicHost)
{
    struct Case {
        QString host;
        bool flag;
        bool customerPilot;
    };
    const std::vector<Case> cases = {
        { build().productionHost, true, false },
        { build().stagingHost, true, false },
        { build().secondPublicHost, true, true },
        { build().secondPublicHost, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString() + (c.flag ? " flag" : " no flag"));
        const ServerConfiguration configuration(https(c.host), c.flag, build());
        EXPECT_EQ(configuration.customerPilot(), c.customerPilot);
        EXPECT_EQ(configuration.isPublicCustomer(), c.customerPilot);
    }
}

TEST(ServerConfiguration, OnlyTheProductionHostIsTheProductionEnvironment)
{
    using Environment = ServerConfiguration::Environment;
    struct Case {
        QString host;
        Environment environment;
        QString scheme;
        QString identifier;
    };
    const std::vector<Case> cases = {
        { build().productionHost, Environment::production, QStringLiteral("tallyfern-time-tracker"),
            build().productionAppIdentifier },
        { build().secondPublicHost, Environment::staging, QStringLiteral("tallyfern-time-tracker-staging"),
            build().stagingAppIdentifier },
        { build().stagingHost, Environment::staging, QStringLiteral("tallyfern-time-tracker-staging"),
            build().stagingAppIdentifier },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        const ServerConfiguration configuration(QUrl(https(c.host)), build());
        EXPECT_EQ(configuration.environment(), c.environment);
        EXPECT_EQ(configuration.callbackScheme(), c.scheme);
        EXPECT_EQ(configuration.keychainService(), c.identifier);
        EXPECT_EQ(configuration.userDefaultsSuiteName(), c.identifier);
    }
    EXPECT_EQ(ServerConfiguration::rawValue(Environment::production), QStringLiteral("production"));
    EXPECT_EQ(ServerConfiguration::rawValue(Environment::staging), QStringLiteral("staging"));
}

TEST(ServerConfiguration, ProductionIsThePublicProductionHostWithoutTheFlag)
{
    const ServerConfiguration production = ServerConfiguration::production(build());
    EXPECT_EQ(production,
        ServerConfiguration(QUrl(QStringLiteral("HTTPS://") + build().productionHost.toUpper() + u'/'), build()));
    EXPECT_FALSE(production.customerPilot());
    EXPECT_EQ(production.environment(), ServerConfiguration::Environment::production);
    EXPECT_NE(production, ServerConfiguration(https(build().stagingHost), false, build()));
    EXPECT_NE(ServerConfiguration(https(build().secondPublicHost), true, build()),
        ServerConfiguration(https(build().secondPublicHost), false, build()));
}

TEST(ServerConfiguration, AcceptsOnlyTheHostsOfTheGivenDeployment)
{
    const ServerDeployment compiledIn = ServerDeployment::fromBundleInfo(BundleInfo::compiledIn());
    EXPECT_EQ(compiledIn.allowedHosts(),
        (QStringList { BundleInfo::compiledIn().productionHost, BundleInfo::compiledIn().secondPublicHost,
            BundleInfo::compiledIn().stagingHost }));
    EXPECT_EQ(compiledIn.productionAppIdentifier, BundleInfo::compiledIn().productionAppIdentifier);
    EXPECT_EQ(compiledIn.stagingAppIdentifier, BundleInfo::compiledIn().stagingAppIdentifier);

    // The same address is production under one deployment and refused under another.
    const QString compiledInProduction = https(compiledIn.productionHost);
    EXPECT_EQ(ServerConfiguration(compiledInProduction, false, compiledIn).environment(),
        ServerConfiguration::Environment::production);
    try {
        ServerConfiguration(compiledInProduction, false, build());
        ADD_FAILURE() << "a host of another deployment was accepted";
    } catch (const ServerConfigurationError& error) {
        EXPECT_EQ(error.code(), Code::hostNotAllowed);
        EXPECT_EQ(error.description(),
            QStringLiteral(
                "The app server URL must be https://time.fernwork.example or https://public.fernwork.example."));
    }
    // Swapping the roles of two hosts swaps the environments and identifiers with them.
    ServerDeployment swapped = build();
    std::swap(swapped.productionHost, swapped.stagingHost);
    const ServerConfiguration preview(https(build().stagingHost), false, swapped);
    EXPECT_EQ(preview.environment(), ServerConfiguration::Environment::production);
    EXPECT_EQ(preview.keychainService(), build().productionAppIdentifier);
    EXPECT_EQ(ServerConfiguration::production(swapped), preview);
}

TEST(ServerConfiguration, ReadsTheBundleValues)
{
    const QString second = https(build().secondPublicHost);
    struct Case {
        const char* name;
        QVariantMap info;
        std::optional<Code> error;
        bool customerPilot = false;
    };
    const std::vector<Case> cases = {
        { "no address", {}, Code::missingBundleValue },
        { "address not a text", { { "TallyfernServerBaseURL", QVariant(QUrl(second)) } }, Code::missingBundleValue },
        { "blank address", { { "TallyfernServerBaseURL", QStringLiteral(" \n\t ") } }, Code::missingBundleValue },
        { "empty address", { { "TallyfernServerBaseURL", QString() } }, Code::missingBundleValue },
        { "leading space", { { "TallyfernServerBaseURL", u' ' + second } }, Code::invalidURL },
        { "invalid address", { { "TallyfernServerBaseURL", QStringLiteral("http://") + build().secondPublicHost } },
            Code::nonHTTPS },
        { "flag absent", { { "TallyfernServerBaseURL", second } }, std::nullopt, false },
        { "flag true", { { "TallyfernServerBaseURL", second }, { "TallyfernCustomerPilot", true } }, std::nullopt,
            true },
        { "flag as text",
            { { "TallyfernServerBaseURL", second }, { "TallyfernCustomerPilot", QStringLiteral("true") } },
            std::nullopt, false },
        { "flag as number", { { "TallyfernServerBaseURL", second }, { "TallyfernCustomerPilot", 1 } }, std::nullopt,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ServerConfiguration> configuration;
        EXPECT_EQ(failureOf([&] { configuration = ServerConfiguration::fromBundle(c.info, build()); }), c.error);
        if (configuration) {
            EXPECT_EQ(configuration->baseURL(), QUrl(second));
            EXPECT_EQ(configuration->customerPilot(), c.customerPilot);
        }
    }
}

TEST(ServerConfiguration, TellsADevelopmentRunFromAPackagedApplication)
{
    struct Case {
        QString location;
        QVariant packageType;
        bool development;
    };
    const std::vector<Case> cases = {
        { QStringLiteral("/home/dev/tallyfern/build/src/app/tallyfern"), {}, true },
        { QStringLiteral("/usr/bin/tallyfern"), QStringLiteral("APPL"), false },
        { QStringLiteral("/usr/bin/tallyfern"), QStringLiteral("appl"), true },
        { QStringLiteral("/usr/bin/tallyfern"), QVariant(42), true },
        { QStringLiteral("/opt/Tallyfern.app"), {}, false },
        { QStringLiteral("/opt/Tallyfern.APP/"), {}, false },
        { QStringLiteral("/opt/Tallyfern.application"), {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString() + " " + c.packageType.toString().toStdString());
        ApplicationBundle bundle { c.location, {} };
        if (c.packageType.isValid())
            bundle.info.insert(QStringLiteral("CFBundlePackageType"), c.packageType);
        EXPECT_EQ(ServerConfiguration::isDevelopmentRuntime(bundle), c.development);
    }
}

TEST(ServerConfiguration, RuntimeFallsBackToProductionOnlyInADevelopmentRun)
{
    const QString staging = https(build().stagingHost);
    const ApplicationBundle development { QStringLiteral("/home/dev/build/tallyfern"), {} };
    const ApplicationBundle packaged { QStringLiteral("/usr/bin/tallyfern"),
        { { "CFBundlePackageType", QStringLiteral("APPL") } } };
    const ApplicationBundle packagedByLocation { QStringLiteral("/opt/Tallyfern.app"), {} };

    const ServerConfiguration production = ServerConfiguration::production(build());
    EXPECT_EQ(ServerConfiguration::runtime(development, build()), production);
    ApplicationBundle invalidDevelopment = development;
    invalidDevelopment.info.insert(
        QStringLiteral("TallyfernServerBaseURL"), QStringLiteral("http://") + build().stagingHost);
    EXPECT_EQ(ServerConfiguration::runtime(invalidDevelopment, build()), production);

    EXPECT_EQ(failureOf([&] { ServerConfiguration::runtime(packaged, build()); }), Code::missingBundleValue);
    EXPECT_EQ(failureOf([&] { ServerConfiguration::runtime(packagedByLocation, build()); }), Code::missingBundleValue);
    ApplicationBundle invalidPackaged = packaged;
    invalidPackaged.info.insert(QStringLiteral("TallyfernServerBaseURL"), staging + QStringLiteral(":443"));
    EXPECT_EQ(failureOf([&] { ServerConfiguration::runtime(invalidPackaged, build()); }), Code::portNotAllowed);

    ApplicationBundle configured = packaged;
    configured.info.insert(QStringLiteral("TallyfernServerBaseURL"), staging);
    EXPECT_EQ(ServerConfiguration::runtime(configured, build()), ServerConfiguration(staging, false, build()));
}

TEST(ServerConfigurationError, DescribesEachCase)
{
    const std::vector<std::pair<Code, QString>> cases = {
        { Code::missingBundleValue, QStringLiteral("The app bundle does not contain a server URL.") },
        { Code::invalidURL, QStringLiteral("The app server URL is invalid.") },
        { Code::nonHTTPS, QStringLiteral("The app server URL must use HTTPS.") },
        { Code::credentialsNotAllowed, QStringLiteral("The app server URL must not contain credentials.") },
        { Code::queryOrFragmentNotAllowed, QStringLiteral("The app server URL must not contain a query or fragment.") },
        { Code::pathNotAllowed, QStringLiteral("The app server URL must contain only the host root.") },
        { Code::portNotAllowed, QStringLiteral("The app server URL must not contain an explicit port.") },
        { Code::hostNotAllowed,
            QStringLiteral("The app server URL must be https://") + build().productionHost
                + QStringLiteral(" or https://") + build().secondPublicHost + u'.' },
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        const ServerConfigurationError error(code, build());
        EXPECT_EQ(error.description(), text);
        EXPECT_STREQ(error.what(), text.toStdString().c_str());
    }
    EXPECT_EQ(ServerConfigurationError(Code::nonHTTPS, build()), ServerConfigurationError(Code::nonHTTPS, {}));
    EXPECT_FALSE(
        ServerConfigurationError(Code::nonHTTPS, build()) == ServerConfigurationError(Code::invalidURL, build()));
}
