#include "IdleResolutionRequest.h"
#include "ModelTestSupport.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(IdleResolutionRequest, WritesOnlyWhatIsSet)
{
    const IdleResolutionRequest plain("e1", -1, IdleResolution::keep);
    EXPECT_EQ(plain.idleSeconds, 0);
    EXPECT_EQ(JsonEncoder::timeTracker().encodeValue(plain).toObject(),
        parseJson(R"({"entryId":"e1","idleSeconds":0,"resolution":"keep"})").toObject());

    IdleResolutionRequest full("e1", 600, IdleResolution::reassign, "p2", "t2");
    full.expectedVersion = "v3";
    full.idleStartedAt = instantAt("2024-03-05T10:10:00Z");
    full.idleEndedAt = instantAt("2024-03-05T10:20:00.250Z");
    full.stopTimer = false;
    EXPECT_EQ(JsonEncoder::timeTracker().encodeValue(full).toObject(),
        parseJson(R"({"entryId":"e1","idleSeconds":600,"expectedVersion":"v3",)"
                  R"("idleStartedAt":"2024-03-05T10:10:00.000Z","idleEndedAt":"2024-03-05T10:20:00.250Z",)"
                  R"("stopTimer":false,"resolution":"reassign","replacementProjectId":"p2",)"
                  R"("replacementTaskId":"t2"})")
            .toObject());
    for (const auto& value : { plain, full })
        EXPECT_EQ(
            JsonDecoder::timeTracker().decode<IdleResolutionRequest>(JsonEncoder::timeTracker().encode(value)), value);
}

TEST(IdleResolutionRequest, ReadsTheIdleTimeUnchangedAndOnlyKnownDecisions)
{
    const auto decoder = JsonDecoder::timeTracker();
    const auto read = decoder.decode<IdleResolutionRequest>(
        R"({"entryId":"e1","idleSeconds":-5,"resolution":"remove","stopTimer":null})");
    EXPECT_EQ(read.idleSeconds, -5);
    EXPECT_EQ(read.resolution, IdleResolution::remove);
    EXPECT_EQ(read.stopTimer, std::nullopt);
    for (const char* json : {
             R"({"entryId":"e1","idleSeconds":5,"resolution":"discard"})",
             R"({"entryId":"e1","idleSeconds":5,"resolution":"Keep"})",
             R"({"entryId":"e1","idleSeconds":5})",
             R"({"entryId":"e1","resolution":"keep"})",
             R"({"idleSeconds":5,"resolution":"keep"})",
             R"({"entryId":"e1","idleSeconds":5.5,"resolution":"keep"})",
             R"({"entryId":"e1","idleSeconds":5,"resolution":"keep","stopTimer":"no"})",
             R"({"entryId":"e1","idleSeconds":5,"resolution":"keep","idleStartedAt":"noon"})",
         }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decoder.decode<IdleResolutionRequest>(json), DecodingError);
    }
}
