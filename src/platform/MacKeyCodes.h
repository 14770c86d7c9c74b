#pragma once

#include "ShortcutBinding.h"

#include <QtGlobal>
#include <qnamespace.h>

#include <optional>

namespace tallyfern {

// Translation between the stored macOS terms of a shortcut (virtual key codes of the ANSI layout,
// AppKit modifier flags) and the desktop's terms: keysyms and core modifier state of X11 (also
// the keysyms of XKB under Wayland), and Qt's keys and modifiers. ⌘ is Ctrl, ⌃ is Super (Qt's
// Meta), ⌥ is Alt and ⇧ is Shift.
struct MacKeyCodes {
    // X11 core modifier state bits, with the usual modifier mapping (Alt on Mod1, Num Lock on
    // Mod2, Super on Mod4).
    static constexpr quint16 xShift = 0x0001;
    static constexpr quint16 xLock = 0x0002;
    static constexpr quint16 xControl = 0x0004;
    static constexpr quint16 xAlt = 0x0008;
    static constexpr quint16 xNumLock = 0x0010;
    static constexpr quint16 xSuper = 0x0040;

    // AppKit's caps-lock flag, carried so that masking it away stays the matcher's business.
    static constexpr quint64 capsLockFlag = 0x10000;

    // The unshifted keysym of the key; nothing for a key code outside the table.
    static std::optional<quint32> keysym(quint32 macKeyCode);
    // The key code of a key by its unshifted keysym (an upper-case letter counts as its
    // lower-case one); nothing for keys outside the table.
    static std::optional<quint16> macKeyCode(quint32 keysym);

    // The AppKit flags of an X11 key event's modifier state.
    static quint64 modifierFlags(quint16 xState);
    // The X11 modifier state that holds exactly these AppKit modifiers; nothing when `modifiers`
    // is empty or holds bits outside ShortcutBinding::modifierMask, since such a binding can
    // never match.
    static std::optional<quint16> xModifiers(quint32 modifiers);

    // The key event of a Qt key press: the key as on an unshifted US keyboard (Qt reports "!" for
    // Shift+1 there) and the four modifiers. Nothing for a key outside the table or one on the
    // numeric keypad, whose keys have key codes of their own.
    static std::optional<ShortcutBinding::KeyEvent> keyEvent(int qtKey, Qt::KeyboardModifiers modifiers);
};

} // namespace tallyfern
