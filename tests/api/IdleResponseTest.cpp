#include "IdleResponse.h"
#include "ServerRecordTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(IdleResponse, MayCarryAnEntryAndATimer)
{
    const IdleResponse empty = decodeServer<IdleResponse>("{}");
    EXPECT_FALSE(empty.entry);
    EXPECT_FALSE(empty.timer);

    const IdleResponse both = decodeServer<IdleResponse>(R"({
        "entry": {"id": "e1", "projectId": "p1", "workDate": "2024-03-05"},
        "timer": {"id": "t1", "projectId": "p1", "workDate": "2024-03-05", "startedAt": "2024-03-05T01:00:00Z"}})");
    ASSERT_TRUE(both.entry);
    EXPECT_EQ(both.entry->id, "e1");
    ASSERT_TRUE(both.timer);
    EXPECT_EQ(both.timer->id, "t1");

    for (const char* json : { R"({"entry": "e1"})", R"({"timer": {"id": "t1", "projectId": "p1"}})", "[]" }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decodeServer<IdleResponse>(json), DecodingError);
    }
}
