/*
 * Tests AppBuildInfo::display, which joins the app name with its version, the build and a server
 * part, separated by " · ". Version and build come from a map under bundle keys. A value that is
 * not text counts as missing, giving "Development" and "Build unavailable". The server part is the
 * production address for the compiled-in host over https and otherwise a label derived from a hash
 * of the host. The last test builds the map through ApplicationBundle::fromBundleInfo.
 */
#include "AppBuildInfo.h"

#include "BundleInfo.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

// The service's production address in this build.
QString productionAddress()
{
    // The host comes from the compiled-in BundleInfo, so the expectations follow whatever host
    // this build has.
    return QStringLiteral("https://") + BundleInfo::compiledIn().productionHost;
}

QString customLabel(const char* host)
{
    // Recomputes the expected label: "custom-server-" plus the first 12 hex digits of the SHA-256
    // of the host's bytes.
    return QStringLiteral("custom-server-")
        + QString::fromLatin1(QCryptographicHash::hash(host, QCryptographicHash::Sha256).toHex().left(12));
}

TEST(AppBuildInfo, VersionAndBuildAreTextsTakenAsTheyAre)
{
    struct Case {
        const char* name;
        QVariantMap info;
        const char* expected;
    };
    const std::vector<Case> cases = {
        { "no dictionary", {}, "Tallyfern Development · Build unavailable" },
        { "both texts", { { "CFBundleShortVersionString", "1.4.2" }, { "CFBundleVersion", "417" } },
            "Tallyfern 1.4.2 · Build 417" },
        { "a build number that is a number counts as missing",
            { { "CFBundleShortVersionString", "1.4.2" }, { "CFBundleVersion", 417 } },
            "Tallyfern 1.4.2 · Build unavailable" },
        { "a version that is no text counts as missing",
            { { "CFBundleShortVersionString", 1.4 }, { "CFBundleVersion", "417" } },
            "Tallyfern Development · Build 417" },
        { "letters, spaces and empty texts stay as they are",
            { { "CFBundleShortVersionString", " 2.0 beta (rc 3) " }, { "CFBundleVersion", "" } },
            "Tallyfern  2.0 beta (rc 3)  · Build " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the production address, so the expected text always ends with that
        // address.
        EXPECT_EQ(AppBuildInfo::display(QUrl(productionAddress()), c.info).toStdString(),
            (QString::fromUtf8(c.expected) + QStringLiteral(" · ") + productionAddress()).toStdString());
    }
}

// A server outside the service's hosts is named only by its label, the same for one host however
// it is written, and never by its address.
TEST(AppBuildInfo, CustomServerShowsOnlyItsLabel)
{
    const QVariantMap info { { "CFBundleShortVersionString", "1.4.2" }, { "CFBundleVersion", "417" } };
    const QString prefix = QStringLiteral("Tallyfern 1.4.2 · Build 417 · ");
    const QString acme = AppBuildInfo::display(QUrl(QStringLiteral("https://time.acme.example")), info);
    EXPECT_EQ(acme, prefix + customLabel("time.acme.example"));
    // The label must not reveal the host's name.
    EXPECT_FALSE(acme.contains(QStringLiteral("acme")));
    // Upper case and a path give the same label as the lower-case host alone, so the host is
    // compared and hashed in lower case without its path.
    EXPECT_EQ(AppBuildInfo::display(QUrl(QStringLiteral("https://TIME.Acme.EXAMPLE/api/")), info), acme);
    EXPECT_EQ(AppBuildInfo::display(QUrl(QStringLiteral("https://time.other.example")), info),
        prefix + customLabel("time.other.example"));
    // The service's own host reached without TLS is not the service.
    const QString host = BundleInfo::compiledIn().productionHost;
    // The production host over http gets the hashed label of that host.
    EXPECT_EQ(AppBuildInfo::display(QUrl(QStringLiteral("http://") + host), info),
        prefix + customLabel(host.toLatin1().constData()));
}

// A build without a build number shows it as unavailable; a packaged one shows its number.
TEST(AppBuildInfo, BuildNumberOfTheApplicationBundle)
{
    BundleInfo build;
    build.version = QStringLiteral("0.1.0");
    // With no build set, the map has no CFBundleVersion key at all.
    EXPECT_FALSE(ApplicationBundle::fromBundleInfo(build, QString()).info.contains(QStringLiteral("CFBundleVersion")));
    EXPECT_EQ(
        AppBuildInfo::display(QUrl(productionAddress()), ApplicationBundle::fromBundleInfo(build, QString()).info),
        QStringLiteral("Tallyfern 0.1.0 · Build unavailable · ") + productionAddress());
    // Once a build is set, it appears as the build number.
    build.build = QStringLiteral("512");
    EXPECT_EQ(
        AppBuildInfo::display(QUrl(productionAddress()), ApplicationBundle::fromBundleInfo(build, QString()).info),
        QStringLiteral("Tallyfern 0.1.0 · Build 512 · ") + productionAddress());
}

} // namespace
