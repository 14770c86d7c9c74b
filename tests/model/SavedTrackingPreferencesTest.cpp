#include "SavedTrackingPreferences.h"
#include "JsonCoders.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(SavedTrackingPreferences, EmptyRecordIsAnEmptyObject)
{
    EXPECT_EQ(JsonEncoder::timeTracker().encode(SavedTrackingPreferences {}), QByteArray("{}"));
    EXPECT_EQ(JsonDecoder::timeTracker().decode<SavedTrackingPreferences>("{}"), SavedTrackingPreferences {});
    EXPECT_EQ(JsonDecoder::timeTracker().decode<SavedTrackingPreferences>(
                  R"({"revision":null,"pending":null,"preferences":null})"),
        SavedTrackingPreferences {});
}

TEST(SavedTrackingPreferences, RoundTripsAFullRecord)
{
    const SavedTrackingPreferences saved {
        "r1",
        SharedTrackingPreferencesUpdate { "r1", "r2", { true, 10, 90 } },
        SharedTrackingPreferences { false, 5, 120 },
    };
    const auto encoder = JsonEncoder::timeTracker();
    const QByteArray bytes = encoder.encode(saved);
    EXPECT_EQ(bytes,
        QByteArray(R"({"pending":{"expectedRevision":"r1","preferences":{"idleMinutes":10,)"
                   R"("longMinutes":90,"seconds":true},"revision":"r2"},"preferences":{"idleMinutes":5,)"
                   R"("longMinutes":120,"seconds":false},"revision":"r1"})"));
    EXPECT_EQ(JsonDecoder::timeTracker().decode<SavedTrackingPreferences>(bytes), saved);
}

TEST(SavedTrackingPreferences, ANestedFailureFailsTheWholeRecord)
{
    const auto decoder = JsonDecoder::timeTracker();
    for (const char* json : {
             R"({"revision":"r1","pending":{"preferences":{"seconds":true,"idleMinutes":5,"longMinutes":120}}})",
             R"({"revision":"r1","preferences":{"seconds":"yes","idleMinutes":5,"longMinutes":120}})",
             R"({"revision":["r1"]})",
         }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decoder.decode<SavedTrackingPreferences>(json), DecodingError);
    }
}
