/*
 * Checks LocaleDateFormat, which turns a field skeleton into the pattern a locale writes and
 * formats an Instant in a given time zone. The checks cover each locale's field order and
 * punctuation, and the day in the formatter's zone rather than the machine's. They also cover the
 * Gregorian calendar for every locale, the fallback for zones the formatter does not know, and a
 * shared cache keyed by skeleton, locale and zone.
 */
#include "LocaleDateFormat.h"
#include "../model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace tallyfern;

namespace {

QTimeZone zone(const char* id)
{
    return QTimeZone(QByteArray(id));
}

} // namespace

TEST(LocaleDateFormat, ArrangesTheSkeletonsFieldsAsTheLocaleWritesThem)
{
    struct Case {
        const char* locale;
        const char* skeleton;
        const char* pattern;
        const char* text;
    };
    // Monday 2025-01-13, 12:00 in Berlin.
    const Instant monday = instantAt("2025-01-13T11:00:00Z");
    // Each case pairs a locale and a skeleton with the expected pattern and text; one skeleton
    // gives different orders, such as MMM d in en_US against d. MMM in de_DE.
    const Case cases[] = {
        { "en_US", "EEEEdMMM", "EEEE, MMM d", "Monday, Jan 13" },
        { "en_US", "dMMM", "MMM d", "Jan 13" },
        { "en_US", "EEEEE", "ccccc", "M" },
        { "en_US", "yMMMMEEEEd", "EEEE, MMMM d, y", "Monday, January 13, 2025" },
        { "de_DE", "EEEEdMMM", "EEEE, d. MMM", "Montag, 13. Jan." },
        { "de_DE", "dMMM", "d. MMM", "13. Jan." },
        { "de_DE", "EEEEE", "ccccc", "M" },
        { "de_DE", "yMMMMEEEEd", "EEEE, d. MMMM y", "Montag, 13. Januar 2025" },
        { "en_GB", "EEEEdMMM", "EEEE, d MMM", "Monday, 13 Jan" },
        { "fr_FR", "yMMMMEEEEd", "EEEE d MMMM y", "lundi 13 janvier 2025" },
        // Qt's C locale reads as plain US English.
        { "C", "EEEEdMMM", "EEEE, MMM d", "Monday, Jan 13" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.locale) + " " + test.skeleton);
        const LocaleDateFormat format(
            QString::fromLatin1(test.skeleton), QLocale(QString::fromLatin1(test.locale)), zone("Europe/Berlin"));
        EXPECT_EQ(format.pattern(), QString::fromLatin1(test.pattern));
        EXPECT_EQ(format.format(monday), QString::fromUtf8(test.text));
    }
}

TEST(LocaleDateFormat, NamesTheDayOfItsZoneNotOfTheMachine)
{
    // One instant, three days: whatever zone this machine is in, two of them are not its own.
    const Instant instant = instantAt("2025-01-13T11:30:00Z");
    const QLocale english(QStringLiteral("en_US"));
    const QString skeleton = QStringLiteral("EEEEdMMM");
    // 11:30 UTC is 01:30 on Tuesday 14 January at UTC+14 in Kiritimati.
    EXPECT_EQ(LocaleDateFormat(skeleton, english, zone("Pacific/Kiritimati")).format(instant), "Tuesday, Jan 14");
    EXPECT_EQ(LocaleDateFormat(skeleton, english, zone("UTC")).format(instant), "Monday, Jan 13");
    // At UTC−11 in Pago Pago, 11:30 UTC is 00:30 on Monday 13 January, and 10:59:59 UTC is one
    // second before that day begins.
    EXPECT_EQ(LocaleDateFormat(skeleton, english, zone("Pacific/Pago_Pago")).format(instant), "Monday, Jan 13");
    EXPECT_EQ(LocaleDateFormat(skeleton, english, zone("Pacific/Pago_Pago")).format(instantAt("2025-01-13T10:59:59Z")),
        "Sunday, Jan 12");
}

TEST(LocaleDateFormat, AlwaysTheGregorianCalendar)
{
    // Thai otherwise counts Buddhist years (2568).
    const LocaleDateFormat thai(QStringLiteral("yMMMMEEEEd"), QLocale(QStringLiteral("th_TH")), zone("Asia/Bangkok"));
    const QString text = thai.format(instantAt("2025-01-13T05:00:00Z"));
    // Only the Gregorian year 2025 and the day 13 are required; the exact Thai wording is not
    // checked.
    EXPECT_TRUE(text.contains(QStringLiteral("2025"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("2568"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("13"))) << text.toStdString();
}

TEST(LocaleDateFormat, AZoneUnknownToTheFormatterStillNamesTheRightDay)
{
    // Qt's fixed-offset zone has no name ICU knows; Qt then formats, in that zone.
    const QTimeZone plusFive(5 * 3600);
    const LocaleDateFormat format(QStringLiteral("EEEEdMMM"), QLocale(QStringLiteral("en_US")), plusFive);
    // 20:00 UTC at five hours ahead is 01:00 on Tuesday 14 January; the fallback pattern uses Qt's
    // own format letters, where dddd is the full day name.
    EXPECT_EQ(format.format(instantAt("2025-01-13T20:00:00Z")), QStringLiteral("Tuesday 14 Jan"));
    EXPECT_EQ(format.pattern(), QStringLiteral("dddd d MMM"));
    const LocaleDateFormat letter(QStringLiteral("EEEEE"), QLocale(QStringLiteral("en_US")), plusFive);
    // Under the fallback, the narrow weekday skeleton comes out as the short name Tue rather than
    // a single letter.
    EXPECT_EQ(letter.format(instantAt("2025-01-13T20:00:00Z")), QStringLiteral("Tue"));
    // The time of day is not lost either.
    const LocaleDateFormat dateAndTime(QStringLiteral("yMMMdjmm"), QLocale(QStringLiteral("en_GB")), plusFive);
    // 20:30 UTC plus five hours is 01:30 on 14 January, so the date and the minutes both survive
    // the fallback.
    EXPECT_EQ(dateAndTime.format(instantAt("2025-01-13T20:30:00Z")), QStringLiteral("2025 Jan 14 01:30"));
}

TEST(LocaleDateFormat, SharedFormatsAreKeptPerSkeletonLocaleAndZone)
{
    const QLocale english(QStringLiteral("en_US"));
    const QLocale german(QStringLiteral("de_DE"));
    const QString skeleton = QStringLiteral("dMMM");
    const LocaleDateFormat& first = LocaleDateFormat::shared(skeleton, english, zone("UTC"));
    // An identical key returns the same object, and a change to any part of the key (locale, zone
    // or skeleton) gives another object.
    EXPECT_EQ(&LocaleDateFormat::shared(skeleton, english, zone("UTC")), &first);
    EXPECT_NE(&LocaleDateFormat::shared(skeleton, german, zone("UTC")), &first);
    EXPECT_NE(&LocaleDateFormat::shared(skeleton, english, zone("Asia/Tokyo")), &first);
    EXPECT_NE(&LocaleDateFormat::shared(QStringLiteral("EEEEdMMM"), english, zone("UTC")), &first);
    const Instant lateMonday = instantAt("2025-01-13T20:00:00Z");
    EXPECT_EQ(LocaleDateFormat::shared(skeleton, english, zone("UTC")).format(lateMonday), "Jan 13");
    // The same instant is still 13 January at UTC, but it is 05:00 on 14 January in Tokyo at
    // UTC+9.
    EXPECT_EQ(LocaleDateFormat::shared(skeleton, english, zone("Asia/Tokyo")).format(lateMonday), "Jan 14");
    EXPECT_EQ(LocaleDateFormat::shared(skeleton, german, zone("UTC")).format(lateMonday), "13. Jan.");
}
