#include "WeekStripPresentation.h"
#include "MenuBarDerivations.h"
#include "PresenterTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyfern;

namespace {

std::vector<QString> lettersOf(const std::vector<DayCellPresentation>& cells)
{
    std::vector<QString> letters;
    for (const DayCellPresentation& cell : cells)
        letters.push_back(cell.weekdayLetter);
    return letters;
}

std::vector<QString> durationsOf(const std::vector<DayCellPresentation>& cells)
{
    std::vector<QString> texts;
    for (const DayCellPresentation& cell : cells)
        texts.push_back(cell.durationText);
    return texts;
}

} // namespace

TEST(WeekStripPresentation, CellsOfABerlinWeek)
{
    const OrganizationCalendar berlin = calendarIn("Europe/Berlin", 1);
    // Wednesday 2025-01-15 in Berlin.
    const Instant wednesday = instantAt("2025-01-14T23:00:00Z");
    const std::vector<Instant> days = menuBarWeekDays(berlin, wednesday);
    const std::vector<TimeEntry> entries {
        // Started late on Monday in Berlin, counted for Tuesday.
        makeEntry({ .id = "a", .start = "2025-01-13T22:30:00Z", .workDate = "2025-01-13T23:00:00Z", .seconds = 3900 }),
        makeEntry({ .id = "b", .start = "2025-01-13T08:00:00Z", .workDate = "2025-01-12T23:00:00Z", .seconds = 1800 }),
        // Running since 09:00 Berlin time on Wednesday.
        makeEntry({ .id = "c", .start = "2025-01-15T08:00:00Z", .workDate = "2025-01-14T23:00:00Z", .running = true }),
        // A recorded duration counts as recorded, whatever its start and end say.
        [] {
            TimeEntry entry = makeEntry(
                { .id = "d", .start = "2025-01-16T08:00:00Z", .workDate = "2025-01-15T23:00:00Z", .seconds = 3600 });
            entry.durationSeconds = 59;
            return entry;
        }(),
        // The week before.
        makeEntry({ .id = "e", .start = "2025-01-12T08:00:00Z", .workDate = "2025-01-11T23:00:00Z", .seconds = 7200 }),
    };
    WeekStripInputs inputs { .weekDays = days,
        .visibleWeekEntries = entries,
        .selectedDate = wednesday,
        .hoveredDay = days[1],
        .now = instantAt("2025-01-15T09:04:30Z"),
        .locale = QLocale(QStringLiteral("en_US")) };

    const std::vector<DayCellPresentation> cells = presentWeekStrip(inputs, berlin);
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(lettersOf(cells), (std::vector<QString> { "M", "T", "W", "T", "F", "S", "S" }));
    EXPECT_EQ(durationsOf(cells), (std::vector<QString> { "0:30", "1:05", "1:04", "0:00", "0:00", "0:00", "0:00" }));
    EXPECT_EQ(cells[0].accessibleName, QStringLiteral("Monday, January 13, 2025"));
    EXPECT_EQ(cells[6].accessibleName, QStringLiteral("Sunday, January 19, 2025"));
    for (size_t index = 0; index < cells.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(cells[index].day, days[index]);
        EXPECT_EQ(cells[index].selected, index == 2);
        EXPECT_EQ(cells[index].hovered, index == 1);
    }

    // The running entry counts up with the tick; whole minutes only without seconds.
    inputs.now = instantAt("2025-01-15T09:05:00Z");
    EXPECT_EQ(presentWeekStrip(inputs, berlin)[2].durationText, QStringLiteral("1:05"));
    inputs.showSeconds = true;
    EXPECT_EQ(durationsOf(presentWeekStrip(inputs, berlin)),
        (std::vector<QString> { "0:30:00", "1:05:00", "1:05:00", "0:00:59", "0:00:00", "0:00:00", "0:00:00" }));
}

TEST(WeekStripPresentation, SelectionByDayHoverByExactInstant)
{
    const OrganizationCalendar utc = calendarIn("UTC", 1);
    const std::vector<Instant> days = menuBarWeekDays(utc, instantAt("2025-01-13T00:00:00Z"));
    WeekStripInputs inputs { .weekDays = days,
        // Any instant of Tuesday selects Tuesday.
        .selectedDate = instantAt("2025-01-14T13:00:00Z"),
        // Not a day start: no cell is hovered.
        .hoveredDay = instantAt("2025-01-15T00:00:01Z"),
        .now = instantAt("2025-01-14T13:00:00Z"),
        .locale = QLocale(QStringLiteral("en_US")) };
    const std::vector<DayCellPresentation> cells = presentWeekStrip(inputs, utc);
    ASSERT_EQ(cells.size(), 7u);
    for (size_t index = 0; index < cells.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(cells[index].selected, index == 1);
        EXPECT_FALSE(cells[index].hovered);
    }
}

TEST(WeekStripPresentation, LettersFollowTheLocaleDaysTheOrganisation)
{
    struct Case {
        const char* locale;
        qint64 weekStartsOn;
        std::vector<QString> letters;
        const char* firstName;
    };
    const std::vector<Case> cases {
        { "en_US", 0, { "S", "M", "T", "W", "T", "F", "S" }, "Sunday, December 29, 2024" },
        { "en_US", 1, { "M", "T", "W", "T", "F", "S", "S" }, "Monday, December 30, 2024" },
        { "de_DE", 1, { "M", "D", "M", "D", "F", "S", "S" }, "Montag, 30. Dezember 2024" },
        { "de_DE", 0, { "S", "M", "D", "M", "D", "F", "S" }, "Sonntag, 29. Dezember 2024" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.locale) + " " + std::to_string(test.weekStartsOn));
        const OrganizationCalendar calendar = calendarIn("America/New_York", test.weekStartsOn);
        // New Year's Day in New York.
        const Instant newYear = instantAt("2025-01-01T05:00:00Z");
        const std::vector<DayCellPresentation> cells
            = presentWeekStrip({ .weekDays = menuBarWeekDays(calendar, newYear),
                                   .selectedDate = newYear,
                                   .now = newYear,
                                   .locale = QLocale(QString::fromLatin1(test.locale)) },
                calendar);
        EXPECT_EQ(lettersOf(cells), test.letters);
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(cells.front().accessibleName, QString::fromUtf8(test.firstName));
    }
}

TEST(WeekStripPresentation, HundredsOfHoursShowEveryDigit)
{
    const OrganizationCalendar utc = calendarIn("UTC", 1);
    const Instant monday = instantAt("2025-01-13T00:00:00Z");
    const std::vector<TimeEntry> entries {
        makeEntry({ .id = "a", .workDate = "2025-01-13T00:00:00Z", .seconds = 90 * 3600 }),
        makeEntry({ .id = "b", .workDate = "2025-01-13T00:00:00Z", .seconds = 10 * 3600 + 59 }),
    };
    EXPECT_EQ(weekStripTotalSeconds(entries, utc, monday, monday), 100 * 3600 + 59);
    const std::vector<DayCellPresentation> cells = presentWeekStrip({ .weekDays = { monday },
                                                                        .visibleWeekEntries = entries,
                                                                        .selectedDate = monday,
                                                                        .now = monday,
                                                                        .locale = QLocale(QStringLiteral("en_US")) },
        utc);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].durationText, QStringLiteral("100:00"));
}
