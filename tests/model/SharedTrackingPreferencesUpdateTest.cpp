#include "SharedTrackingPreferencesUpdate.h"
#include "JsonCoders.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const SharedTrackingPreferences kPreferences { true, 5, 120 };
const QByteArray kNested = R"("preferences":{"idleMinutes":5,"longMinutes":120,"seconds":true})";

} // namespace

TEST(SharedTrackingPreferencesUpdate, WritesAnAbsentExpectedRevisionAsNull)
{
    const auto encoder = JsonEncoder::timeTracker();
    EXPECT_EQ(encoder.encode(SharedTrackingPreferencesUpdate { std::nullopt, "new", kPreferences }),
        R"({"expectedRevision":null,)" + kNested + R"(,"revision":"new"})");
    EXPECT_EQ(encoder.encode(SharedTrackingPreferencesUpdate { "old", "new", kPreferences }),
        R"({"expectedRevision":"old",)" + kNested + R"(,"revision":"new"})");
}

TEST(SharedTrackingPreferencesUpdate, Reads)
{
    const auto decoder = JsonDecoder::timeTracker();
    const SharedTrackingPreferencesUpdate withoutBase { std::nullopt, "new", kPreferences };
    EXPECT_EQ(decoder.decode<SharedTrackingPreferencesUpdate>(R"({"revision":"new",)" + kNested + "}"), withoutBase);
    EXPECT_EQ(decoder.decode<SharedTrackingPreferencesUpdate>(
                  R"({"expectedRevision":null,"revision":"new",)" + kNested + "}"),
        withoutBase);
    EXPECT_EQ(decoder.decode<SharedTrackingPreferencesUpdate>(
                  R"({"expectedRevision":"old","revision":"new",)" + kNested + "}"),
        (SharedTrackingPreferencesUpdate { "old", "new", kPreferences }));

    for (const QByteArray& json : {
             R"({"expectedRevision":"old",)" + kNested + "}",
             R"({"revision":null,)" + kNested + "}",
             QByteArray(R"({"revision":"new"})"),
             R"({"expectedRevision":false,"revision":"new",)" + kNested + "}",
         }) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_THROW(decoder.decode<SharedTrackingPreferencesUpdate>(json), DecodingError);
    }
}
