/*
 * Checks preferredDisplayPlatform against a table of session environments, each row's map
 * answering the lookup callback it is given. The table expects xcb only where DISPLAY is
 * non-empty, Wayland shows through WAYLAND_DISPLAY or an XDG_SESSION_TYPE of wayland, and
 * QT_QPA_PLATFORM is unset or empty.
 */
#include "DisplayPlatform.h"

#include <QByteArray>
#include <QMap>

#include <gtest/gtest.h>

#include <optional>

using namespace tallyfern;

namespace {

struct PlatformCase {
    const char* session;
    // Variables missing from the map come back from the lookup as a default-constructed
    // QByteArray.
    QMap<QByteArray, QByteArray> environment;
    // Empty where the function is expected to choose no platform.
    std::optional<QByteArray> expected;
};

TEST(DisplayPlatform, XcbOnlyOnAWaylandSessionThatAlsoOffersX11AndOnlyWhenTheUserChoseNothing)
{
    const QByteArray xcb = QByteArrayLiteral("xcb");
    const PlatformCase cases[] = {
        { "an X11 session", { { "DISPLAY", ":0" }, { "XDG_SESSION_TYPE", "x11" } }, std::nullopt },
        { "Wayland with X11 beside it", { { "DISPLAY", ":0" }, { "WAYLAND_DISPLAY", "wayland-0" } }, xcb },
        { "a Wayland session by its type alone", { { "DISPLAY", ":1" }, { "XDG_SESSION_TYPE", "wayland" } }, xcb },
        { "Wayland without X11", { { "WAYLAND_DISPLAY", "wayland-0" }, { "XDG_SESSION_TYPE", "wayland" } },
            std::nullopt },
        { "the user's own choice",
            { { "QT_QPA_PLATFORM", "wayland" }, { "DISPLAY", ":0" }, { "WAYLAND_DISPLAY", "wayland-0" } },
            std::nullopt },
        { "the user's choice of X11 itself", { { "QT_QPA_PLATFORM", "xcb" }, { "DISPLAY", ":0" } }, std::nullopt },
        // Qt reads an empty choice as none.
        { "an empty choice", { { "QT_QPA_PLATFORM", "" }, { "DISPLAY", ":0" }, { "WAYLAND_DISPLAY", "w" } }, xcb },
        { "an empty DISPLAY", { { "DISPLAY", "" }, { "WAYLAND_DISPLAY", "wayland-0" } }, std::nullopt },
        { "another session type", { { "DISPLAY", ":0" }, { "XDG_SESSION_TYPE", "tty" } }, std::nullopt },
        { "no desktop at all", {}, std::nullopt },
    };
    for (const PlatformCase& row : cases) {
        // Labels any failure with the row's session, since every row fails at the same line of the
        // loop.
        SCOPED_TRACE(row.session);
        const std::optional<QByteArray> chosen
            = preferredDisplayPlatform([&](const char* name) { return row.environment.value(QByteArray(name)); });
        EXPECT_EQ(chosen, row.expected);
    }
}

} // namespace
