#include "SharedTrackingPreferencesResponse.h"
#include "JsonCoders.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(SharedTrackingPreferencesResponse, RevisionMayBeAbsent)
{
    const auto decoder = JsonDecoder::timeTracker();
    const SharedTrackingPreferences preferences { false, 5, 120 };
    const QByteArray nested = R"("preferences":{"idleMinutes":5,"longMinutes":120,"seconds":false})";

    for (const QByteArray& json : { "{" + nested + "}", R"({"revision":null,)" + nested + "}" }) {
        SCOPED_TRACE(json.toStdString());
        const auto response = decoder.decode<SharedTrackingPreferencesResponse>(json);
        EXPECT_EQ(response, (SharedTrackingPreferencesResponse { std::nullopt, preferences }));
        EXPECT_EQ(JsonEncoder::timeTracker().encode(response), "{" + nested + "}");
    }

    const auto revised = decoder.decode<SharedTrackingPreferencesResponse>(R"({"revision":"r1",)" + nested + "}");
    EXPECT_EQ(revised, (SharedTrackingPreferencesResponse { "r1", preferences }));
    EXPECT_EQ(JsonEncoder::timeTracker().encode(revised), "{" + nested + R"(,"revision":"r1"})");
}

TEST(SharedTrackingPreferencesResponse, RefusesMissingOrBrokenPreferences)
{
    const auto decoder = JsonDecoder::timeTracker();
    for (const char* json : {
             R"({"revision":"r1"})",
             R"({"revision":"r1","preferences":{"seconds":true,"idleMinutes":5}})",
             R"({"revision":7,"preferences":{"seconds":true,"idleMinutes":5,"longMinutes":120}})",
         }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decoder.decode<SharedTrackingPreferencesResponse>(json), DecodingError);
    }
}
