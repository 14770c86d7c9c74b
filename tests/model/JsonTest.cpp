#include "JsonCoders.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

struct Sample {
    QString name;
    std::optional<qint64> count;
    std::optional<bool> flag;
    std::vector<Instant> times;

    static Sample fromJson(const JsonReader& reader)
    {
        return { reader.requiredFirstOf<QString>({ "name", "title" }), reader.firstOf<qint64>({ "count", "n" }),
            reader.optional<bool>("flag"),
            reader.optional<std::vector<Instant>>("times").value_or(std::vector<Instant> {}) };
    }
    void toJson(JsonWriter& writer) const
    {
        writer.put("name", name);
        writer.putIfPresent("count", count);
        writer.putIfPresent("flag", flag);
        writer.put("times", times);
    }
    friend bool operator==(const Sample&, const Sample&) = default;
};

} // namespace

TEST(Json, IntegersMustBeWholeAndInRange)
{
    const JsonDecoder decoder = JsonDecoder::timeTracker();
    EXPECT_EQ(decoder.decode<qint64>("5.0"), 5);
    EXPECT_EQ(decoder.decode<qint64>("9007199254740993"), 9007199254740993LL);
    EXPECT_EQ(decoder.decode<qint64>("-9223372036854775808"), std::numeric_limits<qint64>::min());
    for (const char* bad : { "5.5", "1e19", "\"5\"", "true", "-1e300" })
        EXPECT_THROW(decoder.decode<qint64>(bad), DecodingError) << bad;
    EXPECT_THROW(decoder.decode<int>("3000000000"), DecodingError);
    EXPECT_THROW(decoder.decode<bool>("1"), DecodingError);
    EXPECT_THROW(decoder.decode<QString>("1"), DecodingError);
}

TEST(Json, RecordsReadAlternateKeysAndFailWhole)
{
    const JsonDecoder decoder = JsonDecoder::timeTracker();
    EXPECT_EQ(decoder.decode<Sample>(R"({"name":null,"title":"t","n":2,"times":["2024-01-01T00:00:00Z"]})"),
        (Sample { QStringLiteral("t"), 2, std::nullopt, { Instant::fromUnix(1704067200) } }));
    EXPECT_EQ(decoder.decode<Sample>(R"({"name":"a","count":null,"flag":null})"),
        (Sample { QStringLiteral("a"), {}, {}, {} }));
    try {
        decoder.decode<Sample>(R"({"name":"a","times":["2024-01-01T00:00:00Z","soon"]})");
        FAIL() << "expected a decoding error";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("Expected an ISO-8601 timestamp or YYYY-MM-DD date"));
        EXPECT_EQ(error.path(), QStringLiteral("times[1]"));
    }
    // A wrong type under the first key fails rather than falling through to the next.
    EXPECT_THROW(decoder.decode<Sample>(R"({"name":1,"title":"t"})"), DecodingError);
    EXPECT_THROW(decoder.decode<Sample>(R"({})"), DecodingError);
    EXPECT_THROW(decoder.decode<Sample>("not json"), DecodingError);
    EXPECT_THROW(decoder.decode<Sample>(""), DecodingError);
}

TEST(Json, WritersLeaveAbsentValuesOutAndRoundTrip)
{
    const Sample sample { QStringLiteral("x\"y"), 7, std::nullopt, { Instant::fromUnix(0, 1'000'000) } };
    const QByteArray bytes = JsonEncoder::timeTracker().encode(sample);
    EXPECT_EQ(bytes, QByteArray(R"({"count":7,"name":"x\"y","times":["1970-01-01T00:00:00.001Z"]})"));
    EXPECT_EQ(JsonDecoder::timeTracker().decode<Sample>(bytes), sample);
    JsonEncoder pretty = JsonEncoder::timeTracker();
    pretty.prettyPrinted = true;
    EXPECT_TRUE(pretty.encode(sample).contains('\n'));
    EXPECT_FALSE(JsonEncoder::timeTracker().encode(sample).contains('\n'));
}

TEST(Json, BytesTravelAsBase64)
{
    const QByteArray raw("\x00\xff{}", 4);
    const QByteArray bytes = JsonEncoder::timeTracker().encode(raw);
    EXPECT_EQ(bytes, QByteArray("\"AP97fQ==\""));
    EXPECT_EQ(JsonDecoder::timeTracker().decode<QByteArray>(bytes), raw);
    EXPECT_THROW(JsonDecoder::timeTracker().decode<QByteArray>("\"@@@\""), DecodingError);
}

TEST(Json, PlatformFormGivesBackMicrosecondExactInstants)
{
    const auto encoder = JsonEncoder::platformDefault();
    const auto decoder = JsonDecoder::platformDefault();
    for (qint64 nanoseconds : { 0LL, 1'000'000LL, 123'000'000LL, 123'456'000LL, 999'999'000LL }) {
        for (qint64 seconds : { -1'000'000'000LL, 0LL, 1'709'631'000LL, 4'102'444'800LL }) {
            const Instant instant = Instant::fromUnix(seconds, nanoseconds);
            SCOPED_TRACE(encoder.encode(instant).toStdString());
            EXPECT_EQ(decoder.decodeValue<Instant>(encoder.encodeValue(instant)), instant);
        }
    }
}
