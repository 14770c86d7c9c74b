#include "SystemIdleTimeSource.h"

#include "ProcessEvents.h"
#include "RunTask.h"

#include <QDBusConnection>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

// Sets or removes an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
        : m_name(name)
        , m_saved(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedEnvironment() { m_saved ? qputenv(m_name, *m_saved) : qunsetenv(m_name); }

private:
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

class FakeMutterIdleMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public:
    qulonglong idleMilliseconds = 0;
public slots:
    qulonglong GetIdletime() { return idleMilliseconds; }
};

// Answers with the wrong type (int32), as a broken or foreign service might.
class MalformedMutterIdleMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")
public slots:
    int GetIdletime() { return 777; }
};

class FakeFreedesktopScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    uint idleSeconds = 0;
public slots:
    uint GetSessionIdleTime() { return idleSeconds; }
};

// Services on the test's private session bus, offered over a connection of their own so that the
// source's calls really travel through the bus.
class FakeServices {
public:
    FakeServices()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-idle-services")))
    { }
    ~FakeServices()
    {
        for (const auto& [service, path] : m_registered) {
            m_connection.unregisterService(service);
            m_connection.unregisterObject(path);
        }
        QDBusConnection::disconnectFromBus(m_connection.name());
    }

    bool offer(const QString& service, const QString& path, QObject* object)
    {
        m_registered.push_back({ service, path });
        return m_connection.registerObject(path, object, QDBusConnection::ExportAllSlots)
            && m_connection.registerService(service);
    }
    bool offerMutter(QObject* object)
    {
        return offer(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
            QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), object);
    }
    bool offerScreenSaver(QObject* object)
    {
        return offer(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"), object);
    }

private:
    QDBusConnection m_connection;
    std::vector<std::pair<QString, QString>> m_registered;
};

std::optional<std::chrono::milliseconds> query(SystemIdleTimeSource& source)
{
    return runTask(source.idleTime());
}

TEST(SystemIdleTimeSource, ReadsTheXServersIdleCounter)
{
    SystemIdleTimeSource source;
    ASSERT_TRUE(source.usesX11());
    const auto first = query(source);
    ASSERT_TRUE(first);
    EXPECT_GE(*first, 0ms);
    // The display was started for this test, and nothing has typed on it since.
    EXPECT_LT(*first, 10min);

    processEventsFor(150ms);
    const auto second = query(source);
    ASSERT_TRUE(second);
    EXPECT_GE(*second - *first, 100ms);
}

TEST(SystemIdleTimeSource, ReportsUnavailableWithNoDisplayAndNoServices)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> display, waylandDisplay;
    };
    // Under Wayland the X server only sees input sent to X clients, so it is not asked.
    const Case cases[] = {
        { "no display", std::nullopt, std::nullopt },
        { "a Wayland session", qgetenv("DISPLAY"), QByteArray("wayland-0") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment display("DISPLAY", c.display);
        const ScopedEnvironment wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        SystemIdleTimeSource source;
        EXPECT_FALSE(source.usesX11());
        EXPECT_EQ(query(source), std::nullopt);
    }
}

TEST(SystemIdleTimeSource, AsksGnomeThenTheFreedesktopScreenSaver)
{
    enum class Mutter { None, Answers, Malformed };
    struct Case {
        const char* name;
        Mutter mutter;
        bool screenSaver;
        std::optional<std::chrono::milliseconds> expected;
    };
    const Case cases[] = {
        { "GNOME alone, in milliseconds", Mutter::Answers, false, 12'345ms },
        { "the screensaver alone, in seconds", Mutter::None, true, 42s },
        { "GNOME first", Mutter::Answers, true, 12'345ms },
        { "a malformed GNOME answer falls through", Mutter::Malformed, true, 42s },
        { "a malformed answer alone", Mutter::Malformed, false, std::nullopt },
    };
    const ScopedEnvironment display("DISPLAY", std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMutterIdleMonitor mutter;
        mutter.idleMilliseconds = 12'345;
        MalformedMutterIdleMonitor malformed;
        FakeFreedesktopScreenSaver screenSaver;
        screenSaver.idleSeconds = 42;
        FakeServices services;
        const bool offered = (c.mutter != Mutter::Answers || services.offerMutter(&mutter))
            && (c.mutter != Mutter::Malformed || services.offerMutter(&malformed))
            && (!c.screenSaver || services.offerScreenSaver(&screenSaver));
        ASSERT_TRUE(offered);

        SystemIdleTimeSource source;
        ASSERT_FALSE(source.usesX11());
        EXPECT_EQ(query(source), c.expected);
    }
}

TEST(SystemIdleTimeSource, AnswerOnItsWayOutlivesTheSource)
{
    const ScopedEnvironment display("DISPLAY", std::nullopt);
    FakeFreedesktopScreenSaver screenSaver;
    screenSaver.idleSeconds = 7;
    FakeServices services;
    ASSERT_TRUE(services.offerScreenSaver(&screenSaver));

    auto source = std::make_unique<SystemIdleTimeSource>();
    auto pending = source->idleTime();
    source.reset();
    EXPECT_EQ(runTask(std::move(pending)), 7s);
}

} // namespace

#include "SystemIdleTimeSourceGuiTest.moc"
