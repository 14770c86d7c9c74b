#include "AuthorizationCodeTokenRequest.h"
#include "OAuthTokenResponse.h"

#include <QDebug>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

template <class T> QString debugText(const T& value)
{
    QString text;
    QDebug(&text) << value;
    return text;
}

} // namespace

TEST(TokenRecords, DebugOutputLeavesTheSecretsOut)
{
    OAuthTokenResponse response;
    response.accessToken = QStringLiteral("secret-token");
    response.email = QStringLiteral("ada@fernhollow.example");
    const QString answer = debugText(response);
    EXPECT_FALSE(answer.contains(QStringLiteral("secret-token")));
    EXPECT_TRUE(answer.contains(QStringLiteral("ada@fernhollow.example")));

    const AuthorizationCodeTokenRequest request {
        .code = QStringLiteral("secret-code"),
        .codeVerifier = QStringLiteral("secret-verifier"),
        .clientId = QStringLiteral("client"),
        .redirectUri = QStringLiteral("scheme://oauth/callback"),
    };
    const QString body = debugText(request);
    EXPECT_FALSE(body.contains(QStringLiteral("secret")));
    EXPECT_TRUE(body.contains(QStringLiteral("scheme://oauth/callback")));
}
