#include "StopResponse.h"
#include "ServerRecordTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const char* const kTimer = R"({"id": "t1", "projectId": "p1", "workDate": "2024-03-05", "status": "stopped",
                               "startedAt": "2024-03-05T01:00:00Z", "stoppedAt": "2024-03-05T02:00:00Z"})";
const char* const kEntry = R"({"id": "e1", "projectId": "p1", "workDate": "2024-03-05"})";

QByteArray answer(const char* members)
{
    return QByteArray(members).replace("TIMER", kTimer).replace("ENTRY", kEntry);
}

} // namespace

TEST(StopResponse, NeedsATimerAndMayCarryAnEntry)
{
    const StopResponse full = decodeServer<StopResponse>(answer(R"({"timer": TIMER, "entry": ENTRY})"));
    EXPECT_EQ(full.timer.stoppedAt, instantAt("2024-03-05T02:00:00Z"));
    ASSERT_TRUE(full.entry);
    EXPECT_EQ(full.entry->id, "e1");
    EXPECT_FALSE(decodeServer<StopResponse>(answer(R"({"timer": TIMER, "entry": null})")).entry);

    for (const char* json :
        { R"({"entry": ENTRY})", R"({"timer": TIMER, "entry": {"id": "e1"}})", R"({"timer": []})" }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decodeServer<StopResponse>(answer(json)), DecodingError);
    }
}
