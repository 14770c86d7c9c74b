#include "OfflineReceipt.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(OfflineReceipt, ReadsTheRevisionAloneAndRefusesAnAnswerWithoutIt)
{
    EXPECT_EQ(JsonDecoder::timeTracker()
                  .decode<OfflineReceipt>(R"({"revision":"rev-9","applied":3,"events":[{"id":"E1"}],"ok":null})")
                  .revision,
        "rev-9");
    for (const char* json : { R"({})", R"({"revision":null})", R"({"revision":9})", R"({"offlineRevision":"r"})",
             R"(["rev-9"])", R"("rev-9")", "" }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(JsonDecoder::timeTracker().decode<OfflineReceipt>(json), DecodingError);
    }
    EXPECT_EQ(JsonEncoder::timeTracker().encode(OfflineReceipt { "r1" }), R"({"revision":"r1"})");
}
