#pragma once

#include "ShortcutBinding.h"

#include <functional>

namespace tallyfern {

// Receives a key-down event in macOS terms (key code, AppKit modifier flags).
using KeyPressHandler = std::function<void(const ShortcutBinding::KeyEvent&)>;

enum class GrabStatus {
    // Presses of the binding anywhere on the desktop are reported.
    Grabbed,
    // This session offers no global key capture at all (no X display, or a Wayland session).
    Unavailable,
    // Capture exists but this binding could not be taken: another program holds it, or its key
    // is not on this keyboard or not known to us.
    Failed,
};

// Told when the state of a grab in place changes after grab() has returned: a re-grab after a
// keymap change failed (Failed) or succeeded again (Grabbed), or capture ended for good
// (Unavailable).
using GrabStatusHandler = std::function<void(GrabStatus)>;

// Global capture of one key combination: the key presses of every application, observed without
// taking them from the application they are meant for. Used on the main thread; the handlers are
// called there, from the event loop, never from inside grab() or release().
class KeyGrabber {
public:
    virtual ~KeyGrabber() = default;

    // Whether this session allows capturing keys globally at all.
    virtual bool isAvailable() const = 0;
    // Replaces any earlier grab. While the result, or the last status reported since, is Grabbed,
    // each press of `binding` (held lock keys do not matter) reaches `onPress`. A result other than
    // Grabbed holds nothing and reports nothing later; after Grabbed, every later change of the
    // grab's state reaches `onStatusChange` until release().
    virtual GrabStatus grab(const ShortcutBinding& binding, KeyPressHandler onPress, GrabStatusHandler onStatusChange)
        = 0;
    // Ends the grab, if any; the handlers are dropped and called no more.
    virtual void release() = 0;
};

} // namespace tallyfern
