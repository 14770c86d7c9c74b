#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

class QDebug;

namespace tallyfern {

class JsonReader;

// The token endpoint's answer as read: each member from the first of its keys that holds a value,
// then from the nested "user" object where one is named. Keys are matched exactly. The access
// token is a secret: the debug output leaves it out.
struct OAuthTokenResponse {
    QString accessToken;
    std::optional<qint64> expiresIn;
    std::optional<Instant> expiresAt;
    std::optional<QString> userID;
    std::optional<QString> subject;
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> hostedDomain;
    std::optional<bool> verifiedEmail;
    std::optional<bool> legacyWorkspaceStorage;
    std::optional<QString> workspaceID;
    std::optional<QString> workspaceName;

    // Fails when no access token is given under either key or any member, the nested user's
    // included, has the wrong JSON type.
    static OAuthTokenResponse fromJson(const JsonReader& reader);

    friend bool operator==(const OAuthTokenResponse&, const OAuthTokenResponse&) = default;
};

QDebug operator<<(QDebug debug, const OAuthTokenResponse& response);

} // namespace tallyfern
