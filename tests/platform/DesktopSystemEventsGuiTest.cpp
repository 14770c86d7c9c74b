#include "DesktopSystemEvents.h"

#include "ProcessEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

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
        services.unregisterObject(DesktopSystemEvents::loginPath);
        QDBusConnection::disconnectFromBus(services.name());
    }

    void send(const QString& path, const QString& interface, const QString& name, const QVariantList& arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        ASSERT_TRUE(services.send(signal));
    }

    void sendSessionActive(const QString& interface, bool active)
    {
        send(sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
            { interface, QVariantMap { { QStringLiteral("Active"), active } }, QStringList {} });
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
    const QString screens = DesktopSystemEvents::screenSaverService;
    const QString screensPath = DesktopSystemEvents::screenSaverPath;
    ASSERT_TRUE(sendUntilReceived(
        [&] { send(DesktopSystemEvents::loginPath, manager, "PrepareForSleep", { true }); }, "willSleep"));
    ASSERT_TRUE(sendUntilReceived([&] { send(screensPath, screens, "ActiveChanged", { true }); }, "screensSleep"));
    send(DesktopSystemEvents::loginPath, manager, QStringLiteral("PrepareForSleep"), { false });
    send(screensPath, screens, QStringLiteral("ActiveChanged"), { false });
    ASSERT_TRUE(processEventsUntil([&] { return received.contains("didWake") && received.contains("screensWake"); }));
    // Repeats sent while a subscription was being made are all of the first kind.
    received.removeDuplicates();
    EXPECT_EQ(received, (QStringList { "willSleep", "screensSleep", "didWake", "screensWake" }));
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

} // namespace

#include "DesktopSystemEventsGuiTest.moc"
