#include "GlobalShortcutManager.h"
#include "PreferencesView.h"
#include "ProcessEvents.h"
#include "SettingsWindow.h"
#include "TrackerAppModelTestBed.h"
#include "X11KeyGrabber.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Last: Xlib defines macros (None, Bool, KeyPress) that the headers above use as names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace tallyfern;

namespace {

// The shortcut from the X server to the preferences window, all real: the application's grabber on
// the test's display, the shortcut manager, the model the application builds and its preferences
// window. The test's own X connection plays the other programs on the desktop.
class TrackerAppModelShortcutTest : public TrackerAppModelTestBed {
protected:
    void SetUp() override
    {
        TrackerAppModelTestBed::SetUp();
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        ASSERT_TRUE(keyGrabber.isAvailable());
        shortcutManager = &desktopShortcuts;
    }

    void TearDown() override
    {
        window.reset();
        TrackerAppModelTestBed::TearDown();
        if (m_display)
            XCloseDisplay(m_display);
    }

    Window root() const { return DefaultRootWindow(m_display); }

    // Another program takes a combination first, as a window manager does with its own bindings:
    // one grab with exactly these modifiers.
    void anotherProgramGrabs(KeyCode key, unsigned int modifiers)
    {
        XGrabKey(m_display, key, modifiers, root(), False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
    }

    KeyCode keyCodeOf(KeySym keysym) const { return XKeysymToKeycode(m_display, keysym); }

    // A key code that the keymap leaves empty, free for the test to put a key on.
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

    void openPreferences()
    {
        window = std::make_unique<SettingsWindow>(new PreferencesView(*model, nullptr));
        window->show();
        finishQueuedCalls();
    }

    void saveShortcut(const QString& text)
    {
        window->findChild<QLineEdit*>(QStringLiteral("shortcutField"))->setText(text);
        window->findChild<QPushButton*>(QStringLiteral("saveShortcut"))->click();
    }

    bool warns() const
    {
        const QLabel* warning = window->findChild<QLabel*>(QStringLiteral("shortcutWarning"));
        return warning->isVisibleTo(window.get()) && !warning->text().isEmpty();
    }

    X11KeyGrabber keyGrabber { {}, false };
    GlobalShortcutManager desktopShortcuts { ShortcutBinding::defaultBinding(), keyGrabber, nullptr };
    std::unique_ptr<SettingsWindow> window;

private:
    Display* m_display = nullptr;
};

TEST_F(TrackerAppModelShortcutTest, ACombinationAnotherProgramHoldsIsWarnedAboutUntilAFreeOneIsSaved)
{
    // Super+Shift+T, which the preferences write ⌃⇧T, is the window manager's.
    anotherProgramGrabs(keyCodeOf(XK_t), Mod4Mask | ShiftMask);
    build();
    openPreferences();
    ASSERT_EQ(desktopShortcuts.globalCapture(), GrabStatus::Grabbed);
    EXPECT_FALSE(warns());

    saveShortcut(QStringLiteral("\u2303\u21E7T"));
    EXPECT_EQ(model->state().preferences.globalShortcut,
        (ShortcutBinding { 17, ShortcutBinding::controlFlag | ShortcutBinding::shiftFlag }));
    EXPECT_EQ(desktopShortcuts.globalCapture(), GrabStatus::Failed);
    EXPECT_FALSE(model->shortcutWorksInOtherApplications());
    finishQueuedCalls();
    EXPECT_TRUE(warns());

    // A free combination takes the warning away again.
    saveShortcut(QStringLiteral("\u2303\u21E7Y"));
    EXPECT_EQ(desktopShortcuts.globalCapture(), GrabStatus::Grabbed);
    finishQueuedCalls();
    EXPECT_FALSE(warns());
}

TEST_F(TrackerAppModelShortcutTest, TheOpenWindowFollowsAGrabLostAndRegainedAtKeymapChanges)
{
    build();
    openPreferences();
    ASSERT_EQ(desktopShortcuts.globalCapture(), GrabStatus::Grabbed);
    const KeyCode spare = spareKeyCode();
    ASSERT_NE(spare, 0);

    // Another program holds Ctrl+Alt on a key that a layout switch then gives the letter S: the
    // default ⌥⌘S follows it there and is refused.
    anotherProgramGrabs(spare, ControlMask | Mod1Mask);
    putOnKey(spare, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return warns(); }));
    EXPECT_FALSE(model->shortcutWorksInOtherApplications());

    // The key goes back to nothing: the grab holds again.
    putOnKey(spare, NoSymbol);
    ASSERT_TRUE(processEventsUntil([&] { return !warns(); }));
    EXPECT_TRUE(model->shortcutWorksInOtherApplications());
}

} // namespace
