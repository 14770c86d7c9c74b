#include "ServerSegment.h"
#include "ServerRecordTestSupport.h"
#include "ServerReference.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(ServerSegment, ReadsCamelCaseFirstThenSnakeCase)
{
    struct Case {
        const char* json;
        ServerSegment expected;
    };
    const Instant start = instantAt("2024-03-05T01:00:00Z");
    const Instant end = instantAt("2024-03-05T02:00:00Z");
    const Instant other = instantAt("2024-03-05T03:00:00Z");
    const std::vector<Case> cases = {
        { R"({"id": "s1", "startedAt": "2024-03-05T01:00:00Z"})", { "s1", 0, start, std::nullopt, std::nullopt } },
        { R"({"id": "s1", "sequence": 3, "startedAt": "2024-03-05T09:00:00", "endedAt": "2024-03-05T02:00:00Z",
            "durationSeconds": 3600})",
            { "s1", 3, start, end, 3600 } },
        { R"({"id": "s1", "startedAt": "2024-03-05T01:00:00Z", "ended_at": "2024-03-05T02:00:00Z",
            "duration_seconds": 0})",
            { "s1", 0, start, end, 0 } },
        { R"({"id": "s1", "startedAt": "2024-03-05T01:00:00Z", "endedAt": null, "ended_at": "2024-03-05T02:00:00Z",
            "durationSeconds": null, "duration_seconds": 60})",
            { "s1", 0, start, end, 60 } },
        { R"({"id": "s1", "startedAt": "2024-03-05T01:00:00Z", "endedAt": "2024-03-05T03:00:00Z",
            "ended_at": "2024-03-05T02:00:00Z", "durationSeconds": 5.0, "duration_seconds": 60})",
            { "s1", 0, start, other, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeServer<ServerSegment>(c.json), c.expected);
    }
}

TEST(ServerSegment, RefusesMissingOrMistypedMembers)
{
    for (const char* json : {
             R"({"startedAt": "2024-03-05T01:00:00Z"})",
             R"({"id": 7, "startedAt": "2024-03-05T01:00:00Z"})",
             R"({"id": "s1"})",
             R"({"id": "s1", "started_at": "2024-03-05T01:00:00Z"})",
             R"({"id": "s1", "startedAt": "yesterday"})",
             R"({"id": "s1", "startedAt": "2024-03-05T01:00:00Z", "sequence": "1"})",
             R"({"id": "s1", "startedAt": "2024-03-05T01:00:00Z", "durationSeconds": 1.5})",
             R"({"id": "s1", "startedAt": "2024-03-05T01:00:00Z", "endedAt": true})",
             R"(["s1"])",
         }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decodeServer<ServerSegment>(json), DecodingError);
    }
}

TEST(ServerReference, NeedsATextIdAndName)
{
    EXPECT_EQ(decodeServer<ServerReference>(R"({"id": "p1", "name": "Website", "colour": 3})"),
        (ServerReference { "p1", "Website" }));
    for (const char* json : { R"({"id": 1, "name": "Website"})", R"({"id": "p1"})", R"({"name": "Website"})",
             R"({"id": "p1", "name": null})" }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decodeServer<ServerReference>(json), DecodingError);
    }
}
