#include "ProcessEvents.h"
#include "X11KeyGrabber.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <vector>

// Last: Xlib defines macros (None, Bool, KeyPress) that the headers above use as names.
#include "TestXConnection.h"

#include <X11/keysym.h>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

constexpr quint32 shift = ShortcutBinding::shiftFlag;
constexpr quint32 option = ShortcutBinding::optionFlag;
constexpr quint32 command = ShortcutBinding::commandFlag;
constexpr quint64 capsLock = 0x10000;
constexpr quint16 keyS = 1;
constexpr quint16 keyD = 2;
constexpr quint16 keyK = 40;
constexpr auto generously = 30s;

// Key presses typed through the XTest extension travel the whole input path of the X server, as a
// keyboard's would, so passive grabs take part. The test's own connection also plays the other
// programs on the desktop.
class X11KeyGrabberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11.open());
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display(), &event, &error, &major, &minor));
    }

    void TearDown() override { x11.close(); }

    Display* display() const { return x11.display(); }
    Window root() const { return x11.root(); }

    void key(KeySym keysym, bool down) { x11.key(keysym, down); }

    void type(const std::vector<KeySym>& modifiers, KeySym keysym)
    {
        for (KeySym modifier : modifiers)
            key(modifier, true);
        key(keysym, true);
        key(keysym, false);
        for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
            key(*modifier, false);
    }

    void toggleCapsLock() { type({}, XK_Caps_Lock); }

    // Waits on the test's own connection, never running the application's event loop, until the
    // window receives a press of the key.
    bool windowReceivesPress(Window window, KeyCode code, std::chrono::milliseconds timeout)
    {
        const QDeadlineTimer deadline(timeout);
        for (;;) {
            XEvent event;
            while (XCheckTypedWindowEvent(display(), window, KeyPress, &event)) {
                if (event.xkey.keycode == code)
                    return true;
            }
            const qint64 remaining = deadline.remainingTime();
            if (remaining <= 0)
                return false;
            pollfd connection { ConnectionNumber(display()), POLLIN, 0 };
            poll(&connection, 1, static_cast<int>(std::min<qint64>(remaining, 100)));
        }
    }

    std::vector<ShortcutBinding::KeyEvent> received;
    KeyPressHandler record = [this](const ShortcutBinding::KeyEvent& event) { received.push_back(event); };
    std::vector<GrabStatus> statuses;
    GrabStatusHandler recordStatus = [this](GrabStatus status) { statuses.push_back(status); };

    TestXConnection x11;
};

TEST_F(X11KeyGrabberTest, GrabbedCombinationIsReportedInMacTermsWhateverTheLockKeys)
{
    X11KeyGrabber grabber({}, false);
    ASSERT_TRUE(grabber.isAvailable());
    ASSERT_EQ(grabber.grab(ShortcutBinding::defaultBinding(), record, recordStatus), GrabStatus::Grabbed);

    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 1; }, generously));
    EXPECT_EQ(received[0].keyCode, keyS);
    EXPECT_EQ(received[0].modifierFlags, option | command);

    toggleCapsLock();
    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 2; }, generously));
    EXPECT_EQ(received[1].modifierFlags, option | command | capsLock);
    toggleCapsLock();

    type({}, XK_Num_Lock);
    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 3; }, generously));
    type({}, XK_Num_Lock);

    // Other combinations of the key are left alone: the next report is the combination typed after
    // them.
    type({ XK_Control_L }, XK_s);
    type({ XK_Control_L, XK_Alt_L, XK_Shift_L }, XK_s);
    type({ XK_Control_L, XK_Alt_L }, XK_d);
    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() >= 4; }, generously));
    EXPECT_EQ(received.size(), 4U);
    EXPECT_EQ(received[3].keyCode, keyS);
    EXPECT_EQ(received[3].modifierFlags, option | command);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(X11KeyGrabberTest, APressIsReplayedToTheFocusedWindowWhileTheMainThreadIsBusy)
{
    X11KeyGrabber grabber({}, false);
    ASSERT_EQ(grabber.grab(ShortcutBinding::defaultBinding(), record, recordStatus), GrabStatus::Grabbed);

    // Another program's window has the focus.
    const Window window = XCreateSimpleWindow(display(), root(), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(display(), window, KeyPressMask);
    XMapWindow(display(), window);
    XSync(display(), False);
    XSetInputFocus(display(), window, RevertToPointerRoot, CurrentTime);
    XSync(display(), False);

    // The application's event loop does not run from here on, as while the main thread waits on a
    // keyring prompt: only the reader thread can let the keyboard go on.
    type({ XK_Control_L, XK_Alt_L }, XK_s);
    EXPECT_TRUE(windowReceivesPress(window, XKeysymToKeycode(display(), XK_s), generously));
    // The press itself waits for the main thread.
    EXPECT_TRUE(received.empty());

    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 1; }, generously));
    EXPECT_EQ(received[0].keyCode, keyS);
    XDestroyWindow(display(), window);
}

TEST_F(X11KeyGrabberTest, ACombinationHeldByAnotherProgramFailsAndIsFreeAfterRelease)
{
    X11KeyGrabber other({}, false);
    ASSERT_EQ(other.grab(ShortcutBinding::defaultBinding(), [](const ShortcutBinding::KeyEvent&) {}, {}),
        GrabStatus::Grabbed);
    X11KeyGrabber grabber({}, false);
    EXPECT_EQ(grabber.grab(ShortcutBinding::defaultBinding(), record, recordStatus), GrabStatus::Failed);

    other.release();
    ASSERT_EQ(grabber.grab(ShortcutBinding::defaultBinding(), record, recordStatus), GrabStatus::Grabbed);
    grabber.release();
    type({ XK_Control_L, XK_Alt_L }, XK_s);

    // Whatever a released grab might still report would come before the next grab's press.
    ASSERT_EQ(grabber.grab({ keyD, command | option }, record, recordStatus), GrabStatus::Grabbed);
    type({ XK_Control_L, XK_Alt_L }, XK_d);
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }, generously));
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].keyCode, keyD);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(X11KeyGrabberTest, AKeymapChangeOntoAKeyHeldElsewhereIsReportedAndRetriedAtTheNextChange)
{
    X11KeyGrabber grabber({}, false);
    ASSERT_EQ(grabber.grab(ShortcutBinding::defaultBinding(), record, recordStatus), GrabStatus::Grabbed);
    const KeyCode spare = x11.spareKeyCode();
    ASSERT_NE(spare, 0);

    // Another program holds the combination on a key that the keymap then gives the letter S too.
    x11.grabKey(spare, ControlMask | Mod1Mask);
    x11.putOnKey(spare, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return !statuses.empty(); }, generously));
    EXPECT_EQ(statuses, std::vector<GrabStatus> { GrabStatus::Failed });

    // It lets go, and the next keymap change lets the grab hold again.
    XUngrabKey(display(), spare, ControlMask | Mod1Mask, root());
    x11.putOnKey(spare, NoSymbol);
    ASSERT_TRUE(processEventsUntil([&] { return statuses.size() == 2; }, generously));
    EXPECT_EQ(statuses.back(), GrabStatus::Grabbed);
    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 1; }, generously));
    EXPECT_EQ(received[0].keyCode, keyS);
}

TEST_F(X11KeyGrabberTest, NoGlobalCaptureInAWaylandSessionOrWithoutADisplay)
{
    X11KeyGrabber wayland({}, true);
    EXPECT_FALSE(wayland.isAvailable());
    EXPECT_EQ(wayland.grab(ShortcutBinding::defaultBinding(), record, recordStatus), GrabStatus::Unavailable);

    X11KeyGrabber nowhere(":4095", false);
    EXPECT_FALSE(nowhere.isAvailable());
    EXPECT_EQ(nowhere.grab(ShortcutBinding::defaultBinding(), record, recordStatus), GrabStatus::Unavailable);

    X11KeyGrabber grabber({}, false);
    // Key code 10 is no key; a binding without modifiers is never grabbed.
    EXPECT_EQ(grabber.grab({ 10, command }, record, recordStatus), GrabStatus::Failed);
    EXPECT_EQ(grabber.grab({ keyK, 0 }, record, recordStatus), GrabStatus::Failed);
    EXPECT_EQ(grabber.grab({ keyK, shift | command }, record, recordStatus), GrabStatus::Grabbed);
}

} // namespace
