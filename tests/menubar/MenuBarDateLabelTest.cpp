/*
 * Checks MenuBarDateLabel::title, which names a day as Today or by its weekday, followed by the
 * month and day in the given locale's format. The day is judged in the organisation calendar's
 * zone, not the machine's. The second test feeds it day starts made by the calendar's
 * startOfDayAdding, showing that steps across month and year ends, and across a clock change, land
 * on the right date.
 */
#include "MenuBarDateLabel.h"
#include "PresenterTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace tallyfern;

TEST(MenuBarDateLabel, TodayOrTheWeekdayInTheOrganisationsDayAndLocale)
{
    struct Case {
        const char* name;
        const char* zone;
        const char* locale;
        const char* date;
        const char* now;
        const char* expected;
    };
    // date is the start of the day in the organisation's zone: 2024-12-30T23:00Z is midnight of 31
    // December in Berlin at UTC+1, so it reads Tuesday, Dec 31 when now is already on 1 January.
    const Case cases[] = {
        { "today", "UTC", "en_US", "2025-01-13T00:00:00Z", "2025-01-13T15:00:00Z", "Today, Jan 13" },
        { "another day", "UTC", "en_US", "2025-01-13T00:00:00Z", "2025-01-14T15:00:00Z", "Monday, Jan 13" },
        { "today in German", "UTC", "de_DE", "2025-01-13T00:00:00Z", "2025-01-13T15:00:00Z", "Today, 13. Jan." },
        { "another day in German", "UTC", "de_DE", "2025-01-13T00:00:00Z", "2025-01-12T15:00:00Z", "Montag, 13. Jan." },
        // At 11:30 UTC it is already Tuesday in Kiritimati (UTC+14), still Monday in Pago Pago
        // (UTC−11): the organisation's zone decides, whichever zone this machine is in.
        { "organisation already on the next day", "Pacific/Kiritimati", "en_US", "2025-01-13T10:00:00Z",
            "2025-01-13T11:30:00Z", "Today, Jan 14" },
        { "organisation's yesterday", "Pacific/Kiritimati", "en_US", "2025-01-12T10:00:00Z", "2025-01-13T11:30:00Z",
            "Monday, Jan 13" },
        { "organisation still on the day before", "Pacific/Pago_Pago", "en_US", "2025-01-13T11:00:00Z",
            "2025-01-13T11:30:00Z", "Today, Jan 13" },
        // The day before the first of a year and of a month.
        { "new year's eve", "Europe/Berlin", "en_US", "2024-12-30T23:00:00Z", "2025-01-01T10:00:00Z",
            "Tuesday, Dec 31" },
        { "last of February in a leap year", "Europe/Berlin", "de_DE", "2024-02-28T23:00:00Z", "2024-03-01T10:00:00Z",
            "Donnerstag, 29. Feb." },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(MenuBarDateLabel::title(instantAt(test.date), instantAt(test.now), calendarIn(test.zone),
                      QLocale(QString::fromLatin1(test.locale))),
            QString::fromUtf8(test.expected));
    }
}

TEST(MenuBarDateLabel, MovingADayBackCarriesMonthAndYear)
{
    const OrganizationCalendar berlin = calendarIn("Europe/Berlin");
    const QLocale english(QStringLiteral("en_US"));
    const Instant now = instantAt("2025-03-01T10:00:00Z");
    struct Case {
        const char* from;
        int days;
        const char* expected;
    };
    // Berlin days start at 23:00 UTC the evening before in winter. 2025-02-27T23:00Z is the start
    // of 28 February, and one day on is 1 March, the day of now, so it reads Today. The last case
    // starts from 30 March 2025, the day Berlin moves its clocks forward.
    const Case cases[] = {
        { "2024-12-31T23:00:00Z", -1, "Tuesday, Dec 31" },
        { "2024-12-30T23:00:00Z", 1, "Wednesday, Jan 1" },
        { "2025-02-28T23:00:00Z", -1, "Friday, Feb 28" },
        { "2025-02-27T23:00:00Z", 1, "Today, Mar 1" },
        { "2025-03-29T23:00:00Z", 1, "Monday, Mar 31" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.from) + " " + std::to_string(test.days));
        const std::optional<Instant> moved = berlin.startOfDayAdding(instantAt(test.from), test.days);
        // startOfDayAdding gives an optional; every case here stays within range, so an empty
        // result fails the case.
        ASSERT_TRUE(moved);
        EXPECT_EQ(MenuBarDateLabel::title(*moved, now, berlin, english), QString::fromLatin1(test.expected));
    }
}
