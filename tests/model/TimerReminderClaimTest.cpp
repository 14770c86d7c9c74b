#include "TimerReminderClaim.h"
#include "JsonCoders.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(TimerReminderClaim, WritesTheStretchStartInTheWireForm)
{
    const TimerReminderClaim claim { "c-1", Instant::fromUnix(1709631000, 123'000'000) };
    const QByteArray bytes = JsonEncoder::timeTracker().encode(claim);
    EXPECT_EQ(bytes, QByteArray(R"({"claimId":"c-1","stretchStartedAt":"2024-03-05T09:30:00.123Z"})"));
    EXPECT_EQ(JsonDecoder::timeTracker().decode<TimerReminderClaim>(bytes), claim);
}

TEST(TimerReminderClaim, RequiresBothMembers)
{
    const auto decoder = JsonDecoder::timeTracker();
    for (const char* json : {
             R"({"claimId":"c-1"})",
             R"({"stretchStartedAt":"2024-03-05T09:30:00Z"})",
             R"({"claimId":"c-1","stretchStartedAt":"yesterday"})",
         }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decoder.decode<TimerReminderClaim>(json), DecodingError);
    }
}
