#pragma once

#include "SystemEvents.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tallyfern {

// The desktop's notices over D-Bus: logind's PrepareForSleep on the system bus (sleep, wake), the
// screensaver's ActiveChanged on the session bus (screens asleep, awake), and the Active property
// of this process's logind session (session inactive, active). Every subscription names the
// service and its object path, so only the present owner of that name can send a notice: the
// same signal sent by any other process on the bus is dropped. A bus or service that is missing
// only means that its notices never come. Main thread only.
class DesktopSystemEvents final : public SystemEvents {
    Q_OBJECT

public:
    static inline const QString loginService = QStringLiteral("org.freedesktop.login1");
    static inline const QString loginPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString loginManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
    static inline const QString loginSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
    static inline const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
    // GNOME's own screensaver, whose service name is also its interface name.
    static inline const QString gnomeScreenSaverService = QStringLiteral("org.gnome.ScreenSaver");
    static inline const QString gnomeScreenSaverPath = QStringLiteral("/org/gnome/ScreenSaver");

    // Subscribes at once; the session's object is looked up asynchronously, for `processID`.
    DesktopSystemEvents(
        QDBusConnection systemBus, QDBusConnection sessionBus, quint32 processID, QObject* parent = nullptr);
    // The buses of this login and this process.
    explicit DesktopSystemEvents(QObject* parent = nullptr);

private Q_SLOTS:
    // Slots by name: Qt DBus connects bus signals to slots by their signature only.
    void prepareForSleep(bool start);
    void screenSaverActiveChanged(bool active);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void watchSession(const QDBusObjectPath& session);

    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    // Whether the screens are dark, as last told. A desktop may run both screensavers and both
    // may announce one change; only a change of this value is told, once. The screens count as
    // awake until told otherwise.
    bool m_screensAsleep = false;
    // The session's Active value last seen; a notice is sent only when it changes.
    std::optional<bool> m_sessionActive;
};

} // namespace tallyfern
