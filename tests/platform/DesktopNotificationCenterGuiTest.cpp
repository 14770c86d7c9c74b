#include "DesktopNotificationCenter.h"
#include "NotificationError.h"
#include "ProcessEvents.h"
#include "RunTask.h"
#include "StartedTask.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tallyfern;

namespace {

using Authorization = NotificationAuthorization;

// A notification server as the protocol describes it: ids start at 1, and a replaced notification
// keeps its id while it is still shown. `failing` makes it answer every call with an error.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString appName;
        uint replacesID = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        // What the server answered; 0 for an error.
        uint id = 0;
    };

    bool failing = false;
    int capabilityQuestions = 0;
    std::vector<Received> received;
    QSet<uint> shown;

public slots:
    QStringList GetCapabilities()
    {
        ++capabilityQuestions;
        if (failing)
            sendErrorReply(QDBusError::Failed, QStringLiteral("broken"));
        return { QStringLiteral("body"), QStringLiteral("body-markup") };
    }

    uint Notify(const QString& appName, uint replacesID, const QString& appIcon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        received.push_back({ appName, replacesID, appIcon, summary, body, actions, hints, expireTimeout });
        if (failing) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("broken"));
            return 0;
        }
        const uint id = shown.contains(replacesID) ? replacesID : ++m_lastID;
        shown.insert(id);
        received.back().id = id;
        return id;
    }

private:
    uint m_lastID = 0;
};

// The server runs on a connection of its own on the test's private session bus, so that its
// answers and signals really come from the name's owner; the centre uses the session bus.
class DesktopNotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(directory.isValid()); }

    void TearDown() override
    {
        center.reset();
        services.unregisterService(DesktopNotificationCenter::service);
        services.unregisterObject(DesktopNotificationCenter::path);
        QDBusConnection::disconnectFromBus(services.name());
    }

    void startServer()
    {
        ASSERT_TRUE(services.registerObject(DesktopNotificationCenter::path, &server, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(services.registerService(DesktopNotificationCenter::service));
    }

    std::unique_ptr<DesktopNotificationCenter> makeCenter(QSettings& store)
    {
        return std::make_unique<DesktopNotificationCenter>(QDBusConnection::sessionBus(), store, "Tallyfern");
    }

    void closeNotification(uint id)
    {
        server.shown.remove(id);
        QDBusMessage signal = QDBusMessage::createSignal(
            DesktopNotificationCenter::path, DesktopNotificationCenter::interface, "NotificationClosed");
        signal.setArguments({ id, 2u });
        ASSERT_TRUE(services.send(signal));
    }

    // Adds the request and waits until the server has received it.
    FakeNotificationServer::Received addAndWait(const QString& identifier, const QString& body)
    {
        const size_t before = server.received.size();
        center->add({ identifier, QStringLiteral("Title"), body });
        EXPECT_TRUE(processEventsUntil([&] { return server.received.size() > before; }));
        return server.received.back();
    }

    QString settingsFile() const { return directory.filePath(QStringLiteral("settings.ini")); }

    QTemporaryDir directory;
    QSettings settings { settingsFile(), QSettings::IniFormat };
    QDBusConnection services
        = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications"));
    FakeNotificationServer server;
    std::unique_ptr<DesktopNotificationCenter> center = makeCenter(settings);
};

TEST_F(DesktopNotificationCenterTest, WithoutServiceEverythingIsDeniedAndNothingStored)
{
    NotificationSettings denied { Authorization::denied, false };
    EXPECT_EQ(runTask(center->notificationSettings()), denied);
    EXPECT_FALSE(runTask(center->requestAuthorization()));
    EXPECT_FALSE(settings.contains(DesktopNotificationCenter::authorizationKey));
    center->add({ QStringLiteral("id"), QStringLiteral("Title"), QStringLiteral("Body") });

    // A grant stored earlier does not count while there is no service, nor on a bus that is not there.
    settings.setValue(DesktopNotificationCenter::authorizationKey, QStringLiteral("authorized"));
    EXPECT_EQ(runTask(center->notificationSettings()), denied);
    DesktopNotificationCenter unconnected(QDBusConnection(QStringLiteral("no-such-connection")), settings, "Tallyfern");
    EXPECT_EQ(runTask(unconnected.notificationSettings()), denied);
    EXPECT_FALSE(runTask(unconnected.requestAuthorization()));
    unconnected.add({ QStringLiteral("id"), QStringLiteral("Title"), QStringLiteral("Body") });
    processEventsFor(std::chrono::milliseconds(50));

    // A service that appears later grants at once, without being asked for it.
    settings.remove(DesktopNotificationCenter::authorizationKey);
    startServer();
    EXPECT_EQ(runTask(center->notificationSettings()), (NotificationSettings { Authorization::authorized, true }));
    EXPECT_FALSE(settings.contains(DesktopNotificationCenter::authorizationKey));
}

TEST_F(DesktopNotificationCenterTest, AnAnsweringServiceGrantsAndAskingStoresTheGrant)
{
    startServer();
    const NotificationSettings granted { Authorization::authorized, true };
    EXPECT_EQ(runTask(center->notificationSettings()), granted);
    EXPECT_TRUE(runTask(center->requestAuthorization()));
    EXPECT_EQ(runTask(center->notificationSettings()), granted);

    // Written through to the file: a centre over settings opened afresh reads it.
    QSettings reopened(settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(reopened.value(DesktopNotificationCenter::authorizationKey), QStringLiteral("authorized"));
    const auto later = makeCenter(reopened);
    EXPECT_EQ(runTask(later->notificationSettings()), granted);
}

// With the service answering, only a stored "denied" keeps notifications off; with a service that
// fails, the stored choice is all there is, read strictly.
TEST_F(DesktopNotificationCenterTest, TheStoredChoiceIsReadStrictly)
{
    startServer();
    struct Case {
        QVariant stored; // invalid: nothing stored
        Authorization answering;
        Authorization failing;
    };
    const Case cases[] = {
        { QVariant(), Authorization::authorized, Authorization::notDetermined },
        { QStringLiteral("authorized"), Authorization::authorized, Authorization::authorized },
        { QStringLiteral("denied"), Authorization::denied, Authorization::denied },
        { QStringLiteral("Denied"), Authorization::authorized, Authorization::notDetermined },
        { QStringLiteral("Authorized"), Authorization::authorized, Authorization::notDetermined },
        { QStringLiteral(""), Authorization::authorized, Authorization::notDetermined },
        { QStringList { QStringLiteral("denied") }, Authorization::authorized, Authorization::notDetermined },
        { QStringList { QStringLiteral("authorized") }, Authorization::authorized, Authorization::notDetermined },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        if (c.stored.isValid())
            settings.setValue(DesktopNotificationCenter::authorizationKey, c.stored);
        else
            settings.remove(DesktopNotificationCenter::authorizationKey);
        for (const bool failing : { false, true }) {
            SCOPED_TRACE(failing ? "failing" : "answering");
            server.failing = failing;
            const Authorization expected = failing ? c.failing : c.answering;
            const NotificationSettings read = runTask(center->notificationSettings());
            EXPECT_EQ(read.authorization, expected);
            EXPECT_EQ(read.alertsEnabled, expected == Authorization::authorized);
        }
    }
    server.failing = false;

    // Turned off: a request is refused without asking, and the choice stays.
    settings.setValue(DesktopNotificationCenter::authorizationKey, QStringLiteral("denied"));
    const int asked = server.capabilityQuestions;
    EXPECT_FALSE(runTask(center->requestAuthorization()));
    EXPECT_EQ(server.capabilityQuestions, asked);
    EXPECT_EQ(settings.value(DesktopNotificationCenter::authorizationKey), QStringLiteral("denied"));
}

TEST_F(DesktopNotificationCenterTest, AServiceThatAnswersWithAnErrorFailsTheRequestAndKeepsTheChoice)
{
    startServer();
    server.failing = true;
    EXPECT_THROW(runTask(center->requestAuthorization()), NotificationError);
    EXPECT_FALSE(settings.contains(DesktopNotificationCenter::authorizationKey));
    // The service is there but does not answer: the settings read what is stored.
    EXPECT_EQ(runTask(center->notificationSettings()), (NotificationSettings { Authorization::notDetermined, false }));
    settings.setValue(DesktopNotificationCenter::authorizationKey, QStringLiteral("authorized"));
    EXPECT_EQ(runTask(center->notificationSettings()), (NotificationSettings { Authorization::authorized, true }));
}

TEST_F(DesktopNotificationCenterTest, EachIdentifierReplacesItsOwnNotificationWithAnEscapedBody)
{
    startServer();
    center->add({ QStringLiteral("reminder"), QStringLiteral("Tom & <Jerry>"), QStringLiteral("<b>5 & 6</b> \"x\"") });
    ASSERT_TRUE(processEventsUntil([&] { return server.received.size() == 1; }));
    const FakeNotificationServer::Received first = server.received.front();
    EXPECT_EQ(first.appName, QStringLiteral("Tallyfern"));
    EXPECT_EQ(first.replacesID, 0u);
    EXPECT_EQ(first.appIcon, QString());
    EXPECT_EQ(first.summary, QStringLiteral("Tom & <Jerry>"));
    EXPECT_EQ(first.body, QStringLiteral("&lt;b&gt;5 &amp; 6&lt;/b&gt; &quot;x&quot;"));
    EXPECT_TRUE(first.actions.isEmpty());
    EXPECT_TRUE(first.hints.isEmpty());
    EXPECT_EQ(first.expireTimeout, -1);

    // The id comes back with the answer; the next request of that identifier waits for it.
    EXPECT_EQ(addAndWait(QStringLiteral("reminder"), QStringLiteral("again")).replacesID, first.id);
    EXPECT_EQ(addAndWait(QStringLiteral("online"), QStringLiteral("other")).replacesID, 0u);
    EXPECT_EQ(server.shown.size(), 2);
}

TEST_F(DesktopNotificationCenterTest, RequestsAddedWhileAPostIsOnItsWayReplaceItsNotification)
{
    startServer();
    for (const char* body : { "a", "b", "c" })
        center->add({ QStringLiteral("reminder"), QStringLiteral("Title"), QString::fromLatin1(body) });
    ASSERT_TRUE(processEventsUntil([&] { return server.received.size() == 2; }));
    addAndWait(QStringLiteral("reminder"), QStringLiteral("d"));

    // "b" was overtaken by "c" before it went out; one notification was shown all along.
    ASSERT_EQ(server.received.size(), 3u);
    const uint id = server.received[0].id;
    EXPECT_EQ(server.received[1].body, QStringLiteral("c"));
    EXPECT_EQ(server.received[1].replacesID, id);
    EXPECT_EQ(server.received[2].replacesID, id);
    EXPECT_EQ(server.shown, QSet<uint> { id });
}

TEST_F(DesktopNotificationCenterTest, AClosedNotificationIsNotReplacedButShownAnew)
{
    startServer();
    uint id = addAndWait(QStringLiteral("reminder"), QStringLiteral("a")).id;
    // The subscription to the signal is made with the bus asynchronously: close and post again
    // until a post comes without an id; each one that still came with an id was shown anew.
    bool shownAnew = false;
    for (int attempt = 0; attempt < 100 && !shownAnew; ++attempt) {
        closeNotification(id);
        processEventsFor(std::chrono::milliseconds(10));
        const FakeNotificationServer::Received notify = addAndWait(QStringLiteral("reminder"), QStringLiteral("b"));
        shownAnew = notify.replacesID == 0;
        id = notify.id;
    }
    EXPECT_TRUE(shownAnew);
    // Another notification's closing leaves the id in place.
    closeNotification(id + 100);
    processEventsFor(std::chrono::milliseconds(10));
    EXPECT_EQ(addAndWait(QStringLiteral("reminder"), QStringLiteral("c")).replacesID, id);
}

TEST_F(DesktopNotificationCenterTest, AFailedPostLeavesNoTraceAndKeepsTheShownNotification)
{
    startServer();
    const uint id = addAndWait(QStringLiteral("reminder"), QStringLiteral("a")).id;
    server.failing = true;
    EXPECT_EQ(addAndWait(QStringLiteral("reminder"), QStringLiteral("b")).replacesID, id);
    EXPECT_EQ(addAndWait(QStringLiteral("online"), QStringLiteral("c")).replacesID, 0u);
    server.failing = false;
    EXPECT_EQ(addAndWait(QStringLiteral("reminder"), QStringLiteral("d")).replacesID, id);
    EXPECT_EQ(addAndWait(QStringLiteral("online"), QStringLiteral("e")).replacesID, 0u);
}

TEST_F(DesktopNotificationCenterTest, CallsOnTheirWayOutliveTheCentre)
{
    startServer();
    settings.setValue(DesktopNotificationCenter::authorizationKey, QStringLiteral("authorized"));
    StartedTask<NotificationSettings> reading(center->notificationSettings());
    StartedTask<bool> asking(center->requestAuthorization());
    center->add({ QStringLiteral("reminder"), QStringLiteral("Title"), QStringLiteral("Body") });
    center->add({ QStringLiteral("reminder"), QStringLiteral("Title"), QStringLiteral("Waiting") });
    center.reset();

    ASSERT_TRUE(processEventsUntil([&] { return reading.done() && asking.done() && !server.received.empty(); }));
    EXPECT_EQ(reading.result(), NotificationSettings {});
    EXPECT_THROW(asking.result(), NotificationError);
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(server.received.size(), 1u);
}

} // namespace

#include "DesktopNotificationCenterGuiTest.moc"
