#pragma once

// Include this header after every Qt and product header: Xlib defines macros (None, Bool, KeyPress)
// that they use as names.

#include <QPoint>

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tallyfern {

// A test's own connection to the display. Pointer and key events sent through the XTest extension
// travel the whole input path of the X server, as a device's would, so passive grabs and focus take
// part; the connection also plays the other programs on the desktop.
class TestXConnection {
public:
    TestXConnection() = default;
    TestXConnection(const TestXConnection&) = delete;
    TestXConnection& operator=(const TestXConnection&) = delete;
    ~TestXConnection() { close(); }

    // False when there is no display to reach.
    bool open()
    {
        m_display = XOpenDisplay(nullptr);
        return m_display != nullptr;
    }

    void close()
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
    }

    Display* display() const { return m_display; }
    Window root() const { return DefaultRootWindow(m_display); }
    KeyCode keyCodeOf(KeySym keysym) const { return XKeysymToKeycode(m_display, keysym); }

    void movePointer(QPoint global)
    {
        XTestFakeMotionEvent(m_display, -1, global.x(), global.y(), CurrentTime);
        XSync(m_display, False);
    }

    // A click of the first button at `global`.
    void click(QPoint global)
    {
        XTestFakeMotionEvent(m_display, -1, global.x(), global.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }

    void key(KeySym keysym, bool down)
    {
        XTestFakeKeyEvent(m_display, keyCodeOf(keysym), down, CurrentTime);
        XSync(m_display, False);
    }

    // A press and release of the key, with no modifier held.
    void type(KeySym keysym)
    {
        const KeyCode code = keyCodeOf(keysym);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XSync(m_display, False);
    }

    // Another program takes a combination first, as a window manager does with its own bindings:
    // one grab with exactly these modifiers, held until the connection closes.
    void grabKey(KeyCode code, unsigned int modifiers)
    {
        XGrabKey(m_display, code, modifiers, root(), False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
    }

    // A key code that the keymap leaves empty, free for the test to put a key on; 0 when there is
    // none.
    KeyCode spareKeyCode() const
    {
        int first = 0, last = 0, perCode = 0;
        XDisplayKeycodes(m_display, &first, &last);
        KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(first), last - first + 1, &perCode);
        KeyCode spare = 0;
        for (int code = last; code >= first && !spare; --code) {
            const KeySym* symbols = map + (code - first) * perCode;
            if (std::all_of(symbols, symbols + perCode, [](KeySym symbol) { return symbol == NoSymbol; }))
                spare = static_cast<KeyCode>(code);
        }
        XFree(map);
        return spare;
    }

    // Changes the keymap, as a keyboard layout switch does; every client hears of it.
    void putOnKey(KeyCode code, KeySym keysym)
    {
        XChangeKeyboardMapping(m_display, code, 1, &keysym, 1);
        XSync(m_display, False);
    }

private:
    Display* m_display = nullptr;
};

} // namespace tallyfern
