#include "OrganizationTimeSettings.h"
#include "JsonCoders.h"

#include <gtest/gtest.h>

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
