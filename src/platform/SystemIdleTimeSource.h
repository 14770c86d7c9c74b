#pragma once

#include "IdleTimeSource.h"

#include <QDBusConnection>

#include <memory>

namespace tallyfern {

class X11IdleQuery;

// The desktop's idle time: the X server's idle counter in an X11 session, else GNOME's idle
// monitor, else the freedesktop screensaver's session idle time, both asked on `bus`. Every source
// counts input of any kind (keys, buttons, pointer motion, scrolling) as activity. The
// screensaver's answer is read in the unit of whoever gives it: milliseconds from KDE's screen
// locker (known by also owning "org.kde.screensaver"), seconds from the others. Main thread only.
class SystemIdleTimeSource final : public IdleTimeSource {
public:
    // How long one service may take to answer before the next one is asked. A missing service is
    // refused by the bus at once; this only bounds a service that hangs, and a busy desktop can
    // take a few seconds to answer.
    static constexpr int kServiceTimeoutMilliseconds = 5000;

    // Opens the X connection at once when the session is X11. Under Wayland the X server sees only
    // the input sent to X clients, so it is not asked.
    explicit SystemIdleTimeSource(QDBusConnection bus = QDBusConnection::sessionBus());
    ~SystemIdleTimeSource() override;

    QCoro::Task<std::optional<std::chrono::milliseconds>> idleTime() override;

    bool usesX11() const { return m_x11 != nullptr; }

private:
    std::unique_ptr<X11IdleQuery> m_x11;
    QDBusConnection m_bus;
};

} // namespace tallyfern
