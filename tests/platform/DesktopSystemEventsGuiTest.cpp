#include "DesktopSystemEvents.h"

#include "ProcessEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    uint askedFor = 0;
public slots:
    QDBusObjectPath GetSessionByPID(uint processID)
    {
        askedFor = processID;
        return QDBusObjectPath(sessionPath);
    }
};

// Listens for a signal from any sender, on the connection the events use. Its subscription names
// no service, so the bus hands every such signal to this process, and only the events' own match
// on the sender can keep a forged one out.
class AnySenderSpy : public QObject {
    Q_OBJECT
public:
    QSet<QString> seen;
public slots:
    void message(const QDBusMessage& message) { seen << message.service() + message.path() + message.member(); }
};

// logind and the screensaver on the test's private session bus, over a connection of their own,
// so that their signals really come from the services' owner.
class DesktopSystemEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(services.registerObject(DesktopSystemEvents::loginPath, &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(services.registerService(DesktopSystemEvents::loginService));
        ASSERT_TRUE(services.registerService(DesktopSystemEvents::screenSaverService));
        events
            = std::make_unique<DesktopSystemEvents>(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), 4242);
        const auto record
            = [this](const char* name) { return [this, name] { received << QString::fromLatin1(name); }; };
        QObject::connect(events.get(), &SystemEvents::systemWillSleep, record("willSleep"));
        QObject::connect(events.get(), &SystemEvents::systemDidWake, record("didWake"));
        QObject::connect(events.get(), &SystemEvents::screensDidSleep, record("screensSleep"));
        QObject::connect(events.get(), &SystemEvents::screensDidWake, record("screensWake"));
        QObject::connect(events.get(), &SystemEvents::sessionDidResignActive, record("sessionResigned"));
        QObject::connect(events.get(), &SystemEvents::sessionDidBecomeActive, record("sessionActive"));
    }

    void TearDown() override
    {
        events.reset();
        services.unregisterService(DesktopSystemEvents::loginService);
        services.unregisterService(DesktopSystemEvents::screenSaverService);
        services.unregisterService(DesktopSystemEvents::gnomeScreenSaverService);
        services.unregisterObject(DesktopSystemEvents::loginPath);
        QDBusConnection::disconnectFromBus(services.name());
        QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
    }

    static void send(QDBusConnection& from, const QString& path, const QString& interface, const QString& name,
        const QVariantList& arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        ASSERT_TRUE(from.send(signal));
    }

    void send(const QString& path, const QString& interface, const QString& name, const QVariantList& arguments)
    {
        send(services, path, interface, name, arguments);
    }

    static void sendSessionActive(QDBusConnection& from, const QString& interface, bool active)
    {
        send(from, sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
            { interface, QVariantMap { { QStringLiteral("Active"), active } }, QStringList {} });
    }

    void sendSessionActive(const QString& interface, bool active) { sendSessionActive(services, interface, active); }

    void sendScreensaver(bool active)
    {
        send(DesktopSystemEvents::screenSaverPath, DesktopSystemEvents::screenSaverService,
            QStringLiteral("ActiveChanged"), { active });
    }

    void sendGnomeScreensaver(bool active)
    {
        send(DesktopSystemEvents::gnomeScreenSaverPath, DesktopSystemEvents::gnomeScreenSaverService,
            QStringLiteral("ActiveChanged"), { active });
    }

    // Subscriptions are made with the bus asynchronously, each on its own: a signal is sent
    // again until `name` arrives, which also shows that a repeated one is not told twice where
    // that matters. Copies sent meanwhile may still arrive, before anything sent later.
    bool sendUntilReceived(const std::function<void()>& sendOnce, const QString& name)
    {
        return processEventsUntil([&] {
            if (!received.contains(name))
                sendOnce();
            return received.contains(name);
        });
    }

    QDBusConnection services = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-login"));
    FakeLoginManager manager;
    std::unique_ptr<DesktopSystemEvents> events;
    QStringList received;
};

TEST_F(DesktopSystemEventsTest, SleepAndScreenNoticesBecomeTheirSignals)
{
    const QString manager = DesktopSystemEvents::loginManagerInterface;
    ASSERT_TRUE(sendUntilReceived(
        [&] { send(DesktopSystemEvents::loginPath, manager, "PrepareForSleep", { true }); }, "willSleep"));
    ASSERT_TRUE(sendUntilReceived([&] { sendScreensaver(true); }, "screensSleep"));
    send(DesktopSystemEvents::loginPath, manager, QStringLiteral("PrepareForSleep"), { false });
    sendScreensaver(false);
    ASSERT_TRUE(processEventsUntil([&] { return received.contains("didWake") && received.contains("screensWake"); }));
    // Repeats sent while a subscription was being made are all of the first kind.
    received.removeDuplicates();
    EXPECT_EQ(received, (QStringList { "willSleep", "screensSleep", "didWake", "screensWake" }));
}

TEST_F(DesktopSystemEventsTest, BothScreensaversTogetherTellEachChangeOnce)
{
    ASSERT_TRUE(services.registerService(DesktopSystemEvents::gnomeScreenSaverService));
    // Each subscription shown to work on its own first: GNOME's alone can tell the screens sleep.
    ASSERT_TRUE(sendUntilReceived([&] { sendGnomeScreensaver(true); }, "screensSleep"));
    ASSERT_TRUE(sendUntilReceived([&] { sendScreensaver(false); }, "screensWake"));
    received.clear();

    // Signals of one sender arrive in order, so each pair is seen together.
    sendGnomeScreensaver(true);
    sendScreensaver(true);
    sendScreensaver(false);
    sendGnomeScreensaver(false);
    sendScreensaver(true);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() >= 3; }));
    EXPECT_EQ(received.mid(0, 3), (QStringList { "screensSleep", "screensWake", "screensSleep" }))
        << received.join(' ').toStdString();
}

TEST_F(DesktopSystemEventsTest, TheSessionsActivePropertyIsToldOnlyWhenItChanges)
{
    const QString session = DesktopSystemEvents::loginSessionInterface;
    ASSERT_TRUE(sendUntilReceived([&] { sendSessionActive(session, false); }, "sessionResigned"));
    EXPECT_EQ(manager.askedFor, 4242u);
    // Another interface's property of the same name, and the same value again, say nothing.
    sendSessionActive(QStringLiteral("org.example.Other"), true);
    sendSessionActive(session, false);
    sendSessionActive(session, true);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() >= 2; }));
    EXPECT_EQ(received, (QStringList { "sessionResigned", "sessionActive" }));
}

// Anyone on the session bus can send a signal with any path, interface and name. Only the owner
// of the service's name may pause synchronisation; a name nobody owns speaks for no one.
TEST_F(DesktopSystemEventsTest, TheSameSignalsFromAnotherSenderAreIgnored)
{
    const QString session = DesktopSystemEvents::loginSessionInterface;
    // The session's subscription follows its asynchronous lookup; a told change shows it is made.
    ASSERT_TRUE(sendUntilReceived([&] { sendSessionActive(session, false); }, "sessionResigned"));

    struct Forged {
        QString path;
        QString interface;
        QString name;
        QVariantList arguments;
    };
    const std::vector<Forged> forgeries {
        { DesktopSystemEvents::loginPath, DesktopSystemEvents::loginManagerInterface, "PrepareForSleep", { true } },
        { DesktopSystemEvents::screenSaverPath, DesktopSystemEvents::screenSaverService, "ActiveChanged", { true } },
        // Nobody owns GNOME's screensaver name here.
        { DesktopSystemEvents::gnomeScreenSaverPath, DesktopSystemEvents::gnomeScreenSaverService, "ActiveChanged",
            { true } },
        { sessionPath, propertiesInterface, "PropertiesChanged",
            { session, QVariantMap { { QStringLiteral("Active"), true } }, QStringList {} } },
    };
    AnySenderSpy spy;
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const Forged& forged : forgeries)
        ASSERT_TRUE(
            bus.connect(QString(), forged.path, forged.interface, forged.name, &spy, SLOT(message(QDBusMessage))));

    QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("intruder"));
    ASSERT_TRUE(intruder.isConnected());
    const auto allForgeriesArrived = [&] {
        for (const Forged& forged : forgeries) {
            if (!spy.seen.contains(intruder.baseService() + forged.path + forged.name))
                return false;
        }
        return true;
    };
    received.clear();
    ASSERT_TRUE(processEventsUntil([&] {
        if (allForgeriesArrived())
            return true;
        for (const Forged& forged : forgeries)
            send(intruder, forged.path, forged.interface, forged.name, forged.arguments);
        return false;
    }));

    // The owner's signal, sent after every forgery reached this process, is told after them.
    ASSERT_TRUE(sendUntilReceived(
        [&] {
            send(DesktopSystemEvents::loginPath, DesktopSystemEvents::loginManagerInterface, "PrepareForSleep",
                { false });
        },
        "didWake"));
    received.removeDuplicates();
    EXPECT_EQ(received, QStringList { "didWake" }) << received.join(' ').toStdString();
}

} // namespace

#include "DesktopSystemEventsGuiTest.moc"
