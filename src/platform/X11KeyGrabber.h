#pragma once

#include "KeyGrabber.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace tallyfern {

// Global capture through X11: a passive grab of the combination on the root window, once for each
// state of Caps Lock and Num Lock, on a connection of our own that a socket notifier reads on the
// main thread. The grab freezes the keyboard at a press only until we answer it by replaying the
// press, so the focused window, ours or another application's, still receives it.
class X11KeyGrabber final : public KeyGrabber {
public:
    // Connects to `displayName` (empty: $DISPLAY). In a Wayland session the grabber stays
    // unavailable: a grab through Xwayland would see the keys of X clients only.
    X11KeyGrabber(const QByteArray& displayName, bool waylandSession);
    ~X11KeyGrabber() override;

    // Whether the environment names a Wayland session (WAYLAND_DISPLAY, XDG_SESSION_TYPE).
    static bool isWaylandSession();

    bool isAvailable() const override;
    GrabStatus grab(const ShortcutBinding& binding, KeyPressHandler onPress) override;
    void release() override;

    // The key event, in macOS terms, of an X11 key press with this key code and modifier state on
    // this display; nothing for a key outside our table.
    std::optional<ShortcutBinding::KeyEvent> translate(quint8 xKeyCode, quint16 xState) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tallyfern
