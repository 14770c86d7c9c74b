#include "AssignmentResponse.h"
#include "ServerRecordTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(AssignmentResponse, ReadsABareListOrAnObject)
{
    struct Case {
        const char* json;
        std::vector<QString> ids;
    };
    const std::vector<Case> cases = {
        { "[]", {} },
        { "{}", {} },
        { R"({"assignments": null, "data": []})", {} },
        { R"([{"id": "b", "projectId": "p2"}, {"id": "a", "projectId": "p1"}])", { "b", "a" } },
        { R"({"assignments": [{"id": "a", "projectId": "p1"}], "data": [{"id": "d", "projectId": "p1"}]})", { "a" } },
        { R"({"data": [{"id": "d", "projectId": "p1"}]})", { "d" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::vector<QString> ids;
        for (const Assignment& assignment : decodeServer<AssignmentResponse>(c.json).assignments)
            ids.push_back(assignment.id);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(AssignmentResponse, FailsOnAnythingElse)
{
    for (const char* json : { R"("assignments")", "3", "null", R"([{"id": "a", "projectId": "p1"}, {"id": 2}])",
             R"({"assignments": {}})", R"({"assignments": null, "data": "none"})" }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decodeServer<AssignmentResponse>(json), DecodingError);
    }
}
