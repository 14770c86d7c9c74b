#include "TrackerStreamEvent.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

using Event = TrackerStreamEvent;

std::optional<Event> read(const char* type, const char* data)
{
    return Event::from(ServerSentEvent { std::nullopt, QString::fromUtf8(type), QString::fromUtf8(data) });
}

std::optional<Event> event(Event::Case value)
{
    return Event { std::move(value) };
}

} // namespace

TEST(TrackerStreamEvent, ReadsTheFourKnownTypes)
{
    struct Case {
        const char* type;
        const char* data;
        std::optional<Event> expected;
    };
    const QString userID = QStringLiteral("u1");
    const QString at = QStringLiteral("2024-03-05T08:00:00Z");
    const std::vector<Case> cases = {
        { "ready", R"({"version":4})", event(Event::Ready { 4 }) },
        { "ready", "{}", event(Event::Ready { 1 }) },
        { "ready", R"({"version":"3"})", event(Event::Ready { 3 }) },
        { "ready", R"({"version":"-3"})", event(Event::Ready { -3 }) },
        { "ready", R"({"version":"x"})", event(Event::Ready { 1 }) },
        { "ready", R"({"version":2.5})", event(Event::Ready { 1 }) },
        { "ready", R"({"version":1e300})", event(Event::Ready { 1 }) },
        { "ready", R"({"version":9223372036854775807})", event(Event::Ready { 9223372036854775807 }) },
        { "ready", R"({"version":true})", event(Event::Ready { 1 }) },
        { "ready", "not json", event(Event::Ready { 1 }) },
        { "timer", R"({"userId":"u1","timerId":"t1","at":"2024-03-05T08:00:00Z"})",
            event(Event::Timer { userID, QStringLiteral("t1"), at }) },
        { "timer", "not json", event(Event::Timer {}) },
        { "timer", "[1,2]", event(Event::Timer {}) },
        { "entry", R"({"userId":"u1","entryId":"e1","workDate":"2024-03-05","at":"2024-03-05T08:00:00Z"})",
            event(Event::Entry { userID, QStringLiteral("e1"), QStringLiteral("2024-03-05"), at }) },
        { "assignments", R"({"at":"2024-03-05T08:00:00Z"})", event(Event::Assignments { at }) },
        { "assignments", "", event(Event::Assignments {}) },
        { "message", R"({"at":"x"})", std::nullopt },
        { "Timer", "{}", std::nullopt },
        { "ready ", "{}", std::nullopt },
        { "unknown", "{}", std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.type) + " " + test.data);
        EXPECT_EQ(read(test.type, test.data), test.expected);
    }
}

TEST(TrackerStreamEvent, TextMembersTakeStringsNumbersAndBooleans)
{
    struct Case {
        const char* json;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        { R"("abc")", QStringLiteral("abc") },
        { R"("")", QString(QLatin1String("")) },
        { "42", QStringLiteral("42") },
        { "2.5", QStringLiteral("2.5") },
        { "0.1", QStringLiteral("0.1") },
        { "3.0", QStringLiteral("3") },
        { "-7", QStringLiteral("-7") },
        { "12345678901234567", QStringLiteral("12345678901234567") },
        { "true", QStringLiteral("1") },
        { "false", QStringLiteral("0") },
        { "null", std::nullopt },
        { "{}", std::nullopt },
        { "[]", std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.json);
        const auto read = Event::from(ServerSentEvent {
            std::nullopt, QStringLiteral("timer"), QStringLiteral(R"({"userId":%1})").arg(QLatin1String(test.json)) });
        ASSERT_TRUE(read);
        EXPECT_EQ(std::get<Event::Timer>(read->value).userID, test.expected);
    }
    // A missing member is absent, and absent differs from empty.
    EXPECT_NE(event(Event::Assignments { QString(QLatin1String("")) }), event(Event::Assignments {}));
}
