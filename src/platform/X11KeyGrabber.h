#pragma once

#include "KeyGrabber.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace tallyfern {

// Global capture through X11: a passive grab of the combination on the root window, once for each
// state of Caps Lock and Num Lock, on a connection of our own. The grab freezes the keyboard at a
// press until we answer it by replaying the press, so that the focused window, ours or another
// application's, still receives it. A reader thread of our own waits for the connection's events
// and replays each press at once, so a busy main thread never holds up the keyboard; it then posts
// the press, and any keymap change, to the main thread, where the handlers run.
//
// After a keymap change the grab follows the combination to its new key codes. When that fails
// (another program holds one of them), or the display connection breaks, the status handler hears
// of it; a later keymap change tries again.
class X11KeyGrabber final : public KeyGrabber {
public:
    // Connects to `displayName` (empty: $DISPLAY). In a Wayland session the grabber stays
    // unavailable: a grab through Xwayland would see the keys of X clients only.
    X11KeyGrabber(const QByteArray& displayName, bool waylandSession);
    // Releases the grab, stops the reader thread and waits for it to end.
    ~X11KeyGrabber() override;
    X11KeyGrabber(const X11KeyGrabber&) = delete;
    X11KeyGrabber& operator=(const X11KeyGrabber&) = delete;

    // Whether the environment names a Wayland session (WAYLAND_DISPLAY, XDG_SESSION_TYPE).
    static bool isWaylandSession();

    bool isAvailable() const override;
    GrabStatus grab(const ShortcutBinding& binding, KeyPressHandler onPress, GrabStatusHandler onStatusChange) override;
    void release() override;

    // The key event, in macOS terms, of an X11 key press with this key code and modifier state on
    // this display; nothing for a key outside our table. Main thread only.
    std::optional<ShortcutBinding::KeyEvent> translate(quint8 xKeyCode, quint16 xState) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tallyfern
