#include "AuthorizationError.h"
#include "AuthorizationErrorPrinter.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(AuthorizationError, EachCaseHasItsSentence)
{
    const std::vector<std::pair<AuthorizationError, QString>> cases {
        { AuthorizationError::tokenExchangeFailed(QStringLiteral("No route.")), QStringLiteral("No route.") },
        { AuthorizationError::logoutFailed(QStringLiteral("Refused.")), QStringLiteral("Refused.") },
        { AuthorizationError::cancelled(), QStringLiteral("Sign-in was cancelled.") },
        { AuthorizationError::invalidCallback(), QStringLiteral("The browser sign-in callback was invalid.") },
        { AuthorizationError::workspaceRestricted(),
            QStringLiteral("Sign in with your Fernhollow Workspace account or your contractor passkey.") },
        { AuthorizationError::workspaceRequired(),
            QStringLiteral("Choose a workspace in your browser before returning to Tallyfern.") },
    };
    for (const auto& [error, sentence] : cases) {
        SCOPED_TRACE(sentence.toStdString());
        EXPECT_EQ(error.errorDescription(), sentence);
        EXPECT_EQ(QString::fromStdString(error.what()), sentence);
    }
}

TEST(AuthorizationError, EqualOnlyInTheSameCaseWithTheSameMessage)
{
    const QString text = QStringLiteral("text");
    EXPECT_EQ(AuthorizationError::logoutFailed(text), AuthorizationError::logoutFailed(text));
    EXPECT_FALSE(AuthorizationError::logoutFailed(text) == AuthorizationError::tokenExchangeFailed(text));
    EXPECT_FALSE(AuthorizationError::logoutFailed(text) == AuthorizationError::logoutFailed(QStringLiteral("other")));
    EXPECT_FALSE(AuthorizationError::cancelled() == AuthorizationError::invalidCallback());
}
