#include "DurationFormatter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace tallyfern;

TEST(DurationFormatter, ShortClock)
{
    struct Case {
        qint64 seconds;
        QString withoutSeconds;
        QString withSeconds;
    };
    const std::vector<Case> cases = {
        { 5400, "1:30", "1:30:00" },
        { 59, "0:00", "0:00:59" },
        { 3661, "1:01", "1:01:01" },
        { 90000, "25:00", "25:00:00" },
        { -5, "0:00", "0:00:00" },
        { std::numeric_limits<qint64>::min(), "0:00", "0:00:00" },
        { std::numeric_limits<qint64>::max(), "2562047788015215:30", "2562047788015215:30:07" },
    };
    for (const auto& [seconds, withoutSeconds, withSeconds] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(DurationFormatter::shortClock(seconds, false), withoutSeconds);
        EXPECT_EQ(DurationFormatter::shortClock(seconds, true), withSeconds);
    }
}

TEST(DurationFormatter, HoursText)
{
    const std::vector<std::pair<qint64, QString>> cases = {
        { -100, "0m" },
        { 0, "0m" },
        { 59, "0m" },
        { 3599, "59m" },
        { 3600, "1h" },
        { 3659, "1h" },
        { 3660, "1h 1m" },
        { 5400, "1h 30m" },
        { 7259, "2h" },
        { 90000, "25h" },
    };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(DurationFormatter::hoursText(seconds), text);
    }
}
