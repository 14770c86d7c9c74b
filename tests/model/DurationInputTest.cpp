#include "DurationInput.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tallyfern;

namespace {

struct ParseCase {
    QString text;
    std::optional<qint64> seconds;
};

void expectParses(const std::vector<ParseCase>& cases)
{
    for (const auto& [text, seconds] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(DurationInput::parse(text), seconds);
    }
}

} // namespace

TEST(DurationInput, ParsesClockForm)
{
    expectParses({
        { "1:30", 5400 },
        { "1:5", 3900 },
        { "1:05:05", 3905 },
        { "1:", 3600 },
        { ":30", 1800 },
        { "::30", 30 },
        { "100:00", 360000 },
        { "1 : 30", 5400 },
        { "1:60", std::nullopt },
        { "1:00:60", std::nullopt },
        { "1:30:00:00", std::nullopt },
        { "1.5:30", std::nullopt },
        { "-1:30", std::nullopt },
        { "1:3a", std::nullopt },
        { ":", std::nullopt },
        { "0:00", std::nullopt },
    });
}

TEST(DurationInput, ParsesDecimalHoursAndUnits)
{
    expectParses({
        { "1.5", 5400 },
        { "1,5", 5400 },
        { "1.5h", 5400 },
        { "1,5h", 5400 },
        { "90m", 5400 },
        { "1h30m", 5400 },
        { "1H 30M", 5400 },
        { " 1 h 30 m ", 5400 },
        { "\t1\u00A0h\n30\u3000m", 5400 },
        { ".5", 1800 },
        { ".5h", 1800 },
        { "1.", 3600 },
        { "2", 7200 },
        { "90", 90 * 3600 },
        { "0.01", 60 },
        { "0.008", std::nullopt },
        { "0.025h", 120 },
        { "90s", 90 },
        { "2h30s", 7230 },
        { "1m59s", 119 },
    });
}

TEST(DurationInput, RefusesTextOutsideTheGrammar)
{
    expectParses({
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "1h90m", std::nullopt },
        { "1m90s", std::nullopt },
        { "1h90s", std::nullopt },
        { "30m1h", std::nullopt },
        { "1.5m", std::nullopt },
        { "1h30", std::nullopt },
        { "h", std::nullopt },
        { "1,5,5", std::nullopt },
        { "1.5.5", std::nullopt },
        { "abc", std::nullopt },
        { "-1", std::nullopt },
        { "1e3", std::nullopt },
        { "inf", std::nullopt },
        { "nan", std::nullopt },
        { "0x10", std::nullopt },
        { "0", std::nullopt },
        { "0h0m0s", std::nullopt },
    });
}

TEST(DurationInput, NeverOverflowsOrReadsOtherDigits)
{
    const QString manyDigits(400, QLatin1Char('9'));
    const QString tinyHours = QStringLiteral("0.") + QString(400, QLatin1Char('0')) + QLatin1Char('1');
    expectParses({
        // The largest whole hours that fit 64-bit seconds, and one more.
        { "2562047788015215:00", Q_INT64_C(2562047788015215) * 3600 },
        { "2562047788015216:00", std::nullopt },
        { "99999999999999999999:30", std::nullopt },
        { "1:99999999999999999999", std::nullopt },
        { "1h99999999999999999999m", std::nullopt },
        { "5m99999999999999999999s", std::nullopt },
        { "99999999999999999999s", std::nullopt },
        { "9999999999999999999m", std::nullopt },
        { manyDigits, std::nullopt },
        { manyDigits + "h30m", std::nullopt },
        { tinyHours, std::nullopt },
        { tinyHours + "h30m", 1800 },
        { "00000000000000000000000001:30", 5400 },
        // Arabic-Indic and full-width digits.
        { "\u0661.\u0665", std::nullopt },
        { "1h\u0663\u0660m", std::nullopt },
        { "\uFF11:30", std::nullopt },
    });
}

TEST(DurationInput, Describes)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        { "45s", "Less than a minute" },
        { "1m", "1 min" },
        { "61m", "1h 1 min" },
        { "1:30", "1h 30 mins" },
        { "2:00:30", "2h" },
        { "24", "24h" },
        { "24:00:01", "24h · over a day" },
        { "0", std::nullopt },
        { "abc", std::nullopt },
    };
    for (const auto& [text, description] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(DurationInput::describe(text), description);
    }
}

TEST(DurationInput, Tidies)
{
    struct Case {
        QString text;
        bool showSeconds;
        QString tidied;
    };
    const std::vector<Case> cases = {
        { "1.5", true, "1:30:00" },
        { "1.5", false, "1:30" },
        { "90m", false, "1:30" },
        { "90s", false, "0:01:30" },
        { "abc", false, "abc" },
        { " 1:60 ", false, " 1:60 " },
    };
    for (const auto& [text, showSeconds, tidied] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(DurationInput::tidy(text, showSeconds), tidied);
    }
}

TEST(DurationInput, EditedKeepsTheRecordedValueOfAnUntouchedField)
{
    EXPECT_EQ(DurationInput::edited("1:30", "1:30", 5430), 5430);
    EXPECT_EQ(DurationInput::edited("1:45", "1:30", 5430), 6300);
    EXPECT_EQ(DurationInput::edited("0:00", "1:30", 5430), std::nullopt);
    EXPECT_EQ(DurationInput::edited("1:30", "1:30", 0), 5400);
    EXPECT_EQ(DurationInput::edited("0:00", "0:00", 0), std::nullopt);
}

TEST(DurationInput, OverADayIsStrictlyMore)
{
    EXPECT_FALSE(DurationInput::isOverADay(86400));
    EXPECT_TRUE(DurationInput::isOverADay(86401));
}
