#include "TimerReminderState.h"
#include "JsonCoders.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(TimerReminderState, ReviewedThroughMayBeAbsent)
{
    const auto decoder = JsonDecoder::timeTracker();
    const auto encoder = JsonEncoder::timeTracker();
    for (const char* json : { "{}", R"({"reviewedThrough":null})" }) {
        SCOPED_TRACE(json);
        const auto state = decoder.decode<TimerReminderState>(json);
        EXPECT_EQ(state.reviewedThrough, std::nullopt);
        EXPECT_EQ(encoder.encode(state), QByteArray("{}"));
    }
}

TEST(TimerReminderState, ReadsTheDateCodecForms)
{
    const auto decoder = JsonDecoder::timeTracker();
    const Instant expected = Instant::fromUnix(1709631000);
    // A zone-less timestamp is local time in the coder's organisation zone (Singapore, UTC+8).
    for (const char* json : { R"({"reviewedThrough":"2024-03-05T09:30:00Z"})",
             R"({"reviewedThrough":"2024-03-05T17:30:00"})", R"({"reviewedThrough":1709631000})" }) {
        SCOPED_TRACE(json);
        EXPECT_EQ(decoder.decode<TimerReminderState>(json).reviewedThrough, expected);
    }
    EXPECT_EQ(JsonEncoder::timeTracker().encode(TimerReminderState { expected }),
        QByteArray(R"({"reviewedThrough":"2024-03-05T09:30:00.000Z"})"));
    EXPECT_THROW(decoder.decode<TimerReminderState>(R"({"reviewedThrough":true})"), DecodingError);
}
