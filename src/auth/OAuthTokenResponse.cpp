#include "OAuthTokenResponse.h"

#include "Json.h"
#include "OAuthTokenUser.h"
#include "TimeTrackerDateCodec.h"

#include <QDebug>

namespace tallyfern {

namespace {

template <class T> std::optional<T> orElse(std::optional<T> value, const std::optional<T>& fallback)
{
    return value ? std::move(value) : fallback;
}

QString debugText(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("<absent>");
}

QString debugText(const std::optional<bool>& value)
{
    if (!value)
        return QStringLiteral("<absent>");
    return *value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

OAuthTokenResponse OAuthTokenResponse::fromJson(const JsonReader& reader)
{
    const OAuthTokenUser user = reader.optional<OAuthTokenUser>("user").value_or(OAuthTokenUser {});
    OAuthTokenResponse response;
    response.accessToken = reader.requiredFirstOf<QString>({ "accessToken", "access_token" });
    response.expiresIn = reader.firstOf<qint64>({ "expiresIn", "expires_in" });
    response.expiresAt = reader.firstOf<Instant>({ "expiresAt", "expires_at" });
    response.userID = orElse(reader.firstOf<QString>({ "userID", "user_id" }), user.id);
    response.subject = reader.optional<QString>("subject");
    response.email = orElse(reader.optional<QString>("email"), user.email);
    response.displayName
        = orElse(orElse(reader.firstOf<QString>({ "displayName", "display_name" }), user.displayName), user.name);
    response.hostedDomain = orElse(reader.firstOf<QString>({ "hostedDomain", "hosted_domain" }), user.hostedDomain);
    response.verifiedEmail = orElse(reader.firstOf<bool>({ "verifiedEmail", "verified_email" }), user.verifiedEmail);
    response.legacyWorkspaceStorage = reader.optional<bool>("legacyWorkspaceStorage");
    response.workspaceID = reader.optional<QString>("workspaceId");
    response.workspaceName = reader.optional<QString>("workspaceName");
    return response;
}

QDebug operator<<(QDebug debug, const OAuthTokenResponse& response)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "OAuthTokenResponse(accessToken: <redacted>, expiresIn: "
                    << (response.expiresIn ? QString::number(*response.expiresIn) : QStringLiteral("<absent>"))
                    << ", expiresAt: "
                    << (response.expiresAt ? TimeTrackerDateCodec::encode(*response.expiresAt)
                                           : QStringLiteral("<absent>"))
                    << ", userID: " << debugText(response.userID) << ", subject: " << debugText(response.subject)
                    << ", email: " << debugText(response.email) << ", displayName: " << debugText(response.displayName)
                    << ", hostedDomain: " << debugText(response.hostedDomain)
                    << ", verifiedEmail: " << debugText(response.verifiedEmail)
                    << ", legacyWorkspaceStorage: " << debugText(response.legacyWorkspaceStorage)
                    << ", workspaceID: " << debugText(response.workspaceID)
                    << ", workspaceName: " << debugText(response.workspaceName) << ')';
    return debug;
}

} // namespace tallyfern
