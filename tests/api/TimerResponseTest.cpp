#include "TimerResponse.h"
#include "ServerRecordTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const char* const kTimer
    = R"({"id": "t1", "projectId": "p1", "workDate": "2024-03-05", "startedAt": "2024-03-05T01:00:00Z"})";
const char* const kSegment = R"({"id": "s1", "startedAt": "2024-03-05T01:00:00Z"})";
const char* const kEntry = R"({"id": "e1", "projectId": "p1", "workDate": "2024-03-05"})";

QByteArray answer(const char* members)
{
    return QByteArray(members).replace("TIMER", kTimer).replace("SEGMENT", kSegment).replace("ENTRY", kEntry);
}

} // namespace

TEST(TimerResponse, NeedsATimerAndMayCarryASegmentAndAnEntry)
{
    const TimerResponse full
        = decodeServer<TimerResponse>(answer(R"({"timer": TIMER, "segment": SEGMENT, "entry": ENTRY})"));
    EXPECT_EQ(full.timer.id, "t1");
    ASSERT_TRUE(full.segment);
    EXPECT_EQ(full.segment->id, "s1");
    ASSERT_TRUE(full.entry);
    EXPECT_EQ(full.entry->id, "e1");

    const TimerResponse bare = decodeServer<TimerResponse>(answer(R"({"timer": TIMER, "segment": null, "other": 1})"));
    EXPECT_FALSE(bare.segment);
    EXPECT_FALSE(bare.entry);

    for (const char* json :
        { R"({"entry": ENTRY})", R"({"timer": null})", R"({"timer": TIMER, "segment": {"id": "s1"}})",
            R"({"timer": TIMER, "entry": "e1"})", R"({"timer": ENTRY})", "[TIMER]" }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decodeServer<TimerResponse>(answer(json)), DecodingError);
    }
}
