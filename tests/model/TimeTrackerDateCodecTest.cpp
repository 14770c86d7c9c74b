#include "TimeTrackerDateCodec.h"
#include "JsonCoders.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

Instant utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, qint64 nanos = 0)
{
    const QDateTime dateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
    return Instant::fromUnix(dateTime.toSecsSinceEpoch(), nanos);
}

std::optional<Instant> decodeText(const QString& text, const JsonDecoder& decoder = JsonDecoder::timeTracker())
{
    try {
        return decoder.decodeValue<Instant>(QJsonValue(text));
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("Expected an ISO-8601 timestamp or YYYY-MM-DD date"));
        return std::nullopt;
    }
}

const OrganizationTimeSettings kPlusEight(QStringLiteral("Etc/GMT-8"), 1);
const OrganizationTimeSettings kNewYork(QStringLiteral("America/New_York"), 0);

} // namespace

TEST(TimeTrackerDateCodec, DecodesTheAcceptedForms)
{
    const JsonDecoder plain = JsonDecoder::timeTracker();
    const JsonDecoder plusEight = JsonDecoder::timeTracker(kPlusEight);
    struct Case {
        const char* text;
        const JsonDecoder* decoder;
        Instant expected;
    };
    const Case cases[] = {
        { "2024-03-05T09:30:00.123Z", &plain, utc(2024, 3, 5, 9, 30, 0, 123'000'000) },
        { "2024-03-05T09:30:00Z", &plain, utc(2024, 3, 5, 9, 30) },
        { "2024-03-05T09:30:00.123456789Z", &plain, utc(2024, 3, 5, 9, 30, 0, 123'456'789) },
        { "2024-03-05T17:30:00+08:00", &plain, utc(2024, 3, 5, 9, 30) },
        { "2024-03-05T17:30:00.5+0800", &plain, utc(2024, 3, 5, 9, 30, 0, 500'000'000) },
        { "2024-03-05T04:30:00-05:00", &plain, utc(2024, 3, 5, 9, 30) },
        { " \n2024-03-05T09:30:00Z\t", &plain, utc(2024, 3, 5, 9, 30) },
        // Zone-less timestamps are local to the organisation's zone of the coder.
        { "2024-03-05T17:30:00", &plusEight, utc(2024, 3, 5, 9, 30) },
        { "2024-03-05T17:30:00.5", &plusEight, utc(2024, 3, 5, 9, 30, 0, 500'000'000) },
        { "2024-03-05T17:30:00.123456789", &plusEight, utc(2024, 3, 5, 9, 30, 0, 123'456'789) },
        { "2024-02-29T08:00:00", &plusEight, utc(2024, 2, 29) },
        // Bare dates are midnight in that zone; Singapore without settings.
        { "2024-03-05", &plusEight, utc(2024, 3, 4, 16) },
        { "2024-03-05", &plain, utc(2024, 3, 4, 16) },
        { "2024-3-5", &plusEight, utc(2024, 3, 4, 16) },
        { "-2024-03-05", &plusEight, utc(2024, 3, 4, 16) },
        { "2024-02-30", &plusEight, utc(2024, 2, 29, 16) },
        { "2024-13-01", &plusEight, utc(2024, 12, 31, 16) },
        { "+2024-03-05", &plusEight, utc(2024, 3, 4, 16) },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(decodeText(QString::fromUtf8(test.text), *test.decoder), test.expected);
    }
}

TEST(TimeTrackerDateCodec, RefusesEverythingElseWithOneMessage)
{
    const JsonDecoder plusEight = JsonDecoder::timeTracker(kPlusEight);
    const char* refused[] = {
        "",
        "12345",
        "2024-03-05T09:30:00z",
        "2024-03-05t09:30:00",
        "2024-03-05T09:30:00.Z",
        "2024-13-05T09:30:00Z",
        "2024-02-30T09:30:00Z",
        "2024-03-05T24:00:00Z",
        "2024-03-05T09:30Z",
        "2024-03-05T09:30:00+25:00",
        "2023-02-29T08:00:00",
        "2024-3-05T08:00:00",
        "2024-03-5T08:00:00",
        "2024-03-05T08:00",
        "2024-03-05T08:00:00x",
        "2024-03-05T08:00:00.",
        "2024-03-05T08:00:00.1234567890",
        "2024-03-05T08:00:60",
        "2024-03-05T+8:00:00",
        " 2024-03-05",
        "2024-03",
        "2024-03-05-01",
        "yesterday",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeText(QString::fromUtf8(text), plusEight), std::nullopt);
    }
    // A zone-designated text that does not read is never read again as a local time.
    EXPECT_EQ(TimeTrackerDateCodec::sourceTimestamp(QStringLiteral("2024-03-05T09:30:00+08:0"), kPlusEight.timeZone()),
        std::nullopt);
}

TEST(TimeTrackerDateCodec, ZonelessTimesSkippedByDaylightSavingAreRefused)
{
    const QString skipped = QStringLiteral("2024-03-10T02:30:00");
    EXPECT_EQ(TimeTrackerDateCodec::sourceTimestamp(skipped, kNewYork.timeZone()), std::nullopt);
    EXPECT_EQ(TimeTrackerDateCodec::sourceTimestamp(skipped, kPlusEight.timeZone()), utc(2024, 3, 9, 18, 30));
    EXPECT_EQ(TimeTrackerDateCodec::sourceTimestamp(QStringLiteral("2024-03-10T03:30:00"), kNewYork.timeZone()),
        utc(2024, 3, 10, 7, 30));
}

TEST(TimeTrackerDateCodec, NumbersAreSecondsSince1970)
{
    const JsonDecoder decoder = JsonDecoder::timeTracker();
    EXPECT_EQ(decoder.decodeValue<Instant>(QJsonValue(0)), Instant());
    EXPECT_EQ(decoder.decodeValue<Instant>(QJsonValue(1.5)), Instant::fromUnix(1, 500'000'000));
    EXPECT_EQ(decoder.decodeValue<Instant>(QJsonValue(-0.25)), Instant::fromUnix(-1, 750'000'000));
    for (const QJsonValue& bad :
        { QJsonValue(1e300), QJsonValue(true), QJsonValue(QJsonValue::Null), QJsonValue(QJsonObject {}) })
        EXPECT_THROW(decoder.decodeValue<Instant>(bad), DecodingError);
}

TEST(TimeTrackerDateCodec, EncodesUtcWithMilliseconds)
{
    EXPECT_EQ(TimeTrackerDateCodec::encode(utc(2024, 3, 5, 9, 30, 0, 123'999'999)),
        QStringLiteral("2024-03-05T09:30:00.123Z"));
    EXPECT_EQ(TimeTrackerDateCodec::encode(Instant()), QStringLiteral("1970-01-01T00:00:00.000Z"));
    EXPECT_EQ(TimeTrackerDateCodec::encode(utc(1, 1, 1)), QStringLiteral("0001-01-01T00:00:00.000Z"));
    EXPECT_EQ(TimeTrackerDateCodec::encode(utc(1969, 12, 31, 23, 59, 59, 999'000'000)),
        QStringLiteral("1969-12-31T23:59:59.999Z"));
    // Both coders write the same text whatever settings they carry.
    const Instant instant = utc(2030, 7, 1, 12);
    EXPECT_EQ(JsonEncoder::timeTracker().encode(instant), JsonEncoder::timeTracker(kNewYork).encode(instant));
    EXPECT_EQ(JsonEncoder::timeTracker().encode(instant), QByteArray("\"2030-07-01T12:00:00.000Z\""));
}

TEST(TimeTrackerDateCodec, WorkDates)
{
    // Shortly before midnight UTC is already the next day in Singapore.
    EXPECT_EQ(TimeTrackerDateCodec::workDateString(utc(2024, 3, 5, 23, 50)), QStringLiteral("2024-03-06"));
    EXPECT_EQ(
        TimeTrackerDateCodec::workDateString(utc(2024, 3, 5, 23, 50), QTimeZone::utc()), QStringLiteral("2024-03-05"));
    EXPECT_EQ(TimeTrackerDateCodec::workDate(QStringLiteral("2024-03-05"), kNewYork.timeZone()), utc(2024, 3, 5, 5));
    EXPECT_EQ(TimeTrackerDateCodec::workDate(QStringLiteral("2024-03-05")), utc(2024, 3, 4, 16));
    EXPECT_EQ(TimeTrackerDateCodec::workDate(QStringLiteral("99999999999-01-01")), std::nullopt);
    EXPECT_EQ(TimeTrackerDateCodec::workDate(QStringLiteral("2024-01-1x")), std::nullopt);
    // Asia/Singapore was UTC+07:30 in 1970.
    EXPECT_EQ(TimeTrackerDateCodec::workDate(QStringLiteral("1970-01-01")), Instant::fromUnix(-27000));
}

TEST(TimeTrackerDateCodec, UnknownZoneFallsBackToServerDefault)
{
    const OrganizationTimeSettings unknown(QStringLiteral("Mars/Olympus_Mons"), 1);
    const auto viaUnknown
        = JsonDecoder::timeTracker(unknown).decodeValue<Instant>(QJsonValue(QStringLiteral("2024-03-05T08:00:00")));
    const auto viaPlain
        = JsonDecoder::timeTracker().decodeValue<Instant>(QJsonValue(QStringLiteral("2024-03-05T08:00:00")));
    EXPECT_EQ(viaUnknown, viaPlain);
    EXPECT_EQ(viaPlain, utc(2024, 3, 5));
    EXPECT_NE(
        JsonDecoder::timeTracker(kNewYork).decodeValue<Instant>(QJsonValue(QStringLiteral("2024-03-05T08:00:00"))),
        viaPlain);
}

TEST(TimeTrackerDateCodec, ReferenceSecondsForm)
{
    const Instant instant = utc(2001, 1, 1, 0, 0, 10, 500'000'000);
    EXPECT_EQ(JsonEncoder::platformDefault().encode(instant), QByteArray("10.5"));
    EXPECT_EQ(JsonDecoder::platformDefault().decode<Instant>("10.5"), instant);
    EXPECT_THROW(JsonDecoder::platformDefault().decode<Instant>("\"2001-01-01T00:00:10Z\""), DecodingError);
}

namespace {

std::optional<Instant> decodeOrNothing(const JsonDecoder& decoder, const QJsonValue& value)
{
    try {
        return decoder.decodeValue<Instant>(value);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

qint64 nanosecondsBetween(Instant a, Instant b)
{
    return std::abs((a.seconds() - b.seconds()) * Instant::kNanosPerSecond + (a.nanoseconds() - b.nanoseconds()));
}

// What the sealed stores and the wire coders write must read back to about the same instant: the
// wire text keeps milliseconds, a double of seconds since 2001 about 30 µs near the year 9999.
void expectRoundTrips(Instant instant)
{
    const auto wire = decodeOrNothing(JsonDecoder::timeTracker(), JsonEncoder::timeTracker().encodeValue(instant));
    ASSERT_TRUE(wire) << JsonEncoder::timeTracker().encode(instant).toStdString();
    EXPECT_LT(nanosecondsBetween(*wire, instant), 1'000'000);
    const auto stored
        = decodeOrNothing(JsonDecoder::platformDefault(), JsonEncoder::platformDefault().encodeValue(instant));
    ASSERT_TRUE(stored) << JsonEncoder::platformDefault().encode(instant).toStdString();
    EXPECT_LT(nanosecondsBetween(*stored, instant), 100'000);
}

} // namespace

TEST(TimeTrackerDateCodec, EveryInstantReadAtTheEdgesOfTheYearsIsWrittenReadably)
{
    const OrganizationTimeSettings tokyo(QStringLiteral("Asia/Tokyo"), 1);
    const JsonDecoder plain = JsonDecoder::timeTracker();
    const JsonDecoder east = JsonDecoder::timeTracker(tokyo);
    const JsonDecoder west = JsonDecoder::timeTracker(kNewYork);
    const JsonDecoder stored = JsonDecoder::platformDefault();
    const double firstSince2001 = double(Instant::kMinSeconds - Instant::kReferenceOffset);
    const double lastSince2001 = double(Instant::kMaxSeconds - Instant::kReferenceOffset);
    struct Case {
        const char* label;
        const JsonDecoder* decoder;
        QJsonValue value;
        bool accepted;
    };
    const Case cases[] = {
        { "first instant", &plain, QStringLiteral("0001-01-01T00:00:00Z"), true },
        { "first instant with nanoseconds", &plain, QStringLiteral("0001-01-01T00:00:00.000000001Z"), true },
        { "first day east of UTC", &plain, QStringLiteral("0001-01-01T00:59:59+01:00"), false },
        { "first day west of UTC", &plain, QStringLiteral("0001-01-01T00:00:00-01:00"), true },
        { "last instant", &plain, QStringLiteral("9999-12-31T23:59:59.999999999Z"), true },
        { "last millisecond", &plain, QStringLiteral("9999-12-31T23:59:59.999Z"), true },
        { "last day west of UTC", &plain, QStringLiteral("9999-12-31T23:00:00-0100"), false },
        { "last day east of UTC", &plain, QStringLiteral("9999-12-31T23:59:59+00:01"), true },
        { "local first midnight east", &east, QStringLiteral("0001-01-01T00:00:00"), false },
        { "local first noon east", &east, QStringLiteral("0001-01-01T12:00:00"), true },
        { "local last second east", &east, QStringLiteral("9999-12-31T23:59:59.999999999"), true },
        { "local first midnight west", &west, QStringLiteral("0001-01-01T00:00:00"), true },
        { "local last second west", &west, QStringLiteral("9999-12-31T23:59:59"), false },
        { "local last instant in UTC, from the west", &west, QStringLiteral("9999-12-31T18:59:59.999999999"), true },
        { "first date east", &east, QStringLiteral("0001-01-01"), false },
        { "first date in the default zone", &plain, QStringLiteral("0001-01-01"), false },
        { "second date east", &east, QStringLiteral("0001-01-02"), true },
        { "last date east", &east, QStringLiteral("9999-12-31"), true },
        { "carried past the last date", &east, QStringLiteral("9999-12-32"), false },
        { "first date west", &west, QStringLiteral("0001-01-01"), true },
        { "last date west", &west, QStringLiteral("9999-12-31"), true },
        { "first second since 1970", &plain, double(Instant::kMinSeconds), true },
        { "before the first second since 1970", &plain, double(Instant::kMinSeconds) - 0.5, false },
        { "last second since 1970", &plain, double(Instant::kMaxSeconds) + 0.999, true },
        { "after the last second since 1970", &plain, double(Instant::kMaxSeconds) + 1, false },
        { "first second since 2001", &stored, firstSince2001, true },
        { "before the first second since 2001", &stored, firstSince2001 - 0.001, false },
        { "last second since 2001", &stored, lastSince2001 + 0.99, true },
        { "after the last second since 2001", &stored, lastSince2001 + 1, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const auto instant = decodeOrNothing(*test.decoder, test.value);
        EXPECT_EQ(instant.has_value(), test.accepted);
        if (instant)
            expectRoundTrips(*instant);
    }
    // Through the one reader of local source times as well.
    EXPECT_EQ(
        TimeTrackerDateCodec::sourceTimestamp(QStringLiteral("0001-01-01T00:00:00"), tokyo.timeZone()), std::nullopt);
    EXPECT_EQ(TimeTrackerDateCodec::workDate(QStringLiteral("0001-01-01")), std::nullopt);
}

TEST(TimeTrackerDateCodec, TheEndsOfTheRangeAreWrittenReadably)
{
    for (const Instant instant : { Instant::earliest(), Instant::latest() }) {
        SCOPED_TRACE(instant.seconds());
        expectRoundTrips(instant);
    }
    // An instant from beyond the range is written as its nearer end, never as a year the reader
    // refuses.
    EXPECT_EQ(TimeTrackerDateCodec::encode(Instant::fromUnix(Instant::kMaxSeconds + 3600)),
        QStringLiteral("9999-12-31T23:59:59.999Z"));
    EXPECT_EQ(TimeTrackerDateCodec::encode(Instant::fromUnix(Instant::kMinSeconds - 3600)),
        QStringLiteral("0001-01-01T00:00:00.000Z"));
    const Instant beyond = Instant::fromUnix(Instant::kMinSeconds - 3600);
    EXPECT_EQ(JsonDecoder::platformDefault().decodeValue<Instant>(JsonEncoder::platformDefault().encodeValue(beyond)),
        Instant::earliest());
}
