#include "SharedTrackingPreferences.h"
#include "JsonCoders.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(SharedTrackingPreferences, ReadsAndWritesAllThreeMembers)
{
    const auto decoder = JsonDecoder::timeTracker();
    const auto preferences = decoder.decode<SharedTrackingPreferences>(
        R"({"seconds":true,"idleMinutes":-5,"longMinutes":120.0,"other":"x"})");
    EXPECT_EQ(preferences, (SharedTrackingPreferences { true, -5, 120 }));
    EXPECT_EQ(JsonEncoder::timeTracker().encode(preferences),
        QByteArray(R"({"idleMinutes":-5,"longMinutes":120,"seconds":true})"));
}

TEST(SharedTrackingPreferences, RefusesMissingOrMistypedMembers)
{
    const auto decoder = JsonDecoder::timeTracker();
    for (const char* json : {
             R"({"seconds":1,"idleMinutes":5,"longMinutes":120})",
             R"({"seconds":true,"idleMinutes":5})",
             R"({"seconds":true,"idleMinutes":"5","longMinutes":120})",
             R"({"seconds":true,"idleMinutes":5.5,"longMinutes":120})",
             R"({"seconds":null,"idleMinutes":5,"longMinutes":120})",
         }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decoder.decode<SharedTrackingPreferences>(json), DecodingError);
    }
}

TEST(SharedTrackingPreferences, HashFollowsEquality)
{
    const QSet<SharedTrackingPreferences> set
        = { { true, 5, 120 }, { true, 5, 120 }, { false, 5, 120 }, { true, 120, 5 } };
    EXPECT_EQ(set.size(), 3);
}
