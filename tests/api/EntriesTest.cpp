#include "Entries.h"
#include "ServerRecordTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(Entries, NeedsTheListOfEntries)
{
    EXPECT_TRUE(decodeServer<Entries>(R"({"entries": []})").entries.empty());
    const Entries two = decodeServer<Entries>(R"({"entries": [
        {"id": "e1", "projectId": "p1", "workDate": "2024-03-05"},
        {"id": "e2", "project_id": "p1", "work_date": "2024-03-05"}]})");
    ASSERT_EQ(two.entries.size(), 2u);
    EXPECT_EQ(two.entries[1].id, "e2");

    for (const char* json : { "{}", R"({"entries": null})", R"({"entries": {}})",
             R"({"entries": [{"id": "e1", "projectId": "p1", "workDate": "2024-03-05"}, {"id": "e2"}]})", "[]" }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decodeServer<Entries>(json), DecodingError);
    }
}
