#include "TimerReminderClaimResponse.h"
#include "JsonCoders.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(TimerReminderClaimResponse, GrantedIsARequiredBoolean)
{
    const auto decoder = JsonDecoder::timeTracker();
    EXPECT_TRUE(decoder.decode<TimerReminderClaimResponse>(R"({"granted":true})").granted);
    EXPECT_FALSE(decoder.decode<TimerReminderClaimResponse>(R"({"granted":false,"by":"other"})").granted);
    EXPECT_EQ(
        JsonEncoder::timeTracker().encode(TimerReminderClaimResponse { true }), QByteArray(R"({"granted":true})"));
    for (const char* json : { "{}", R"({"granted":null})", R"({"granted":1})", R"({"granted":"true"})" }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decoder.decode<TimerReminderClaimResponse>(json), DecodingError);
    }
}
