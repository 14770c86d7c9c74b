#include "StartDayChoice.h"
#include "../menubar/PresenterTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(StartDayChoice, NamesTheDayByHowFarBackItLiesInTheOrganisationsCalendar)
{
    struct Case {
        const char* name;
        const char* zone;
        const char* locale;
        const char* date;
        const char* now;
        const char* expected;
    };
    // Monday 2025-01-13 in the afternoon, looked at from Berlin.
    const Case cases[] = {
        { "today", "Europe/Berlin", "en_US", "2025-01-13T08:00:00Z", "2025-01-13T15:00:00Z", "Jan 13" },
        { "yesterday, just before midnight", "Europe/Berlin", "en_US", "2025-01-12T22:59:00Z", "2025-01-13T15:00:00Z",
            "Yesterday" },
        { "yesterday stays English", "Europe/Berlin", "de_DE", "2025-01-12T08:00:00Z", "2025-01-13T15:00:00Z",
            "Yesterday" },
        { "two days back", "Europe/Berlin", "en_US", "2025-01-11T08:00:00Z", "2025-01-13T15:00:00Z", "Saturday" },
        { "six days back", "Europe/Berlin", "en_US", "2025-01-07T08:00:00Z", "2025-01-13T15:00:00Z", "Tuesday" },
        { "six days back in German", "Europe/Berlin", "de_DE", "2025-01-07T08:00:00Z", "2025-01-13T15:00:00Z",
            "Dienstag" },
        { "seven days back", "Europe/Berlin", "en_US", "2025-01-06T08:00:00Z", "2025-01-13T15:00:00Z", "Jan 6" },
        { "seven days back in German", "Europe/Berlin", "de_DE", "2025-01-06T08:00:00Z", "2025-01-13T15:00:00Z",
            "6. Jan." },
        { "a year back", "Europe/Berlin", "en_US", "2024-01-13T08:00:00Z", "2025-01-13T15:00:00Z", "Jan 13" },
        { "tomorrow", "Europe/Berlin", "en_US", "2025-01-14T08:00:00Z", "2025-01-13T15:00:00Z", "Jan 14" },
        // The spring change in Berlin: Sunday 2025-03-30 has 23 hours. Monday 00:30 local is
        // less than 24 hours after Sunday's start, yet Sunday is yesterday; Saturday's start is
        // 47 hours before Monday's, yet Saturday is two days back.
        { "yesterday across the spring change", "Europe/Berlin", "en_US", "2025-03-29T23:00:00Z",
            "2025-03-30T22:30:00Z", "Yesterday" },
        { "two days back across the spring change", "Europe/Berlin", "en_US", "2025-03-29T22:30:00Z",
            "2025-03-30T22:30:00Z", "Saturday" },
        // The autumn change: Sunday 2025-10-26 has 25 hours. Sunday 00:00 local to Sunday 23:30
        // local is 24.5 hours, and still the same day.
        { "the same day across the autumn change", "Europe/Berlin", "en_US", "2025-10-25T22:00:00Z",
            "2025-10-26T22:30:00Z", "Oct 26" },
        // At 11:30 UTC it is already Tuesday in Kiritimati (UTC+14) and still Monday in
        // Pago Pago (UTC−11): the organisation's zone decides, whichever zone this machine is in.
        { "the organisation's yesterday", "Pacific/Kiritimati", "en_US", "2025-01-13T08:00:00Z", "2025-01-13T11:30:00Z",
            "Yesterday" },
        { "the organisation's today", "Pacific/Pago_Pago", "en_US", "2025-01-12T20:00:00Z", "2025-01-13T10:30:00Z",
            "Jan 12" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(StartDayChoice::label(instantAt(test.date), instantAt(test.now), calendarIn(test.zone),
                      QLocale(QString::fromLatin1(test.locale))),
            QString::fromUtf8(test.expected));
    }
}
