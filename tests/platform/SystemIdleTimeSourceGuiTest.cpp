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
    // Seconds or milliseconds, depending on who implements the service.
    uint answer = 0;
public slots:
    uint GetSessionIdleTime() { return answer; }
};

// Services on the test's private session bus, offered over a connection of their own (one per
// program that offers them) so that the source's calls really travel through the bus.
class FakeServices {
public:
    explicit FakeServices(const QString& program = QStringLiteral("fake-idle-services"))
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, program))
    { }
    ~FakeServices()
    {
        for (const auto& [service, path] : m_registered) {
            m_connection.unregisterService(service);
            if (!path.isEmpty())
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
    // Owns a name without offering anything under it.
    bool own(const QString& service)
    {
        m_registered.push_back({ service, QString() });
        return m_connection.registerService(service);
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
    return runTask(source.idleTime(), 30s);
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

    // The counter goes on growing while nothing is typed.
    EXPECT_TRUE(processEventsUntil(
        [&] {
            const auto later = query(source);
            return later && *later - *first >= 100ms;
        },
        30s));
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

TEST(SystemIdleTimeSource, AsksGnomeThenTheFreedesktopScreenSaverInTheUnitOfWhoeverAnswers)
{
    enum class Mutter { None, Answers, Malformed };
    // Who owns KDE's screensaver name: KDE's screen locker owns it on the connection that offers
    // the freedesktop screensaver, and answers in milliseconds.
    enum class KdeName { Unowned, SameProgram, OtherProgram };
    struct Case {
        const char* name;
        Mutter mutter;
        bool screenSaver;
        KdeName kde;
        std::optional<std::chrono::milliseconds> expected;
    };
    const Case cases[] = {
        { "GNOME alone, in milliseconds", Mutter::Answers, false, KdeName::Unowned, 12'345ms },
        { "the screensaver alone, in seconds", Mutter::None, true, KdeName::Unowned, 42'000s },
        { "KDE's screen locker, in milliseconds", Mutter::None, true, KdeName::SameProgram, 42'000ms },
        { "KDE's name held by another program", Mutter::None, true, KdeName::OtherProgram, 42'000s },
        { "GNOME first", Mutter::Answers, true, KdeName::SameProgram, 12'345ms },
        { "a malformed GNOME answer falls through", Mutter::Malformed, true, KdeName::Unowned, 42'000s },
        { "a malformed answer alone", Mutter::Malformed, false, KdeName::Unowned, std::nullopt },
    };
    const ScopedEnvironment display("DISPLAY", std::nullopt);
    const QString kdeName = QStringLiteral("org.kde.screensaver");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMutterIdleMonitor mutter;
        mutter.idleMilliseconds = 12'345;
        MalformedMutterIdleMonitor malformed;
        FakeFreedesktopScreenSaver screenSaver;
        screenSaver.answer = 42'000;
        FakeServices services;
        FakeServices otherProgram(QStringLiteral("fake-other-program"));
        const bool offered = (c.mutter != Mutter::Answers || services.offerMutter(&mutter))
            && (c.mutter != Mutter::Malformed || services.offerMutter(&malformed))
            && (!c.screenSaver || services.offerScreenSaver(&screenSaver))
            && (c.kde != KdeName::SameProgram || services.own(kdeName))
            && (c.kde != KdeName::OtherProgram || otherProgram.own(kdeName));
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
    screenSaver.answer = 7;
    FakeServices services;
    ASSERT_TRUE(services.offerScreenSaver(&screenSaver));

    auto source = std::make_unique<SystemIdleTimeSource>();
    auto pending = source->idleTime();
    source.reset();
    EXPECT_EQ(runTask(std::move(pending), 30s), 7s);
}

} // namespace

#include "SystemIdleTimeSourceGuiTest.moc"
