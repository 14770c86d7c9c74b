#include "BundleInfo.h"
#include "ProcessEvents.h"
#include "SingleInstanceService.h"
#include "StubBrowser.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>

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

// The real application as the first instance, as the user starts it, with the desktop's browser
// replaced: the desktop opens addresses through xdg-open, and the one found first on the path
// notes each address in a file instead. The sign-in's token request goes to a local port that
// refuses connections, so that no request leaves the machine.
class ApplicationFirstStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(browser.install());

        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 refusingPort = closed.serverPort();
        closed.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        browser.addTo(environment);
        environment.insert(QStringLiteral("TALLYFERN_TEST_PROXY_PORT"), QString::number(refusingPort));
        first.setProcessEnvironment(environment);
        first.start(applicationBinary());
        ASSERT_TRUE(first.waitForStarted());
    }

    void TearDown() override
    {
        first.terminate();
        EXPECT_TRUE(processEventsUntil([this] { return first.state() == QProcess::NotRunning; }));
    }

    QStringList openedAddresses() const { return browser.openedAddresses(); }

    // Runs the event loop until the first instance has written `text` to its standard error.
    bool firstSaysOnStderr(const QString& text)
    {
        return processEventsUntil([&] {
            errors += QString::fromUtf8(first.readAllStandardError());
            return errors.contains(text);
        });
    }

    StubBrowser browser;
    QProcess first;
    QString errors;
};

TEST_F(ApplicationFirstStart, HoldsTheNameAndMakesItselfTheHandlerOfItsCallbackAddresses)
{
    const QByteArray entry = (BundleInfo::compiledIn().bundleIdentifier + QStringLiteral(".desktop")).toUtf8();
    EXPECT_TRUE(processEventsUntil([&] {
        QProcess gio;
        gio.start(QStringLiteral("gio"),
            { QStringLiteral("mime"), QStringLiteral("x-scheme-handler/tallyfern-time-tracker") });
        return gio.waitForFinished() && gio.readAllStandardOutput().split('\n').constFirst().contains(entry);
    }));
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(first.readAllStandardOutput().startsWith("Tallyfern uses "));
}

TEST_F(ApplicationFirstStart, TakesTheCallbackAddressThatASecondStartHandsOver)
{
    // Signed out, it opens the sign-in in the browser at once.
    ASSERT_TRUE(processEventsUntil([this] { return !openedAddresses().isEmpty(); }));
    const QUrl authorization(openedAddresses().constFirst());
    const QUrlQuery request(authorization);
    const QString state = request.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    ASSERT_FALSE(state.isEmpty());

    QUrl callback(request.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QUrlQuery answer;
    answer.addQueryItem(QStringLiteral("code"), QStringLiteral("the-code"));
    answer.addQueryItem(QStringLiteral("state"), state);
    callback.setQuery(answer);
    QProcess second;
    second.start(applicationBinary(), { callback.toString(QUrl::FullyEncoded) });
    ASSERT_TRUE(processEventsUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0);

    // The first instance matched the state and went on to exchange the code, which the refusing
    // port then ended; a wrong state would have ended it before any request.
    ASSERT_TRUE(firstSaysOnStderr(QStringLiteral("Sign-in failed: ")));
    EXPECT_FALSE(errors.contains(QStringLiteral("callback was invalid")));
    EXPECT_FALSE(errors.contains(QStringLiteral("cancelled")));

    // The same address again finds no sign-in waiting for it.
    QProcess third;
    third.start(applicationBinary(), { callback.toString(QUrl::FullyEncoded) });
    ASSERT_TRUE(processEventsUntil([&] { return third.state() == QProcess::NotRunning; }));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(firstSaysOnStderr(QStringLiteral("no sign-in here waits for")));

    // No process wrote the code or the state anywhere.
    QByteArray output = first.readAllStandardOutput() + errors.toUtf8();
    for (QProcess* process : { &second, &third })
        output += process->readAllStandardOutput() + process->readAllStandardError();
    EXPECT_FALSE(output.contains("the-code"));
    EXPECT_FALSE(output.contains(state.toUtf8()));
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
