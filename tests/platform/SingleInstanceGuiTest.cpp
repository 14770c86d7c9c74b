#include "BundleInfo.h"
#include "ProcessEvents.h"
#include "SingleInstanceService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tallyfern;

namespace {

QString applicationBinary()
{
#ifdef TALLYFERN_APP_BINARY
    return QStringLiteral(TALLYFERN_APP_BINARY);
#else
    // The build tree keeps the application next to the tests' folder.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/app/tallyfern");
#endif
}

// This test process stands in for the running application: it holds the application's own bus
// name, so the real binary started next is the second instance.
class SingleInstanceHandOff : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(
            &running, &SingleInstanceService::urlReceived, [this](const QUrl& url) { urls.push_back(url); });
        QObject::connect(&running, &SingleInstanceService::activationRequested, [this] { ++activations; });
        ASSERT_EQ(running.claim(), SingleInstanceService::Claim::claimed);
    }

    // Starts the application binary and lets the event loop run until it exits.
    std::unique_ptr<QProcess> startSecond(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->start(applicationBinary(), arguments);
        EXPECT_TRUE(processEventsUntil([&] { return process->state() == QProcess::NotRunning; }));
        return process;
    }

    SingleInstanceService running { SingleInstanceService::serviceNameFor(BundleInfo::compiledIn().bundleIdentifier),
        QDBusConnection::sessionBus() };
    std::vector<QUrl> urls;
    int activations = 0;
};

} // namespace

TEST_F(SingleInstanceHandOff, SecondStartHandsTheCallbackAddressToTheRunningInstance)
{
    const QString callback = QStringLiteral("tallyfern-time-tracker://oauth/callback?code=a%2Bb%20c&state=s%26t");
    const auto second = startSecond({ callback });

    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls.front(), QUrl(callback));
    EXPECT_EQ(activations, 0);
    // It left at once instead of starting up as a second application, and wrote nothing of the address.
    const QByteArray output = second->readAllStandardOutput() + second->readAllStandardError();
    EXPECT_FALSE(output.contains("Tallyfern uses"));
    EXPECT_FALSE(output.contains("code"));
}

TEST_F(SingleInstanceHandOff, SecondStartWithoutCallbackAddressActivatesTheRunningInstance)
{
    for (const QStringList& arguments : { QStringList {}, QStringList { QStringLiteral("https://a.example/?code=x") },
             QStringList { QStringLiteral("other-scheme://oauth/callback?code=x") } }) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        activations = 0;
        const auto second = startSecond(arguments);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_TRUE(processEventsUntil([&] { return activations == 1; }));
    }
    EXPECT_TRUE(urls.empty());
}

TEST(SingleInstanceService, FirstStartHoldsTheNameAndRunsItself)
{
    QProcess first;
    first.start(applicationBinary(), { QStringLiteral("tallyfern-time-tracker://oauth/callback?code=x&state=y") });
    ASSERT_TRUE(processEventsUntil([&] { return first.state() == QProcess::NotRunning; }));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(first.readAllStandardOutput().startsWith("Tallyfern uses "));

    // It made itself the desktop's handler of its callback addresses.
    QProcess gio;
    gio.start(
        QStringLiteral("gio"), { QStringLiteral("mime"), QStringLiteral("x-scheme-handler/tallyfern-time-tracker") });
    ASSERT_TRUE(processEventsUntil([&] { return gio.state() == QProcess::NotRunning; }));
    EXPECT_TRUE(gio.readAllStandardOutput().split('\n').constFirst().contains(
        (BundleInfo::compiledIn().bundleIdentifier + QStringLiteral(".desktop")).toUtf8()));
}

TEST(SingleInstanceService, SecondClaimOnTheBusFindsTheNameHeldAndUnparsableAddressesAreDropped)
{
    const QString name = QStringLiteral("example.tallyfern.ClaimTest");
    SingleInstanceService first(name, QDBusConnection::sessionBus());
    ASSERT_EQ(first.claim(), SingleInstanceService::Claim::claimed);
    {
        const QDBusConnection other
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        SingleInstanceService second(name, other);
        EXPECT_EQ(second.claim(), SingleInstanceService::Claim::heldByAnother);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));

    int urls = 0;
    QObject::connect(&first, &SingleInstanceService::urlReceived, [&urls] { ++urls; });
    first.OpenURL(QStringLiteral("tallyfern-time-tracker://oauth/callback?code=%zz"));
    first.OpenURL(QStringLiteral("relative/path"));
    EXPECT_EQ(urls, 0);

    const SingleInstanceService disconnected(name, QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_FALSE(disconnected.activateRunning(100));
}

TEST(SingleInstanceService, ServiceNamesAreValidBusNames)
{
    EXPECT_EQ(SingleInstanceService::serviceNameFor(QStringLiteral("example.tallyfern.TimeTracker")),
        QStringLiteral("example.tallyfern.TimeTracker"));
    EXPECT_EQ(SingleInstanceService::serviceNameFor(QStringLiteral("example.9lives.Time Tracker+")),
        QStringLiteral("example._9lives.Time_Tracker_"));
    EXPECT_EQ(SingleInstanceService::serviceNameFor(QStringLiteral("single")), QStringLiteral("app.single"));
}
