#include "PathSegment.h"
#include "APIError.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(PathSegment, FillsExactlyOneSegment)
{
    struct Case {
        const char* id;
        const char* expected;
    };
    const Case cases[] = {
        { "3f2c9a1e-0b7d-4c55-9a51-1f0e4b2d7c10", "3f2c9a1e-0b7d-4c55-9a51-1f0e4b2d7c10" },
        { "a/b", "a%2Fb" },
        { "../x", "..%2Fx" },
        { "x?y#z", "x%3Fy%23z" },
        { "a b%", "a%20b%25" },
        { "...", "..." },
        { "é", "%C3%A9" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.id);
        EXPECT_EQ(pathSegment(QString::fromUtf8(test.id)), QString::fromLatin1(test.expected));
    }
    for (const char* refused : { "", ".", ".." })
        EXPECT_THROW(pathSegment(QString::fromLatin1(refused)), APIError) << refused;
}
