#include "OrganizationTimeSettings.h"
#include "JsonCoders.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace tallyfern;

TEST(OrganizationTimeSettings, ConstructionTrimsDefaultsAndClamps)
{
    struct Case {
        const char* zone;
        qint64 weekStart;
        const char* expectedZone;
        qint64 expectedWeekStart;
    };
    const Case cases[] = {
        { " Europe/Berlin\n", 1, "Europe/Berlin", 1 },
        { "", 0, "Asia/Singapore", 0 },
        { " \t", 3, "Asia/Singapore", 3 },
        { "Europe/Berlin", 9, "Europe/Berlin", 6 },
        { "Europe/Berlin", -4, "Europe/Berlin", 0 },
        { "Not/AZone", 2, "Not/AZone", 2 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.zone);
        const OrganizationTimeSettings settings(QString::fromUtf8(test.zone), test.weekStart);
        EXPECT_EQ(settings.timezone(), QString::fromUtf8(test.expectedZone));
        EXPECT_EQ(settings.weekStartsOn(), test.expectedWeekStart);
    }
    EXPECT_EQ(OrganizationTimeSettings(QStringLiteral("Not/AZone"), 1).timeZone().id(), QByteArray("Asia/Singapore"));
}

TEST(OrganizationTimeSettings, ReadsAlternateKeysAndWritesBoth)
{
    const JsonDecoder decoder = JsonDecoder::timeTracker();
    const auto read = decoder.decode<OrganizationTimeSettings>(R"({"timeZone":" Europe/Paris ","week_starts_on":9})");
    EXPECT_EQ(read, OrganizationTimeSettings(QStringLiteral("Europe/Paris"), 6));
    EXPECT_EQ(decoder.decode<OrganizationTimeSettings>("{}"), OrganizationTimeSettings::serverDefault());
    EXPECT_EQ(decoder.decode<OrganizationTimeSettings>(R"({"timezone":null,"timeZone":"UTC","weekStartsOn":5.0})"),
        OrganizationTimeSettings(QStringLiteral("UTC"), 5));
    // An empty text is a value: it stops the search and then becomes the default zone.
    EXPECT_EQ(decoder.decode<OrganizationTimeSettings>(R"({"timezone":"","timeZone":"UTC"})").timezone(),
        QStringLiteral("Asia/Singapore"));
    for (const char* bad : { R"({"timezone":5})", R"({"weekStartsOn":"1"})", R"({"weekStartsOn":1.5})", "[]" })
        EXPECT_THROW(decoder.decode<OrganizationTimeSettings>(bad), DecodingError) << bad;
    EXPECT_EQ(JsonEncoder::timeTracker().encode(OrganizationTimeSettings(QStringLiteral("UTC"), 0)),
        QByteArray(R"({"timezone":"UTC","weekStartsOn":0})"));
}

TEST(OrganizationTimeSettings, CalendarWeekStarts)
{
    const QDate wednesday(2024, 3, 6);
    EXPECT_EQ(OrganizationTimeSettings(QStringLiteral("UTC"), 0).calendar().startOfWeek(wednesday), QDate(2024, 3, 3));
    EXPECT_EQ(OrganizationTimeSettings(QStringLiteral("UTC"), 1).calendar().startOfWeek(wednesday), QDate(2024, 3, 4));
    EXPECT_EQ(OrganizationTimeSettings(QStringLiteral("UTC"), 6).calendar().startOfWeek(wednesday), QDate(2024, 3, 2));
    EXPECT_EQ(OrganizationTimeSettings(QStringLiteral("UTC"), 3).calendar().startOfWeek(wednesday), wednesday);
    EXPECT_EQ(OrganizationTimeSettings(QStringLiteral("UTC"), 0).calendar().firstWeekday(), 1);
    EXPECT_EQ(OrganizationTimeSettings(QStringLiteral("UTC"), 1).calendar().firstWeekday(), 2);
}

TEST(OrganizationTimeSettings, OnlyNamesOfTheZoneDatabaseBuildAZone)
{
    struct Case {
        const char* identifier;
        const char* expectedZone;
    };
    const Case cases[] = {
        { "Europe/Berlin", "Europe/Berlin" },
        { "Etc/UTC", "Etc/UTC" },
        { "Etc/GMT-8", "Etc/GMT-8" },
        { "UTC", "UTC" },
        // File paths, POSIX rule strings and offsets are not names, however QTimeZone would read them.
        { "../../../etc/localtime", "Asia/Singapore" },
        { "/etc/localtime", "Asia/Singapore" },
        { "localtime", "Asia/Singapore" },
        { "Europe/../Europe/Berlin", "Asia/Singapore" },
        { "ABC-3", "Asia/Singapore" },
        { "EST5EDT,M3.2.0,M11.1.0", "Asia/Singapore" },
        { "UTC+05:00", "Asia/Singapore" },
        { "UTC+5", "Asia/Singapore" },
        { "GMT+5", "Asia/Singapore" },
        { "+05:00", "Asia/Singapore" },
        { "europe/berlin", "Asia/Singapore" },
        { "", "Asia/Singapore" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.identifier);
        EXPECT_EQ(knownTimeZone(QString::fromUtf8(test.identifier)).has_value(),
            qstrcmp(test.expectedZone, "Asia/Singapore") != 0);
        EXPECT_EQ(OrganizationTimeSettings(QString::fromUtf8(test.identifier), 1).timeZone().id(),
            QByteArray(test.expectedZone));
    }
}

namespace {

OrganizationCalendar calendarIn(const char* zone, qint64 weekStartsOn = 1)
{
    return OrganizationTimeSettings(QString::fromLatin1(zone), weekStartsOn).calendar();
}

} // namespace

TEST(OrganizationCalendar, AddsDaysOnTheLocalDate)
{
    struct Case {
        const char* zone;
        const char* from;
        int days;
        const char* expected;
    };
    const Case cases[] = {
        // Berlin springs forward on 2025-03-30 (a day of 23 hours) and falls back on 2025-10-26 (25 hours).
        { "Europe/Berlin", "2025-03-29T12:00:00Z", 1, "2025-03-29T23:00:00Z" },
        { "Europe/Berlin", "2025-03-29T12:00:00Z", 2, "2025-03-30T22:00:00Z" },
        { "Europe/Berlin", "2025-03-31T10:00:00Z", -1, "2025-03-29T23:00:00Z" },
        { "Europe/Berlin", "2025-10-26T12:00:00Z", 0, "2025-10-25T22:00:00Z" },
        { "Europe/Berlin", "2025-10-26T12:00:00Z", 1, "2025-10-26T23:00:00Z" },
        { "Europe/Berlin", "2025-10-27T12:00:00Z", -1, "2025-10-25T22:00:00Z" },
        // São Paulo skipped midnight on 2018-11-04: that day began at 01:00 (−02).
        { "America/Sao_Paulo", "2018-11-03T15:00:00Z", 1, "2018-11-04T03:00:00Z" },
        { "America/Sao_Paulo", "2018-11-04T12:00:00Z", 0, "2018-11-04T03:00:00Z" },
        { "America/Sao_Paulo", "2018-11-03T15:00:00Z", 2, "2018-11-05T02:00:00Z" },
        { "America/Sao_Paulo", "2018-11-05T12:00:00Z", -1, "2018-11-04T03:00:00Z" },
        // Months, leap days and years carry over.
        { "UTC", "2024-12-31T23:59:59Z", 1, "2025-01-01T00:00:00Z" },
        { "UTC", "2025-01-01T00:00:00Z", -1, "2024-12-31T00:00:00Z" },
        { "UTC", "2024-03-01T08:00:00Z", -1, "2024-02-29T00:00:00Z" },
        { "UTC", "2025-01-31T08:00:00Z", 1, "2025-02-01T00:00:00Z" },
        { "UTC", "2024-06-15T08:00:00Z", 400, "2025-07-20T00:00:00Z" },
        // Already New Year in Tokyo while it is still the old year in UTC.
        { "Asia/Tokyo", "2024-12-31T16:00:00Z", 0, "2024-12-31T15:00:00Z" },
        { "Asia/Tokyo", "2024-12-31T16:00:00Z", -1, "2024-12-30T15:00:00Z" },
        { "UTC", "9999-12-31T12:00:00Z", 0, "9999-12-31T00:00:00Z" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.zone) + " " + test.from + " + " + std::to_string(test.days));
        EXPECT_EQ(calendarIn(test.zone).startOfDayAdding(instantAt(test.from), test.days), instantAt(test.expected));
    }
}

TEST(OrganizationCalendar, AddingDaysBeyondTheSupportedRangeIsAbsent)
{
    const OrganizationCalendar utc = calendarIn("UTC");
    EXPECT_EQ(utc.startOfDayAdding(Instant::latest(), 1), std::nullopt);
    EXPECT_EQ(utc.startOfDayAdding(Instant::earliest(), -1), std::nullopt);
    EXPECT_EQ(utc.startOfDayAdding(Instant::earliest(), 0), Instant::earliest());
    EXPECT_EQ(utc.startOfDayAdding(instantAt("2025-01-01T00:00:00Z"), std::numeric_limits<int>::max()), std::nullopt);
    EXPECT_EQ(utc.startOfDayAdding(instantAt("2025-01-01T00:00:00Z"), std::numeric_limits<int>::min()), std::nullopt);
}

TEST(OrganizationCalendar, WeekStartsAcrossAYearEnd)
{
    struct Case {
        const char* zone;
        qint64 weekStartsOn;
        const char* instant;
        const char* expected;
    };
    const Case cases[] = {
        // Wednesday 2025-01-01.
        { "UTC", 0, "2025-01-01T12:00:00Z", "2024-12-29T00:00:00Z" },
        { "UTC", 1, "2025-01-01T12:00:00Z", "2024-12-30T00:00:00Z" },
        // On the first weekday itself, the week is the one it starts.
        { "UTC", 0, "2024-12-29T10:00:00Z", "2024-12-29T00:00:00Z" },
        { "UTC", 1, "2024-12-29T10:00:00Z", "2024-12-23T00:00:00Z" },
        { "UTC", 1, "2025-01-05T23:59:59Z", "2024-12-30T00:00:00Z" },
        { "UTC", 1, "2025-01-06T00:00:00Z", "2025-01-06T00:00:00Z" },
        // Sunday 23:30 in UTC is Monday 00:30 in Berlin: Berlin's Monday week starts then.
        { "Europe/Berlin", 1, "2024-12-29T23:30:00Z", "2024-12-29T23:00:00Z" },
        { "Europe/Berlin", 0, "2024-12-29T23:30:00Z", "2024-12-28T23:00:00Z" },
        { "UTC", 1, "2024-12-29T23:30:00Z", "2024-12-23T00:00:00Z" },
        // Saturday-first and a week whose Sunday lost its midnight.
        { "UTC", 6, "2025-01-01T12:00:00Z", "2024-12-28T00:00:00Z" },
        { "America/Sao_Paulo", 0, "2018-11-07T12:00:00Z", "2018-11-04T03:00:00Z" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.zone) + " " + std::to_string(test.weekStartsOn) + " " + test.instant);
        EXPECT_EQ(
            calendarIn(test.zone, test.weekStartsOn).startOfWeek(instantAt(test.instant)), instantAt(test.expected));
    }
    EXPECT_EQ(calendarIn("UTC", 0).startOfWeek(Instant::earliest()), Instant::earliest());
}

TEST(OrganizationCalendar, SameDayIsTheCalendarsDay)
{
    struct Case {
        const char* zone;
        const char* first;
        const char* second;
        bool expected;
    };
    const Case cases[] = {
        // Berlin's 23-hour day runs from 23:00 UTC to 22:00 UTC.
        { "Europe/Berlin", "2025-03-29T23:00:00Z", "2025-03-30T21:59:59Z", true },
        { "Europe/Berlin", "2025-03-29T23:00:00Z", "2025-03-30T22:00:00Z", false },
        { "Europe/Berlin", "2025-03-29T22:59:59Z", "2025-03-29T23:00:00Z", false },
        // One pair, two answers: the zone decides.
        { "UTC", "2025-01-13T23:30:00Z", "2025-01-14T00:30:00Z", false },
        { "Europe/Berlin", "2025-01-13T23:30:00Z", "2025-01-14T00:30:00Z", true },
        { "America/New_York", "2025-01-13T23:30:00Z", "2025-01-14T00:30:00Z", true },
        { "Asia/Tokyo", "2025-01-13T14:59:59Z", "2025-01-13T15:00:00Z", false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.zone) + " " + test.first + " " + test.second);
        const OrganizationCalendar calendar = calendarIn(test.zone);
        EXPECT_EQ(calendar.isSameDay(instantAt(test.first), instantAt(test.second)), test.expected);
        EXPECT_EQ(calendar.isSameDay(instantAt(test.second), instantAt(test.first)), test.expected);
    }
}
