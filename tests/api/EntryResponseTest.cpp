#include "EntryResponse.h"
#include "ServerRecordTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(EntryResponse, NeedsAnEntry)
{
    EXPECT_EQ(decodeServer<EntryResponse>(
                  R"({"entry": {"id": "e1", "projectId": "p1", "workDate": "2024-03-05"}, "timer": "ignored"})")
                  .entry.id,
        "e1");
    for (const char* json : { "{}", R"({"entry": null})", R"({"entry": {"id": "e1", "projectId": "p1"}})",
             R"({"data": {"id": "e1", "projectId": "p1", "workDate": "2024-03-05"}})" }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decodeServer<EntryResponse>(json), DecodingError);
    }
}
