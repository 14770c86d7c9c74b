#include "MacKeyCodes.h"

#include <X11/keysym.h>

#include <array>

namespace tallyfern {

namespace {

struct KeyPair {
    quint16 macKeyCode;
    quint32 keysym;
};

constexpr std::array keyTable {
    // Letters
    KeyPair { 0, XK_a },
    KeyPair { 1, XK_s },
    KeyPair { 2, XK_d },
    KeyPair { 3, XK_f },
    KeyPair { 4, XK_h },
    KeyPair { 5, XK_g },
    KeyPair { 6, XK_z },
    KeyPair { 7, XK_x },
    KeyPair { 8, XK_c },
    KeyPair { 9, XK_v },
    KeyPair { 11, XK_b },
    KeyPair { 12, XK_q },
    KeyPair { 13, XK_w },
    KeyPair { 14, XK_e },
    KeyPair { 15, XK_r },
    KeyPair { 16, XK_y },
    KeyPair { 17, XK_t },
    KeyPair { 31, XK_o },
    KeyPair { 32, XK_u },
    KeyPair { 34, XK_i },
    KeyPair { 35, XK_p },
    KeyPair { 37, XK_l },
    KeyPair { 38, XK_j },
    KeyPair { 40, XK_k },
    KeyPair { 45, XK_n },
    KeyPair { 46, XK_m },
    // Digits
    KeyPair { 18, XK_1 },
    KeyPair { 19, XK_2 },
    KeyPair { 20, XK_3 },
    KeyPair { 21, XK_4 },
    KeyPair { 22, XK_6 },
    KeyPair { 23, XK_5 },
    KeyPair { 25, XK_9 },
    KeyPair { 26, XK_7 },
    KeyPair { 28, XK_8 },
    KeyPair { 29, XK_0 },
    // Punctuation
    KeyPair { 24, XK_equal },
    KeyPair { 27, XK_minus },
    KeyPair { 30, XK_bracketright },
    KeyPair { 33, XK_bracketleft },
    KeyPair { 39, XK_apostrophe },
    KeyPair { 41, XK_semicolon },
    KeyPair { 42, XK_backslash },
    KeyPair { 43, XK_comma },
    KeyPair { 44, XK_slash },
    KeyPair { 47, XK_period },
    KeyPair { 50, XK_grave },
    // Whitespace and editing
    KeyPair { 36, XK_Return },
    KeyPair { 48, XK_Tab },
    KeyPair { 49, XK_space },
    KeyPair { 51, XK_BackSpace },
    KeyPair { 53, XK_Escape },
    KeyPair { 114, XK_Insert },
    KeyPair { 115, XK_Home },
    KeyPair { 116, XK_Prior },
    KeyPair { 117, XK_Delete },
    KeyPair { 119, XK_End },
    KeyPair { 121, XK_Next },
    // Arrows
    KeyPair { 123, XK_Left },
    KeyPair { 124, XK_Right },
    KeyPair { 125, XK_Down },
    KeyPair { 126, XK_Up },
    // Function keys
    KeyPair { 122, XK_F1 },
    KeyPair { 120, XK_F2 },
    KeyPair { 99, XK_F3 },
    KeyPair { 118, XK_F4 },
    KeyPair { 96, XK_F5 },
    KeyPair { 97, XK_F6 },
    KeyPair { 98, XK_F7 },
    KeyPair { 100, XK_F8 },
    KeyPair { 101, XK_F9 },
    KeyPair { 109, XK_F10 },
    KeyPair { 103, XK_F11 },
    KeyPair { 111, XK_F12 },
    KeyPair { 105, XK_F13 },
    KeyPair { 107, XK_F14 },
    KeyPair { 113, XK_F15 },
    KeyPair { 106, XK_F16 },
    KeyPair { 64, XK_F17 },
    KeyPair { 79, XK_F18 },
    KeyPair { 80, XK_F19 },
    KeyPair { 90, XK_F20 },
};

struct ModifierPair {
    quint32 flag;
    quint16 xMask;
};

constexpr std::array modifierTable {
    ModifierPair { ShortcutBinding::commandFlag, MacKeyCodes::xControl },
    ModifierPair { ShortcutBinding::controlFlag, MacKeyCodes::xSuper },
    ModifierPair { ShortcutBinding::optionFlag, MacKeyCodes::xAlt },
    ModifierPair { ShortcutBinding::shiftFlag, MacKeyCodes::xShift },
};

struct QtKeyPair {
    int qtKey;
    quint32 keysym;
};

// Keys whose Qt code is not their Latin-1 character.
constexpr std::array qtKeyTable {
    QtKeyPair { Qt::Key_Return, XK_Return },
    QtKeyPair { Qt::Key_Tab, XK_Tab },
    // Shift+Tab.
    QtKeyPair { Qt::Key_Backtab, XK_Tab },
    QtKeyPair { Qt::Key_Backspace, XK_BackSpace },
    QtKeyPair { Qt::Key_Escape, XK_Escape },
    QtKeyPair { Qt::Key_Insert, XK_Insert },
    QtKeyPair { Qt::Key_Home, XK_Home },
    QtKeyPair { Qt::Key_PageUp, XK_Prior },
    QtKeyPair { Qt::Key_Delete, XK_Delete },
    QtKeyPair { Qt::Key_End, XK_End },
    QtKeyPair { Qt::Key_PageDown, XK_Next },
    QtKeyPair { Qt::Key_Left, XK_Left },
    QtKeyPair { Qt::Key_Right, XK_Right },
    QtKeyPair { Qt::Key_Down, XK_Down },
    QtKeyPair { Qt::Key_Up, XK_Up },
};

// The characters that Shift gives on a US keyboard, each with its unshifted key.
constexpr std::array<std::pair<char, char>, 21> shiftedCharacters { {
    { '!', '1' },
    { '@', '2' },
    { '#', '3' },
    { '$', '4' },
    { '%', '5' },
    { '^', '6' },
    { '&', '7' },
    { '*', '8' },
    { '(', '9' },
    { ')', '0' },
    { '_', '-' },
    { '+', '=' },
    { '{', '[' },
    { '}', ']' },
    { '|', '\\' },
    { ':', ';' },
    { '"', '\'' },
    { '<', ',' },
    { '>', '.' },
    { '?', '/' },
    { '~', '`' },
} };

std::optional<quint32> keysymOfQtKey(int qtKey)
{
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20)
        return XK_F1 + static_cast<quint32>(qtKey - Qt::Key_F1);
    for (const QtKeyPair& pair : qtKeyTable) {
        if (pair.qtKey == qtKey)
            return pair.keysym;
    }
    if (qtKey < 0x21 || qtKey > 0x7e)
        return qtKey == Qt::Key_Space ? std::optional<quint32>(XK_space) : std::nullopt;
    // Printable ASCII: Qt's code is the character, which is also its keysym.
    for (const auto& [shifted, plain] : shiftedCharacters) {
        if (qtKey == shifted)
            return static_cast<quint32>(plain);
    }
    return static_cast<quint32>(qtKey);
}

} // namespace

std::optional<quint32> MacKeyCodes::keysym(quint32 macKeyCode)
{
    for (const KeyPair& pair : keyTable) {
        if (pair.macKeyCode == macKeyCode)
            return pair.keysym;
    }
    return std::nullopt;
}

std::optional<quint16> MacKeyCodes::macKeyCode(quint32 keysym)
{
    if (keysym >= XK_A && keysym <= XK_Z)
        keysym += XK_a - XK_A;
    for (const KeyPair& pair : keyTable) {
        if (pair.keysym == keysym)
            return pair.macKeyCode;
    }
    return std::nullopt;
}

quint64 MacKeyCodes::modifierFlags(quint16 xState)
{
    quint64 flags = (xState & xLock) ? capsLockFlag : 0;
    for (const ModifierPair& pair : modifierTable) {
        if (xState & pair.xMask)
            flags |= pair.flag;
    }
    return flags;
}

std::optional<quint16> MacKeyCodes::xModifiers(quint32 modifiers)
{
    if (modifiers == 0 || (modifiers & ~ShortcutBinding::modifierMask) != 0)
        return std::nullopt;
    quint16 state = 0;
    for (const ModifierPair& pair : modifierTable) {
        if (modifiers & pair.flag)
            state |= pair.xMask;
    }
    return state;
}

std::optional<ShortcutBinding::KeyEvent> MacKeyCodes::keyEvent(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (modifiers.testFlag(Qt::KeypadModifier))
        return std::nullopt;
    const std::optional<quint32> sym = keysymOfQtKey(qtKey);
    const std::optional<quint16> keyCode = sym ? macKeyCode(*sym) : std::nullopt;
    if (!keyCode)
        return std::nullopt;
    quint64 flags = 0;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags |= ShortcutBinding::commandFlag;
    if (modifiers.testFlag(Qt::MetaModifier))
        flags |= ShortcutBinding::controlFlag;
    if (modifiers.testFlag(Qt::AltModifier))
        flags |= ShortcutBinding::optionFlag;
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags |= ShortcutBinding::shiftFlag;
    return ShortcutBinding::KeyEvent { *keyCode, flags };
}

} // namespace tallyfern
