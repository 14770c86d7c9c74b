#include "JsonCoders.h"
#include "TimeTrackerDateCodec.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(TimeTrackerDateCodec, Smoke)
{
    const auto instant = JsonDecoder::timeTracker().decodeValue<Instant>(QJsonValue(QStringLiteral("2024-03-05T09:30:00.123Z")));
    EXPECT_EQ(TimeTrackerDateCodec::encode(instant), QStringLiteral("2024-03-05T09:30:00.123Z"));
}
