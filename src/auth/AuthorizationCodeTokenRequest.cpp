#include "AuthorizationCodeTokenRequest.h"

#include "Json.h"

#include <QDebug>

namespace tallyfern {

void AuthorizationCodeTokenRequest::toJson(JsonWriter& writer) const
{
    writer.put("grantType", grantType);
    writer.put("code", code);
    writer.put("codeVerifier", codeVerifier);
    writer.put("clientId", clientId);
    writer.put("redirectUri", redirectUri);
}

QDebug operator<<(QDebug debug, const AuthorizationCodeTokenRequest& request)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "AuthorizationCodeTokenRequest(grantType: " << request.grantType
                    << ", code: <redacted>, codeVerifier: <redacted>, clientId: " << request.clientId
                    << ", redirectUri: " << request.redirectUri << ')';
    return debug;
}

} // namespace tallyfern
