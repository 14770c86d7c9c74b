#include "FailureDescription.h"

#include "APIError.h"
#include "AuthorizationError.h"
#include "CancelToken.h"
#include "DecodingError.h"
#include "KeychainTokenStoreError.h"
#include "OfflineStoreError.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tallyfern;

namespace {

TEST(FailureDescriptionTest, OurErrorsGiveTheirSentenceAndEverythingElseAFixedOne)
{
    const QString generic = QStringLiteral("Something went wrong. Please try again.");
    const struct {
        std::exception_ptr failure;
        QString expected;
    } cases[] = {
        { std::make_exception_ptr(APIError::server(503, QStringLiteral("Maintenance"))),
            QStringLiteral("Server error (503): Maintenance") },
        { std::make_exception_ptr(APIError::conflict(QStringLiteral("The timer changed."))),
            QStringLiteral("The timer changed.") },
        { std::make_exception_ptr(APIError::unauthorized()),
            QStringLiteral("Your session has expired. Sign in again.") },
        { std::make_exception_ptr(OfflineStoreError(OfflineStoreError::Kind::write)),
            QStringLiteral("Saved data could not be written. The previous saved file has been kept.") },
        { std::make_exception_ptr(KeychainTokenStoreError::invalidStoredSession()),
            KeychainTokenStoreError::invalidStoredSession().errorDescription() },
        { std::make_exception_ptr(AuthorizationError::invalidCallback()),
            AuthorizationError::invalidCallback().errorDescription() },
        { std::make_exception_ptr(Cancelled()), QStringLiteral("The operation was cancelled.") },
        // Technical texts stay out of sight.
        { std::make_exception_ptr(DecodingError::missingKey(QStringLiteral("projectId"))),
            QStringLiteral("The data could not be read because it is not in the expected form.") },
        { std::make_exception_ptr(std::runtime_error("socket 7: EPIPE")), generic },
        { std::make_exception_ptr(42), generic },
        { nullptr, generic },
    };
    for (const auto& [failure, expected] : cases)
        EXPECT_EQ(failureDescription(failure), expected) << expected.toStdString();
}

} // namespace
