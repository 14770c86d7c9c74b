#include "ShortcutBinding.h"
#include "JsonCoders.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tallyfern;

namespace {

constexpr quint32 kShift = ShortcutBinding::shiftFlag;
constexpr quint32 kControl = ShortcutBinding::controlFlag;
constexpr quint32 kOption = ShortcutBinding::optionFlag;
constexpr quint32 kCommand = ShortcutBinding::commandFlag;
constexpr quint32 kCapsLock = 0x10000;

} // namespace

TEST(ShortcutBinding, DefaultIsOptionCommandS)
{
    const ShortcutBinding binding = ShortcutBinding::defaultBinding();
    EXPECT_EQ(binding, (ShortcutBinding { 1, 0x180000 }));
    EXPECT_EQ(binding.displayValue(), QStringLiteral("⌥⌘S"));
    EXPECT_EQ(JsonEncoder::timeTracker().encode(binding), QByteArray(R"({"keyCode":1,"modifiers":1572864})"));
}

TEST(ShortcutBinding, Parses)
{
    const std::vector<std::pair<QString, std::optional<ShortcutBinding>>> cases = {
        { "⌥⌘S", ShortcutBinding::defaultBinding() },
        { "⌥+⌘+S", ShortcutBinding::defaultBinding() },
        { "s⌥⌘", ShortcutBinding::defaultBinding() },
        { " ⌘⌥s \n", ShortcutBinding::defaultBinding() },
        { "⌘⌘⌥S", ShortcutBinding::defaultBinding() },
        // Spaces around and between the symbols are padding.
        { " ⌥ ⌘ s ", ShortcutBinding::defaultBinding() },
        { "⌥⌘ S", ShortcutBinding::defaultBinding() },
        { "s \t⌥\u00A0⌘", ShortcutBinding::defaultBinding() },
        { "⌥ + ⌘ + s", ShortcutBinding::defaultBinding() },
        { "⌃ ⇧ space", ShortcutBinding { 49, 0x60000 } },
        { "⌘ F12 ", ShortcutBinding { 111, kCommand } },
        { "⌘⇧⌃K", ShortcutBinding { 40, kControl | kShift | kCommand } },
        { "⌥⌘space", ShortcutBinding { 49, 0x180000 } },
        { "⌥⌘SPACE", ShortcutBinding { 49, 0x180000 } },
        { "⌃⇧F5", ShortcutBinding { 96, 0x60000 } },
        { "⌘f12", ShortcutBinding { 111, kCommand } },
        { "⌘\\", ShortcutBinding { 42, kCommand } },
        { "⌘`", ShortcutBinding { 50, kCommand } },
        { "", std::nullopt },
        { " \t\n ", std::nullopt },
        { "S", std::nullopt },
        { "⌥⌘", std::nullopt },
        { "⌥⌘+", std::nullopt },
        { " S ", std::nullopt },
        { "⌥ ⌘ ", std::nullopt },
        { "⌘ F 1", std::nullopt },
        { "⌥⌘S PACE", std::nullopt },
        { "⌥⌘S S", std::nullopt },
        { "Cmd+S", std::nullopt },
        { "⌥⌘Return", std::nullopt },
        { "⌥⌘'", std::nullopt },
        { "⌥⌘SS", std::nullopt },
        { "⌘Key (keyCode)", std::nullopt },
        { "⌘F13", std::nullopt },
        // A combining mark joins the symbol into another character.
        { "⌘\u0301S", std::nullopt },
    };
    for (const auto& [text, binding] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ShortcutBinding::parse(text), binding);
    }
}

TEST(ShortcutBinding, DisplaysModifiersInFixedOrder)
{
    const std::vector<std::pair<ShortcutBinding, QString>> cases = {
        { { 40, kControl | kShift | kCommand }, "⌃⇧⌘K" },
        { { 49, kControl | kShift }, "⌃⇧Space" },
        { { 111, kCommand }, "⌘F12" },
        { { 36, kCommand }, "⌘Key (keyCode)" },
        { { 1, kOption | kCommand | kCapsLock | 0x80000000 }, "⌥⌘S" },
        { { 1, 0 }, "S" },
    };
    for (const auto& [binding, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(binding.displayValue(), text);
    }
    EXPECT_NE((ShortcutBinding { 1, 0x180000 | kCapsLock }), ShortcutBinding::defaultBinding());
}

TEST(ShortcutBinding, EveryKnownBindingSurvivesItsDisplayText)
{
    int known = 0;
    for (quint32 code = 0; code < 128; ++code) {
        for (quint32 modifiers = 1; modifiers < 16; ++modifiers) {
            const ShortcutBinding binding { code, modifiers << 17 };
            const QString text = binding.displayValue();
            if (text.endsWith(QStringLiteral("Key (keyCode)"))) {
                EXPECT_EQ(ShortcutBinding::parse(text), std::nullopt) << code;
                continue;
            }
            ++known;
            EXPECT_EQ(ShortcutBinding::parse(text), binding) << text.toStdString();
        }
    }
    EXPECT_EQ(known, 59 * 15);
}

TEST(ShortcutBinding, FromKeyEventKeepsOnlyTheFourModifiers)
{
    EXPECT_EQ(ShortcutBinding::from({ 1, 0 }), std::nullopt);
    EXPECT_EQ(ShortcutBinding::from({ 1, kCapsLock | 0x800000 | 0x200000 | 0x400000 }), std::nullopt);
    EXPECT_EQ(ShortcutBinding::from({ 0, kShift | kOption }), (ShortcutBinding { 0, 0xA0000 }));
    EXPECT_EQ(ShortcutBinding::from({ 1, quint64(0x1ff0000) | (quint64(1) << 40) }), (ShortcutBinding { 1, 0x1E0000 }));
    EXPECT_EQ(ShortcutBinding::from({ 0xFFFF, kCommand }), (ShortcutBinding { 0xFFFF, kCommand }));
}

TEST(ShortcutBinding, DecodesUnsigned32BitMembers)
{
    const auto decoder = JsonDecoder::timeTracker();
    EXPECT_EQ(decoder.decode<ShortcutBinding>(R"({"modifiers":1572864,"extra":true,"keyCode":1})"),
        ShortcutBinding::defaultBinding());
    EXPECT_EQ(decoder.decode<ShortcutBinding>(R"({"keyCode":4294967295,"modifiers":0})"),
        (ShortcutBinding { 0xFFFFFFFF, 0 }));
    for (const char* json : {
             R"({"keyCode":1})",
             R"({"keyCode":1,"modifiers":null})",
             R"({"keyCode":-1,"modifiers":1572864})",
             R"({"keyCode":4294967296,"modifiers":1572864})",
             R"({"keyCode":1.5,"modifiers":1572864})",
             R"({"keyCode":"1","modifiers":1572864})",
             R"({"keyCode":1e30,"modifiers":1572864})",
             R"([1,1572864])",
         }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decoder.decode<ShortcutBinding>(json), DecodingError);
    }
}

TEST(ShortcutBinding, HashFollowsEquality)
{
    EXPECT_EQ(qHash(ShortcutBinding { 1, 0x180000 }), qHash(ShortcutBinding::defaultBinding()));
    EXPECT_NE(qHash(ShortcutBinding { 1, 0x180000 }, 7), qHash(ShortcutBinding { 0x180000, 1 }, 7));
}
