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

#include <memory>

// Last: Xlib defines macros (None, Bool, KeyPress) that the headers above use as names.
#include "TestXConnection.h"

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
        ASSERT_TRUE(x11.open());
        ASSERT_TRUE(keyGrabber.isAvailable());
        shortcutManager = &desktopShortcuts;
    }

    void TearDown() override
    {
        window.reset();
        TrackerAppModelTestBed::TearDown();
        x11.close();
    }

    // Another program takes a combination first, as a window manager does with its own bindings.
    void anotherProgramGrabs(KeyCode key, unsigned int modifiers) { x11.grabKey(key, modifiers); }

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

    TestXConnection x11;
};

TEST_F(TrackerAppModelShortcutTest, ACombinationAnotherProgramHoldsIsWarnedAboutUntilAFreeOneIsSaved)
{
    // Super+Shift+T, which the preferences write ⌃⇧T, is the window manager's.
    anotherProgramGrabs(x11.keyCodeOf(XK_t), Mod4Mask | ShiftMask);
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
    const KeyCode spare = x11.spareKeyCode();
    ASSERT_NE(spare, 0);

    // Another program holds Ctrl+Alt on a key that a layout switch then gives the letter S: the
    // default ⌥⌘S follows it there and is refused.
    anotherProgramGrabs(spare, ControlMask | Mod1Mask);
    x11.putOnKey(spare, XK_s);
    ASSERT_TRUE(processEventsUntil([&] { return warns(); }));
    EXPECT_FALSE(model->shortcutWorksInOtherApplications());

    // The key goes back to nothing: the grab holds again.
    x11.putOnKey(spare, NoSymbol);
    ASSERT_TRUE(processEventsUntil([&] { return !warns(); }));
    EXPECT_TRUE(model->shortcutWorksInOtherApplications());
}

} // namespace
