#include "ShortcutBinding.h"

#include "Json.h"

#include <QHashFunctions>
#include <QTextBoundaryFinder>

#include <array>
#include <limits>

namespace tallyfern {

namespace {

// Key codes of the ANSI layout with their names; the two tables differ only in the space bar.
struct KeyName {
    quint32 code;
    const char* display;
    const char* parse;
};

constexpr std::array<KeyName, 59> kKeyNames = { {
    { 0, "A", "A" },
    { 1, "S", "S" },
    { 2, "D", "D" },
    { 3, "F", "F" },
    { 4, "H", "H" },
    { 5, "G", "G" },
    { 6, "Z", "Z" },
    { 7, "X", "X" },
    { 8, "C", "C" },
    { 9, "V", "V" },
    { 11, "B", "B" },
    { 12, "Q", "Q" },
    { 13, "W", "W" },
    { 14, "E", "E" },
    { 15, "R", "R" },
    { 16, "Y", "Y" },
    { 17, "T", "T" },
    { 31, "O", "O" },
    { 32, "U", "U" },
    { 34, "I", "I" },
    { 35, "P", "P" },
    { 37, "L", "L" },
    { 38, "J", "J" },
    { 40, "K", "K" },
    { 45, "N", "N" },
    { 46, "M", "M" },
    { 18, "1", "1" },
    { 19, "2", "2" },
    { 20, "3", "3" },
    { 21, "4", "4" },
    { 22, "6", "6" },
    { 23, "5", "5" },
    { 25, "9", "9" },
    { 26, "7", "7" },
    { 28, "8", "8" },
    { 29, "0", "0" },
    { 24, "=", "=" },
    { 27, "-", "-" },
    { 30, "]", "]" },
    { 33, "[", "[" },
    { 41, ";", ";" },
    { 42, "\\", "\\" },
    { 43, ",", "," },
    { 44, "/", "/" },
    { 47, ".", "." },
    { 50, "`", "`" },
    { 49, "Space", "SPACE" },
    { 122, "F1", "F1" },
    { 120, "F2", "F2" },
    { 99, "F3", "F3" },
    { 118, "F4", "F4" },
    { 96, "F5", "F5" },
    { 97, "F6", "F6" },
    { 98, "F7", "F7" },
    { 100, "F8", "F8" },
    { 101, "F9", "F9" },
    { 109, "F10", "F10" },
    { 103, "F11", "F11" },
    { 111, "F12", "F12" },
} };

QString keyNameFor(quint32 code)
{
    for (const KeyName& key : kKeyNames) {
        if (key.code == code)
            return QLatin1String(key.display);
    }
    return QStringLiteral("Key (keyCode)");
}

std::optional<quint32> keyCodeFor(const QString& name)
{
    for (const KeyName& key : kKeyNames) {
        if (name == QLatin1String(key.parse))
            return key.code;
    }
    return std::nullopt;
}

struct Symbol {
    quint32 flag;
    QChar character;
};

// The order in which the symbols are shown.
constexpr std::array<Symbol, 4> kSymbols = { {
    { ShortcutBinding::controlFlag, QChar(0x2303) },
    { ShortcutBinding::optionFlag, QChar(0x2325) },
    { ShortcutBinding::shiftFlag, QChar(0x21E7) },
    { ShortcutBinding::commandFlag, QChar(0x2318) },
} };

quint32 unsignedMember(const JsonReader& reader, const char* key)
{
    const qint64 value = reader.required<qint64>(key);
    if (value < 0 || value > qint64(std::numeric_limits<quint32>::max()))
        throw DecodingError::typeMismatch("a whole number from 0 to 4294967295").within(QLatin1String(key));
    return quint32(value);
}

} // namespace

std::optional<ShortcutBinding> ShortcutBinding::from(const KeyEvent& event)
{
    const auto flags = quint32(event.modifierFlags & modifierMask);
    if (flags == 0)
        return std::nullopt;
    return ShortcutBinding { event.keyCode, flags };
}

QString ShortcutBinding::displayValue() const
{
    QString text;
    for (const Symbol& symbol : kSymbols) {
        if (modifiers & symbol.flag)
            text += symbol.character;
    }
    return text + keyNameFor(keyCode);
}

std::optional<ShortcutBinding> ShortcutBinding::parse(const QString& text)
{
    const QString upper = text.trimmed().toUpper();
    if (upper.isEmpty())
        return std::nullopt;

    quint32 flags = 0;
    QString key;
    // The text between two symbols or "+" signs, kept whole until its ends are trimmed: spaces
    // beside a symbol are padding, spaces inside a key's name ("F 1") are not.
    QString piece;
    const auto endPiece = [&] {
        key += piece.trimmed();
        piece.clear();
    };
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, upper);
    qsizetype start = 0;
    while (clusters.toNextBoundary() >= 0) {
        const qsizetype end = clusters.position();
        const QStringView cluster = QStringView(upper).mid(start, end - start);
        start = end;
        bool isSymbol = false;
        for (const Symbol& symbol : kSymbols) {
            if (cluster.size() == 1 && cluster.front() == symbol.character) {
                flags |= symbol.flag;
                isSymbol = true;
            }
        }
        if (isSymbol || cluster == QLatin1String("+"))
            endPiece();
        else
            piece += cluster;
    }
    endPiece();
    if (flags == 0)
        return std::nullopt;
    const auto code = keyCodeFor(key);
    if (!code)
        return std::nullopt;
    return ShortcutBinding { *code, flags };
}

ShortcutBinding ShortcutBinding::fromJson(const JsonReader& reader)
{
    return { unsignedMember(reader, "keyCode"), unsignedMember(reader, "modifiers") };
}

void ShortcutBinding::toJson(JsonWriter& writer) const
{
    writer.put("keyCode", qint64(keyCode));
    writer.put("modifiers", qint64(modifiers));
}

size_t qHash(const ShortcutBinding& binding, size_t seed)
{
    return qHashMulti(seed, binding.keyCode, binding.modifiers);
}

} // namespace tallyfern
