#include "SystemIdleTimeSource.h"

#include "X11IdleQuery.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <limits>

namespace tallyfern {

namespace {

using Milliseconds = std::chrono::milliseconds;

const QString kMutterService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
// KDE's screen locker owns this name on the same connection as the freedesktop screensaver.
const QString kKdeScreenSaverService = QStringLiteral("org.kde.screensaver");

QDBusMessage methodCall(const QString& service, const QString& path, const QString& interface, const QString& method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    // Asking for the idle time must not launch a screensaver.
    call.setAutoStartService(false);
    return call;
}

// The single argument of a reply when it has exactly the expected D-Bus type.
std::optional<qulonglong> replyValue(const QDBusMessage& reply, QMetaType type)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    if (value.metaType() != type)
        return std::nullopt;
    return value.toULongLong();
}

Milliseconds inMilliseconds(qulonglong units, Milliseconds unit)
{
    const auto most = static_cast<qulonglong>(std::numeric_limits<Milliseconds::rep>::max() / unit.count());
    return units > most ? Milliseconds::max() : static_cast<Milliseconds::rep>(units) * unit;
}

// GNOME's idle monitor answers in milliseconds (uint64).
QCoro::Task<std::optional<Milliseconds>> askMutter(QDBusConnection bus)
{
    const QDBusPendingCall pending
        = bus.asyncCall(methodCall(kMutterService, QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), kMutterService,
                            QStringLiteral("GetIdletime")),
            SystemIdleTimeSource::kServiceTimeoutMilliseconds);
    const QDBusMessage reply = co_await pending;
    const auto idle = replyValue(reply, QMetaType::fromType<qulonglong>());
    co_return idle ? std::optional(inMilliseconds(*idle, Milliseconds(1))) : std::nullopt;
}

// The freedesktop screensaver answers a uint32 whose unit depends on who implements it. The
// interface names it seconds, and the screensavers descended from GNOME's answer in seconds; KDE's
// screen locker answers with its idle-time library's reading, in milliseconds. The unit therefore
// follows the connection that answered: milliseconds when that connection also owns KDE's name.
QCoro::Task<std::optional<Milliseconds>> askScreenSaver(QDBusConnection bus)
{
    const QDBusPendingCall pending
        = bus.asyncCall(methodCall(kScreenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                            kScreenSaverService, QStringLiteral("GetSessionIdleTime")),
            SystemIdleTimeSource::kServiceTimeoutMilliseconds);
    const QDBusMessage reply = co_await pending;
    const auto idle = replyValue(reply, QMetaType::fromType<uint>());
    if (!idle)
        co_return std::nullopt;

    QDBusMessage ownerCall = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetNameOwner"));
    ownerCall << kKdeScreenSaverService;
    const QDBusPendingCall ownerPending = bus.asyncCall(ownerCall, SystemIdleTimeSource::kServiceTimeoutMilliseconds);
    const QDBusMessage owner = co_await ownerPending;
    const bool answeredByKde = owner.type() == QDBusMessage::ReplyMessage && owner.arguments().size() == 1
        && owner.arguments().constFirst().toString() == reply.service();
    co_return inMilliseconds(*idle, answeredByKde ? Milliseconds(1) : Milliseconds(1000));
}

// Takes the bus by value and touches no source after its first wait, so the source may go away
// while an answer is on its way.
QCoro::Task<std::optional<Milliseconds>> askServices(QDBusConnection bus)
{
    if (const auto idle = co_await askMutter(bus))
        co_return idle;
    co_return co_await askScreenSaver(bus);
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
