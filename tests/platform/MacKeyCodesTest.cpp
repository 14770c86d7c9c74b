#include "MacKeyCodes.h"
#include "ShortcutBinding.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(MacKeyCodes, KeysTranslateBothWaysAndEveryNamedKeyHasAKeysym)
{
    struct Case {
        quint32 macKeyCode;
        quint32 keysym;
    };
    const std::vector<Case> cases {
        { 0, XK_a },
        { 1, XK_s },
        { 46, XK_m },
        { 29, XK_0 },
        { 22, XK_6 },
        { 23, XK_5 },
        { 42, XK_backslash },
        { 50, XK_grave },
        { 49, XK_space },
        { 36, XK_Return },
        { 122, XK_F1 },
        { 111, XK_F12 },
        { 96, XK_F5 },
        { 123, XK_Left },
        { 126, XK_Up },
        { 53, XK_Escape },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macKeyCode);
        EXPECT_EQ(MacKeyCodes::keysym(c.macKeyCode), c.keysym);
        EXPECT_EQ(MacKeyCodes::macKeyCode(c.keysym), c.macKeyCode);
    }
    EXPECT_EQ(MacKeyCodes::macKeyCode(XK_S), 1);
    EXPECT_FALSE(MacKeyCodes::keysym(10));
    EXPECT_FALSE(MacKeyCodes::macKeyCode(XK_KP_7));

    // Every key that a typed shortcut can name is one we can grab.
    for (quint32 code = 0; code < 128; ++code) {
        const ShortcutBinding binding { code, ShortcutBinding::commandFlag };
        if (ShortcutBinding::parse(binding.displayValue())) {
            EXPECT_TRUE(MacKeyCodes::keysym(code)) << code;
        }
    }
}

TEST(MacKeyCodes, CommandIsControlControlIsSuperOptionIsAltShiftIsShift)
{
    EXPECT_EQ(MacKeyCodes::xModifiers(ShortcutBinding::optionFlag | ShortcutBinding::commandFlag),
        MacKeyCodes::xAlt | MacKeyCodes::xControl);
    EXPECT_EQ(MacKeyCodes::xModifiers(ShortcutBinding::controlFlag | ShortcutBinding::shiftFlag),
        MacKeyCodes::xSuper | MacKeyCodes::xShift);
    EXPECT_FALSE(MacKeyCodes::xModifiers(0));
    EXPECT_FALSE(MacKeyCodes::xModifiers(ShortcutBinding::commandFlag | 0x10000));

    EXPECT_EQ(MacKeyCodes::modifierFlags(
                  MacKeyCodes::xControl | MacKeyCodes::xAlt | MacKeyCodes::xLock | MacKeyCodes::xNumLock),
        ShortcutBinding::commandFlag | ShortcutBinding::optionFlag | MacKeyCodes::capsLockFlag);
    EXPECT_EQ(MacKeyCodes::modifierFlags(MacKeyCodes::xSuper | MacKeyCodes::xShift),
        ShortcutBinding::controlFlag | ShortcutBinding::shiftFlag);
}
