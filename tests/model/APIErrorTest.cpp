#include "APIError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tallyfern;

TEST(APIError, DescriptionsAndClassification)
{
    struct Case {
        APIError error;
        QString description;
        bool transient;
        bool notFound;
    };
    const std::vector<Case> cases = {
        { APIError::conflict("Entry changed elsewhere"), "Entry changed elsewhere", false, false },
        { APIError::validation("Note is too long"), "Note is too long", false, false },
        { APIError::rateLimited(), "Tallyfern is busy. Retrying shortly.", true, false },
        { APIError::rateLimited(2), "Tallyfern is busy. Retrying shortly.", true, false },
        { APIError::server(503, "Maintenance"), "Server error (503): Maintenance", true, false },
        { APIError::server(500, ""), "Server error (500): ", true, false },
        { APIError::server(499, "Client Closed"), "Server error (499): Client Closed", false, false },
        { APIError::server(404, "Not Found"), "Server error (404): Not Found", false, true },
        { APIError::server(400, "Bad"), "Server error (400): Bad", false, false },
        { APIError::server(-1, "x"), "Server error (-1): x", false, false },
        { APIError::offline(), "The server is unavailable. The action will be retried shortly.", true, false },
        { APIError::unauthorized(), "Your session has expired. Sign in again.", false, false },
        { APIError::malformedResponse(), "The server returned an invalid response.", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.what());
        EXPECT_EQ(c.error.errorDescription(), c.description);
        EXPECT_EQ(QString::fromUtf8(c.error.what()), c.description);
        EXPECT_EQ(c.error.isTransient(), c.transient);
        EXPECT_EQ(c.error.isNotFound(), c.notFound);
    }
}

TEST(APIError, EqualityComparesCaseAndPayload)
{
    EXPECT_EQ(APIError::rateLimited(2), APIError::rateLimited(2.0));
    EXPECT_NE(APIError::rateLimited(2), APIError::rateLimited());
    EXPECT_EQ(APIError::rateLimited(), APIError::rateLimited(std::nullopt));
    EXPECT_EQ(APIError::server(503, "a"), APIError::server(503, "a"));
    EXPECT_NE(APIError::server(503, "a"), APIError::server(503, "b"));
    EXPECT_NE(APIError::server(503, "a"), APIError::server(502, "a"));
    EXPECT_NE(APIError::conflict("a"), APIError::validation("a"));
    EXPECT_EQ(APIError::offline(), APIError::offline());
    EXPECT_NE(APIError::offline(), APIError::unauthorized());
}

TEST(APIError, KeepsTheRetryHintFiniteAndNotNegative)
{
    const auto hint = [](std::optional<double> seconds) {
        return std::get<APIError::RateLimited>(APIError::rateLimited(seconds).value()).retryAfter;
    };
    EXPECT_EQ(hint(120), 120.0);
    EXPECT_EQ(hint(-3), 0.0);
    EXPECT_EQ(hint(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(hint(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(APIError::rateLimited(std::nan("")), APIError::rateLimited());
}

TEST(APIError, IsThrownAndCaughtAsItsCase)
{
    try {
        throw APIError::server(422, "Invalid");
    } catch (const std::exception& thrown) {
        const auto* error = dynamic_cast<const APIError*>(&thrown);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind(), APIError::Kind::server);
        EXPECT_EQ(std::get<APIError::Server>(error->value()).statusCode, 422);
    }
}
