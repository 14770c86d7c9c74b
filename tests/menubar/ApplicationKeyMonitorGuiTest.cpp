#include "ApplicationKeyMonitor.h"
#include "GlobalShortcutManager.h"
#include "ProcessEvents.h"
#include "X11KeyGrabber.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {
// Named before Xlib's macros take the names over.
constexpr QEvent::Type keyPress = QEvent::KeyPress;
constexpr QEvent::Type shortcutOverride = QEvent::ShortcutOverride;
} // namespace

// Last: Xlib defines macros (None, Bool, KeyPress) that the headers above use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

constexpr quint32 option = ShortcutBinding::optionFlag;
constexpr quint32 command = ShortcutBinding::commandFlag;
constexpr quint16 keyA = 0;
constexpr quint16 keyS = 1;
constexpr auto generously = 30s;

// A widget of ours that counts the presses of keys other than modifiers it is given; it takes
// them or lets them go on to its parent.
class KeyWidget : public QWidget {
public:
    explicit KeyWidget(bool accepts, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_accepts(accepts)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Shift && key != Qt::Key_Meta)
            ++presses;
        event->setAccepted(m_accepts);
    }

private:
    bool m_accepts;
};

// A window whose focused child ignores key presses, so that each press travels window, child and
// parent, after a shortcut override: every way the toolkit shows one press.
struct Window {
    KeyWidget top { true };
    KeyWidget* child = new KeyWidget(false, &top);

    Window()
    {
        auto* layout = new QVBoxLayout(&top);
        layout->addWidget(child);
        top.resize(200, 100);
        top.show();
        top.activateWindow();
        child->setFocus();
    }
    bool isReady() const { return top.isActiveWindow() && child->hasFocus(); }
};

// Runs the event loop until everything posted so far has run.
void settle()
{
    bool done = false;
    QMetaObject::invokeMethod(
        qApp, [&] { done = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(processEventsUntil([&] { return done; }, generously));
}

class ApplicationKeyMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    // A press typed through the XTest extension, which reaches the focused window as a keyboard's.
    void type(const std::vector<KeySym>& modifiers, KeySym keysym)
    {
        const auto key = [this](KeySym symbol, bool down) {
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, symbol), down, CurrentTime);
            XSync(m_display, False);
        };
        for (KeySym modifier : modifiers)
            key(modifier, true);
        key(keysym, true);
        key(keysym, false);
        for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
            key(*modifier, false);
    }

    static void send(QObject* receiver, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint64 timestamp)
    {
        QKeyEvent event(type, key, modifiers, 39, 0, 0);
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(receiver, &event);
    }

    std::vector<ShortcutBinding::KeyEvent> received;
    KeyPressHandler record = [this](const ShortcutBinding::KeyEvent& event) { received.push_back(event); };

private:
    Display* m_display = nullptr;
};

TEST_F(ApplicationKeyMonitorTest, SeesAPressSentToOurWidgetOnceAndLetsItThrough)
{
    KeyWidget widget(true);
    ApplicationKeyMonitor monitor;
    monitor.install(record);

    // A shortcut override and the press itself, as the toolkit sends them for one press.
    send(&widget, shortcutOverride, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, 1000);
    send(&widget, keyPress, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, 1000);
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].keyCode, keyS);
    EXPECT_EQ(received[0].modifierFlags, option | command);
    EXPECT_EQ(widget.presses, 1);

    // An auto-repeated press is a press of its own; a key outside the table is passed on unseen.
    send(&widget, keyPress, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, 1030);
    send(&widget, keyPress, Qt::Key_F21, Qt::ControlModifier, 1040);
    EXPECT_EQ(received.size(), 2U);
    EXPECT_EQ(widget.presses, 3);

    monitor.remove();
    send(&widget, keyPress, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, 2000);
    EXPECT_EQ(received.size(), 2U);
    EXPECT_EQ(widget.presses, 4);
}

TEST_F(ApplicationKeyMonitorTest, SeesEachTypedPressOnceWhateverWayTheToolkitDeliversIt)
{
    Window window;
    ASSERT_TRUE(processEventsUntil([&] { return window.isReady(); }, generously));
    ApplicationKeyMonitor monitor;
    monitor.install(record);

    type({ XK_Control_L }, XK_a);
    type({ XK_Control_L }, XK_a);
    ASSERT_TRUE(processEventsUntil([&] { return window.top.presses >= 2; }, generously));
    settle();
    EXPECT_EQ(window.child->presses, 2);
    // The modifier's own press is not in the table; the two presses of A each count once.
    ASSERT_EQ(received.size(), 2U);
    for (const auto& event : received) {
        EXPECT_EQ(event.keyCode, keyA);
        EXPECT_EQ(event.modifierFlags, command);
    }
}

TEST_F(ApplicationKeyMonitorTest, TheManagerCallsBackOncePerPressInItsOwnWindowAndElsewhere)
{
    X11KeyGrabber grabber({}, false);
    ApplicationKeyMonitor monitor;
    GlobalShortcutManager manager(ShortcutBinding::defaultBinding(), grabber, &monitor);
    int calls = 0;
    manager.setOnShortcut([&] { ++calls; });
    manager.registerShortcut(ShortcutBinding::defaultBinding());
    ASSERT_EQ(manager.globalCapture(), GrabStatus::Grabbed);
    EXPECT_TRUE(manager.hasAccessibilityPermission());

    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return calls == 1; }, generously));

    // In our own window the grab and the monitor both see the press; it counts once and still
    // reaches the window.
    Window window;
    ASSERT_TRUE(processEventsUntil([&] { return window.isReady(); }, generously));
    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return calls >= 2 && window.top.presses >= 1; }, generously));
    settle();
    EXPECT_EQ(calls, 2);
}

TEST_F(ApplicationKeyMonitorTest, WithoutGlobalCaptureThePressInOurOwnWindowStillCounts)
{
    // As in a Wayland session.
    X11KeyGrabber unavailable({}, true);
    ApplicationKeyMonitor monitor;
    GlobalShortcutManager manager(ShortcutBinding::defaultBinding(), unavailable, &monitor);
    int calls = 0;
    manager.setOnShortcut([&] { ++calls; });
    manager.registerShortcut(ShortcutBinding::defaultBinding());
    EXPECT_EQ(manager.globalCapture(), GrabStatus::Unavailable);

    Window window;
    ASSERT_TRUE(processEventsUntil([&] { return window.isReady(); }, generously));
    type({ XK_Control_L, XK_Alt_L }, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return calls >= 1 && window.top.presses >= 1; }, generously));
    settle();
    EXPECT_EQ(calls, 1);
}

} // namespace
