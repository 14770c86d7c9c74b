#include "LineSplitter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

// The lines of a body delivered in these chunks, then ended normally.
QStringList split(const std::vector<QByteArray>& chunks)
{
    LineSplitter splitter;
    QStringList lines;
    for (const QByteArray& chunk : chunks)
        EXPECT_TRUE(splitter.feed(chunk, lines));
    if (const auto last = splitter.finish())
        lines.append(*last);
    return lines;
}

} // namespace

TEST(LineSplitter, EndsLinesAtCRLFOrBothAcrossChunkBorders)
{
    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;
        QStringList expected;
    };
    const QString nul(QChar(0));
    const std::vector<Case> cases = {
        { "CR LF and LF", { "a\r\nb\n" }, { "a", "b" } },
        { "CR CR LF is a blank line between", { "a\r\r\nb" }, { "a", "", "b" } },
        { "leading LFs are blank lines", { "\n\nx" }, { "", "", "x" } },
        { "two LFs after a line", { "x\n\n" }, { "x", "" } },
        { "CR at a chunk's end, LF at the next one's start", { "a\r", "\nb\r", "\n" }, { "a", "b" } },
        { "CR then another byte in the next chunk", { "a\r", "b\n" }, { "a", "b" } },
        { "a line across chunks", { "da", "ta: ", "1\n" }, { "data: 1" } },
        { "a last line without line end is kept", { "a\nb" }, { "a", "b" } },
        { "no extra line after a final line end", { "a\n" }, { "a" } },
        { "empty body", {}, {} },
        { "CR only", { "a\rb\r" }, { "a", "b" } },
        { "NUL stays", { QByteArray("i\0d\n", 4) }, { "i" + nul + "d" } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(split(test.chunks), test.expected);
    }
}

TEST(LineSplitter, DecodesUTF8ReplacingInvalidBytesAndKeepsTheByteOrderMark)
{
    EXPECT_EQ(split({ "a\xFF"
                      "b\n" }),
        QStringList { QStringLiteral("a\uFFFDb") });
    // A multi-byte character split across chunks is whole again.
    EXPECT_EQ(split({ "caf\xC3", "\xA9\n" }), QStringList { QStringLiteral("caf\u00E9") });
    EXPECT_EQ(split({ "\xEF\xBB\xBF"
                      "data: x\n" }),
        QStringList { QStringLiteral("\uFEFFdata: x") });
}

TEST(LineSplitter, ALineLongerThanTheLimitSpendsTheSplitter)
{
    LineSplitter splitter(8);
    QStringList lines;
    // Exactly at the limit is fine, also across chunks.
    EXPECT_TRUE(splitter.feed("1234", lines));
    EXPECT_TRUE(splitter.feed("5678\nabc", lines));
    EXPECT_EQ(lines, QStringList { QStringLiteral("12345678") });
    // The lines completed before the long one are still handed out.
    EXPECT_FALSE(splitter.feed("defghi\nnext\n", lines));
    EXPECT_EQ(lines, QStringList { QStringLiteral("12345678") });
    EXPECT_FALSE(splitter.feed("more\n", lines));
    EXPECT_EQ(splitter.finish(), std::nullopt);

    LineSplitter standard;
    QStringList none;
    EXPECT_TRUE(standard.feed(QByteArray(LineSplitter::kMaxLineBytes, 'x'), none));
    EXPECT_FALSE(standard.feed("y", none));
    EXPECT_TRUE(none.isEmpty());
}
