#include "MacKeyCodes.h"
#include "ShortcutBinding.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

TEST(MacKeyCodes, QtKeysAndModifiersTranslateToTheKeyOfAnUnshiftedUSKeyboard)
{
    constexpr quint64 command = ShortcutBinding::commandFlag;
    constexpr quint64 control = ShortcutBinding::controlFlag;
    constexpr quint64 option = ShortcutBinding::optionFlag;
    constexpr quint64 shift = ShortcutBinding::shiftFlag;
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<ShortcutBinding::KeyEvent> expected;
    };
    const std::vector<Case> cases {
        { "Ctrl+Alt+S", Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, { { 1, command | option } } },
        { "Meta is control", Qt::Key_A, Qt::MetaModifier, { { 0, control } } },
        { "Shift+1 arrives as !", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier,
            { { 18, command | shift } } },
        { "Shift+/ arrives as ?", Qt::Key_Question, Qt::ShiftModifier, { { 44, shift } } },
        { "Shift+' arrives as \"", Qt::Key_QuoteDbl, Qt::ShiftModifier, { { 39, shift } } },
        { "Shift+\\ arrives as |", Qt::Key_Bar, Qt::ShiftModifier, { { 42, shift } } },
        { "grave", Qt::Key_QuoteLeft, Qt::ControlModifier, { { 50, command } } },
        { "space", Qt::Key_Space, Qt::ControlModifier, { { 49, command } } },
        { "Shift+Tab arrives as backtab", Qt::Key_Backtab, Qt::ShiftModifier, { { 48, shift } } },
        { "return", Qt::Key_Return, Qt::NoModifier, { { 36, 0 } } },
        { "page down", Qt::Key_PageDown, Qt::AltModifier, { { 121, option } } },
        { "F1", Qt::Key_F1, Qt::NoModifier, { { 122, 0 } } },
        { "F20", Qt::Key_F20, Qt::ControlModifier, { { 90, command } } },
        { "up", Qt::Key_Up, Qt::NoModifier, { { 126, 0 } } },
        { "keypad 1 is another key", Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, std::nullopt },
        { "keypad enter", Qt::Key_Enter, Qt::KeypadModifier, std::nullopt },
        { "a modifier alone", Qt::Key_Control, Qt::ControlModifier, std::nullopt },
        { "F21 has no key code", Qt::Key_F21, Qt::NoModifier, std::nullopt },
        { "a letter beyond ASCII", Qt::Key_Adiaeresis, Qt::ControlModifier, std::nullopt },
        { "unknown", Qt::Key_unknown, Qt::ControlModifier, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = MacKeyCodes::keyEvent(c.key, c.modifiers);
        ASSERT_EQ(event.has_value(), c.expected.has_value());
        if (event) {
            EXPECT_EQ(event->keyCode, c.expected->keyCode);
            EXPECT_EQ(event->modifierFlags, c.expected->modifierFlags);
        }
    }
}
