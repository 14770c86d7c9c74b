#include "SystemIdleTimeSource.h"

#include "X11IdleQuery.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <limits>

namespace tallyfern {

namespace {

using Milliseconds = std::chrono::milliseconds;

struct IdleService {
    const char* name;
    const char* path;
    const char* interface;
    const char* method;
    // The answer's single argument: a D-Bus type and the time one unit of it stands for.
    QMetaType type;
    Milliseconds unit;
};

// GNOME answers in milliseconds (uint64), the freedesktop screensaver in seconds (uint32).
const IdleService kServices[] = {
    { "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor",
        "GetIdletime", QMetaType::fromType<qulonglong>(), Milliseconds(1) },
    { "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
        "GetSessionIdleTime", QMetaType::fromType<uint>(), Milliseconds(1000) },
};

std::optional<Milliseconds> idleTimeFromReply(const QDBusMessage& reply, const IdleService& service)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (value.metaType() != service.type)
        return std::nullopt;
    const qulonglong units = value.toULongLong();
    const auto most = static_cast<qulonglong>(std::numeric_limits<Milliseconds::rep>::max() / service.unit.count());
    return units > most ? Milliseconds::max() : static_cast<Milliseconds::rep>(units) * service.unit;
}

// Takes the bus by value and touches no source after its first wait, so the source may go away
// while an answer is on its way.
QCoro::Task<std::optional<Milliseconds>> askServices(QDBusConnection bus)
{
    for (const IdleService& service : kServices) {
        QDBusMessage call
            = QDBusMessage::createMethodCall(QString::fromLatin1(service.name), QString::fromLatin1(service.path),
                QString::fromLatin1(service.interface), QString::fromLatin1(service.method));
        // Asking for the idle time must not launch a screensaver.
        call.setAutoStartService(false);
        const QDBusPendingCall pending = bus.asyncCall(call, SystemIdleTimeSource::kServiceTimeoutMilliseconds);
        const QDBusMessage reply = co_await pending;
        if (const auto idle = idleTimeFromReply(reply, service))
            co_return idle;
    }
    co_return std::nullopt;
}

} // namespace

SystemIdleTimeSource::SystemIdleTimeSource(QDBusConnection bus)
    : m_x11(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? X11IdleQuery::open() : nullptr)
    , m_bus(std::move(bus))
{ }

SystemIdleTimeSource::~SystemIdleTimeSource() = default;

QCoro::Task<std::optional<Milliseconds>> SystemIdleTimeSource::idleTime()
{
    if (m_x11) {
        if (const auto idle = m_x11->idleTime())
            co_return idle;
    }
    co_return co_await askServices(m_bus);
}

} // namespace tallyfern
