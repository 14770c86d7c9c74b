#pragma once

#include <QString>

class QDebug;

namespace tallyfern {

class JsonWriter;

// The body of the token request of an authorisation-code sign-in. `code` and `codeVerifier` are
// secrets of the sign-in: the debug output leaves them out.
struct AuthorizationCodeTokenRequest {
    QString grantType = QStringLiteral("authorization_code");
    QString code;
    QString codeVerifier;
    QString clientId;
    // The callback address in absolute text form, as the authorisation request sent it.
    QString redirectUri;

    // The five keys, camelCase, each always written.
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const AuthorizationCodeTokenRequest&, const AuthorizationCodeTokenRequest&) = default;
};

QDebug operator<<(QDebug debug, const AuthorizationCodeTokenRequest& request);

} // namespace tallyfern
