/*
 * Picks X11 over Wayland for this process by setting QT_QPA_PLATFORM to xcb, decided from
 * environment variables read through a callback so the choice can be tested.
 */
#include "DisplayPlatform.h"

#include <QtGlobal>

namespace tallyfern {

std::optional<QByteArray> preferredDisplayPlatform(const std::function<QByteArray(const char*)>& environment)
{
    // A QT_QPA_PLATFORM the user already set wins. For example, WAYLAND_DISPLAY set with DISPLAY
    // empty yields nothing.
    if (!environment("QT_QPA_PLATFORM").isEmpty() || environment("DISPLAY").isEmpty())
        return std::nullopt;
    const bool wayland
        = !environment("WAYLAND_DISPLAY").isEmpty() || environment("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    if (!wayland)
        return std::nullopt;
    return QByteArrayLiteral("xcb");
}

void choosePreferredDisplayPlatform()
{
    if (const std::optional<QByteArray> platform
        = preferredDisplayPlatform([](const char* name) { return qgetenv(name); }))
        qputenv("QT_QPA_PLATFORM", *platform);
}

} // namespace tallyfern
