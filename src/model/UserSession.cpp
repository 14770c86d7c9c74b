#include "UserSession.h"

#include "Json.h"
#include "ServerConfiguration.h"
#include "TimeTrackerDateCodec.h"

#include <QDebug>
#include <QHash>

namespace tallyfern {

namespace {

QString debugText(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("<absent>");
}

size_t hashOptional(const auto& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace

bool UserSession::hasWorkspace() const
{
    return workspaceID && !workspaceID->trimmed().isEmpty();
}

QString UserSession::storageOwnerID() const
{
    if (!workspaceID || legacyWorkspaceStorage.value_or(false))
        return userID;
    return QStringLiteral("workspace:v1:") + QString::number(workspaceID->toUtf8().size()) + u':' + *workspaceID + u':'
        + QString::number(userID.toUtf8().size()) + u':' + userID;
}

QString UserSession::offlineStorageOwner(const ServerConfiguration& configuration) const
{
    return configuration.baseURL().toString(QUrl::FullyEncoded) + u'|' + storageOwnerID();
}

bool UserSession::hasStorableOwner() const
{
    return storageOwnerID().isValidUtf16();
}

UserSession UserSession::fromJson(const JsonReader& reader)
{
    UserSession session {
        reader.required<QString>("userID"),
        reader.required<QString>("email"),
        reader.required<QString>("displayName"),
        reader.required<QString>("accessToken"),
        reader.required<Instant>("expiresAt"),
        reader.optional<bool>("legacyWorkspaceStorage"),
        reader.optional<QString>("workspaceID"),
        reader.optional<QString>("workspaceName"),
    };
    if (!session.hasStorableOwner())
        throw DecodingError::dataCorrupted(QStringLiteral("The user or workspace identifier is not valid Unicode."));
    return session;
}

void UserSession::toJson(JsonWriter& writer) const
{
    writer.put("userID", userID);
    writer.put("email", email);
    writer.put("displayName", displayName);
    writer.put("accessToken", accessToken);
    writer.put("expiresAt", expiresAt);
    writer.putIfPresent("legacyWorkspaceStorage", legacyWorkspaceStorage);
    writer.putIfPresent("workspaceID", workspaceID);
    writer.putIfPresent("workspaceName", workspaceName);
}

size_t qHash(const UserSession& session, size_t seed)
{
    seed = qHashMulti(seed, session.userID, session.email, session.displayName, session.accessToken,
        session.expiresAt.seconds(), session.expiresAt.nanoseconds());
    seed = hashOptional(session.legacyWorkspaceStorage, seed);
    seed = hashOptional(session.workspaceID, seed);
    return hashOptional(session.workspaceName, seed);
}

QDebug operator<<(QDebug debug, const UserSession& session)
{
    const QDebugStateSaver saver(debug);
    const QString legacy = session.legacyWorkspaceStorage
        ? (*session.legacyWorkspaceStorage ? QStringLiteral("true") : QStringLiteral("false"))
        : QStringLiteral("<absent>");
    debug.nospace() << "UserSession(userID: " << session.userID << ", email: " << session.email
                    << ", displayName: " << session.displayName
                    << ", accessToken: <redacted>, expiresAt: " << TimeTrackerDateCodec::encode(session.expiresAt)
                    << ", legacyWorkspaceStorage: " << legacy << ", workspaceID: " << debugText(session.workspaceID)
                    << ", workspaceName: " << debugText(session.workspaceName) << ')';
    return debug;
}

} // namespace tallyfern
