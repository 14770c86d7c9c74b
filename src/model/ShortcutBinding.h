#pragma once

#include <QString>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The global keyboard shortcut: a macOS virtual key code with AppKit device-independent
// modifier-flag bits. Stored bindings keep these values on every platform; the key monitors
// translate their own key events into them.
struct ShortcutBinding {
    static constexpr quint32 shiftFlag = 0x20000;
    static constexpr quint32 controlFlag = 0x40000;
    static constexpr quint32 optionFlag = 0x80000;
    static constexpr quint32 commandFlag = 0x100000;
    static constexpr quint32 modifierMask = shiftFlag | controlFlag | optionFlag | commandFlag;

    // A key-down event in the same terms: the 16-bit key code and the whole modifier-flag word,
    // which may hold further bits (caps lock, function key, numeric pad, help).
    struct KeyEvent {
        quint16 keyCode = 0;
        quint64 modifierFlags = 0;
    };

    // Both stored unchanged by the memberwise constructor and the JSON reader; bindings made from
    // an event or a text hold only bits of `modifierMask`, at least one of them.
    quint32 keyCode = 0;
    quint32 modifiers = 0;

    // ⌥⌘S: key code 1 with option and command.
    static constexpr ShortcutBinding defaultBinding() { return { 1, optionFlag | commandFlag }; }

    // Nothing when none of the four modifiers is held.
    static std::optional<ShortcutBinding> from(const KeyEvent& event);
    // "⌃⌥⇧⌘" (in that order, as far as set) followed by the key's name: "⌥⌘S", "⌃⇧Space".
    QString displayValue() const;
    // Reads a typed text such as "⌥⌘S", "⌥+⌘+s", " ⌥ ⌘ s " or "s⌥⌘": the symbols anywhere, "+" and
    // the spaces around symbols and "+" skipped, the rest the key's name. Nothing without a modifier
    // symbol or with an unknown key name (spaces inside a name such as "F 1" make it unknown).
    static std::optional<ShortcutBinding> parse(const QString& text);

    static ShortcutBinding fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const ShortcutBinding&, const ShortcutBinding&) = default;
};

size_t qHash(const ShortcutBinding& binding, size_t seed = 0);

} // namespace tallyfern
