#include "GlobalShortcutManager.h"
#include "ProcessEvents.h"
#include "X11KeyGrabber.h"
#include "X11LocalKeyMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

// Last: Xlib defines macros (None, Bool, KeyPress) that the headers above use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace tallyfern;

namespace {

constexpr quint32 option = ShortcutBinding::optionFlag;
constexpr quint32 command = ShortcutBinding::commandFlag;
constexpr quint64 capsLock = 0x10000;
constexpr quint16 keyS = 1;

// A window of ours that counts the key presses it is given.
class KeyWindow : public QWidget {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

// Key presses typed through the XTest extension travel the whole input path of the X server, as a
// keyboard's would, so passive grabs take part.
class X11KeyGrabberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(m_display, &event, &error, &major, &minor));
    }

    void TearDown() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    void key(KeySym keysym, bool down)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), down, CurrentTime);
        XSync(m_display, False);
    }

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

    std::vector<ShortcutBinding::KeyEvent> received;
    KeyPressHandler record = [this](const ShortcutBinding::KeyEvent& event) { received.push_back(event); };

private:
    Display* m_display = nullptr;
};

void showFocused(QWidget& window)
{
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return window.isActiveWindow(); }));
}

TEST_F(X11KeyGrabberTest, GrabbedCombinationIsReportedInMacTermsWhateverTheLockKeys)
{
    X11KeyGrabber grabber({}, false);
    ASSERT_TRUE(grabber.isAvailable());
    ASSERT_EQ(grabber.grab(ShortcutBinding::defaultBinding(), record), GrabStatus::Grabbed);

    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].keyCode, keyS);
    EXPECT_EQ(received[0].modifierFlags, option | command);

    toggleCapsLock();
    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1].modifierFlags, option | command | capsLock);
    toggleCapsLock();

    type({}, XK_Num_Lock);
    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 3; }));
    type({}, XK_Num_Lock);

    // Other combinations of the key are left alone.
    type({ XK_Control_L }, XK_s);
    type({ XK_Control_L, XK_Alt_L, XK_Shift_L }, XK_s);
    type({ XK_Control_L, XK_Alt_L }, XK_d);
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(received.size(), 3U);
}

TEST_F(X11KeyGrabberTest, AGrabbedPressStillReachesTheFocusedWindow)
{
    KeyWindow window;
    showFocused(window);
    X11KeyGrabber grabber({}, false);
    ASSERT_EQ(grabber.grab({ 40, command | option }, record), GrabStatus::Grabbed);

    type({ XK_Control_L, XK_Alt_L }, XK_k);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 1 && window.presses >= 1; }));
    EXPECT_EQ(received[0].keyCode, 40);
}

TEST_F(X11KeyGrabberTest, ACombinationHeldByAnotherProgramFailsAndIsFreeAfterRelease)
{
    X11KeyGrabber other({}, false);
    ASSERT_EQ(
        other.grab(ShortcutBinding::defaultBinding(), [](const ShortcutBinding::KeyEvent&) {}), GrabStatus::Grabbed);
    X11KeyGrabber grabber({}, false);
    EXPECT_EQ(grabber.grab(ShortcutBinding::defaultBinding(), record), GrabStatus::Failed);

    other.release();
    ASSERT_EQ(grabber.grab(ShortcutBinding::defaultBinding(), record), GrabStatus::Grabbed);
    grabber.release();
    type({ XK_Control_L, XK_Alt_L }, XK_s);
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(received.empty());
}

TEST_F(X11KeyGrabberTest, NoGlobalCaptureInAWaylandSessionOrWithoutADisplay)
{
    X11KeyGrabber wayland({}, true);
    EXPECT_FALSE(wayland.isAvailable());
    EXPECT_EQ(wayland.grab(ShortcutBinding::defaultBinding(), record), GrabStatus::Unavailable);

    X11KeyGrabber nowhere(":4095", false);
    EXPECT_FALSE(nowhere.isAvailable());
    EXPECT_EQ(nowhere.grab(ShortcutBinding::defaultBinding(), record), GrabStatus::Unavailable);

    X11KeyGrabber grabber({}, false);
    EXPECT_EQ(grabber.grab({ 10, command }, record), GrabStatus::Failed);
}

TEST_F(X11KeyGrabberTest, TheLocalMonitorSeesOurWindowsPressesAndLetsThemThrough)
{
    KeyWindow window;
    showFocused(window);
    X11KeyGrabber keymap({}, false);
    X11LocalKeyMonitor monitor(keymap);
    monitor.install(record);

    type({ XK_Control_L }, XK_a);
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty() && window.presses >= 1; }));
    EXPECT_EQ(received.back().keyCode, 0);
    EXPECT_EQ(received.back().modifierFlags, command);

    monitor.remove();
    const size_t before = received.size();
    type({ XK_Control_L }, XK_a);
    ASSERT_TRUE(processEventsUntil([&] { return window.presses >= 2; }));
    EXPECT_EQ(received.size(), before);
}

TEST_F(X11KeyGrabberTest, TheManagerCallsBackOncePerPressInItsOwnWindowAndElsewhere)
{
    X11KeyGrabber grabber({}, false);
    X11LocalKeyMonitor monitor(grabber);
    GlobalShortcutManager manager(ShortcutBinding::defaultBinding(), grabber, &monitor);
    int calls = 0;
    manager.setOnShortcut([&] { ++calls; });
    manager.registerShortcut(ShortcutBinding::defaultBinding());
    ASSERT_EQ(manager.globalCapture(), GrabStatus::Grabbed);
    EXPECT_TRUE(manager.hasAccessibilityPermission());

    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return calls == 1; }));

    KeyWindow window;
    showFocused(window);
    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return calls == 2 && window.presses >= 1; }));
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 2);
}

} // namespace
