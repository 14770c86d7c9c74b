#include "SSEParser.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

std::vector<ServerSentEvent> feedAll(SSEParser& parser, const QStringList& lines)
{
    std::vector<ServerSentEvent> events;
    for (const QString& line : lines) {
        if (auto event = parser.feed(line))
            events.push_back(*event);
    }
    return events;
}

ServerSentEvent message(QString data, std::optional<QString> id = std::nullopt, QString type = "message")
{
    return ServerSentEvent { std::move(id), std::move(type), std::move(data) };
}

} // namespace

namespace tallyfern {
void PrintTo(const ServerSentEvent& event, std::ostream* out)
{
    *out << "{id " << (event.lastEventID ? event.lastEventID->toStdString() : "none") << ", type "
         << event.eventType.toStdString() << ", data " << event.data.toStdString() << "}";
}
} // namespace tallyfern

TEST(SSEParser, AppliesTheFieldRules)
{
    struct Case {
        const char* name;
        QStringList lines;
        std::vector<ServerSentEvent> expected;
    };
    const QString nul(QChar(0));
    const std::vector<Case> cases = {
        { "data lines join with LF; a second blank line adds nothing", { "data: a", "data: b", "", "" },
            { message("a\nb") } },
        { "a field without colon has an empty value", { "data", "" }, { message("") } },
        { "only one space is dropped", { "data:  x", "" }, { message(" x") } },
        { "no space to drop", { "data:x", "" }, { message("x") } },
        { "a colon in the value stays", { "data: a:b", "" }, { message("a:b") } },
        { "a comment ends nothing", { "data: a", ": keep alive", "data: b", "" }, { message("a\nb") } },
        { "an event type without data is discarded", { "event: timer", "", "data: x", "" }, { message("x") } },
        { "event type given", { "event: timer", "data: {}", "" }, { message("{}", std::nullopt, "timer") } },
        { "an empty event type is message", { "event:", "data: x", "" }, { message("x") } },
        { "the id survives an event without data", { "id: 7", "", "data: x", "" }, { message("x", "7") } },
        { "an id with NUL leaves the previous one", { "id: 1", "id: a" + nul + "b", "data: x", "" },
            { message("x", "1") } },
        { "an empty id is an id", { "id: 1", "id", "data: x", "" }, { message("x", "") } },
        { "names are case-sensitive", { "Event: timer", "Data: x", "data: y", "" }, { message("y") } },
        { "a byte-order mark stays in the name", { QChar(0xFEFF) + QStringLiteral("data: x"), "data: y", "" },
            { message("y") } },
        { "unknown fields are ignored", { "foo: bar", "data: x", "" }, { message("x") } },
        { "the id is kept across events", { "id: 5", "data: a", "", "data: b", "" },
            { message("a", "5"), message("b", "5") } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SSEParser parser;
        EXPECT_EQ(feedAll(parser, test.lines), test.expected);
    }
}

TEST(SSEParser, RetryTakesNonNegativeDecimalMillisecondsOnly)
{
    struct Case {
        const char* value;
        std::optional<double> expected;
    };
    const std::vector<Case> cases = {
        { "1500", 1.5 },
        { "+2000", 2.0 },
        { "0", 0.0 },
        { "-5", 0.25 },
        { "abc", 0.25 },
        { "", 0.25 },
        { " 100", 0.25 },
        { "1.5", 0.25 },
        { "99999999999999999999", 0.25 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.value);
        SSEParser parser;
        parser.feed(QStringLiteral("retry: 250"));
        parser.feed(QStringLiteral("retry: ") + QString::fromLatin1(test.value));
        EXPECT_EQ(parser.retryInterval(), test.expected);
        // Kept across events, and not part of them.
        parser.feed(QStringLiteral("data: x"));
        EXPECT_EQ(parser.feed(QString()), message("x"));
        EXPECT_EQ(parser.retryInterval(), test.expected);
    }
    EXPECT_EQ(SSEParser().retryInterval(), std::nullopt);
}

TEST(SSEParser, DropsAnEventWhoseDataOutgrowsTheLimitAndGoesOn)
{
    const qsizetype half = SSEParser::kMaxEventDataLength / 2;
    const QString first = QStringLiteral("data: ") + QString(half, u'a');
    SSEParser parser;

    // Exactly at the limit, counting the LF that joins the two lines: kept.
    const std::vector<ServerSentEvent> atLimit
        = feedAll(parser, { first, QStringLiteral("data: ") + QString(half - 1, u'b'), "" });
    ASSERT_EQ(atLimit.size(), 1u);
    EXPECT_EQ(atLimit.front().data.size(), SSEParser::kMaxEventDataLength);

    // One character more: the whole event goes, and the next one is whole again.
    EXPECT_EQ(
        feedAll(parser, { first, QStringLiteral("data: ") + QString(half, u'b'), "data: c", "", "data: next", "" }),
        std::vector<ServerSentEvent> { message("next") });
}
