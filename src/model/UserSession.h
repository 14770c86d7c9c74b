#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

class QDebug;

namespace tallyfern {

class JsonReader;
class JsonWriter;
class ServerConfiguration;

// A signed-in user with the bearer token of every request and the workspace chosen at sign-in.
// Replaced whole, never changed. `accessToken` is a secret: it lives only in memory and in the
// keyring, and the debug output below leaves it out.
struct UserSession {
    QString userID;
    QString email;
    QString displayName;
    QString accessToken;
    Instant expiresAt;
    // True keeps the per-user owner key although a workspace is set; absent means false.
    std::optional<bool> legacyWorkspaceStorage;
    std::optional<QString> workspaceID;
    std::optional<QString> workspaceName;

    // True from the instant `expiresAt` on.
    bool isExpired(Instant now) const { return expiresAt <= now; }
    bool hasWorkspace() const;
    // The owner of per-user data: the user id, or a key that counts the UTF-8 bytes of the
    // workspace and user ids so that no choice of characters makes two owners collide.
    QString storageOwnerID() const;
    // The owner of the offline store: the server's base address, "|", `storageOwnerID`.
    QString offlineStorageOwner(const ServerConfiguration& configuration) const;
    // Whether `storageOwnerID` is valid Unicode. Its UTF-8 bytes name the sealed offline files and
    // bind them, and an unpaired surrogate has no UTF-8 form: it would be replaced, and two owners
    // would share one file. Such a session is refused where it is read.
    bool hasStorableOwner() const;

    static UserSession fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const UserSession&, const UserSession&) = default;
};

size_t qHash(const UserSession& session, size_t seed = 0);

// Everything but the access token.
QDebug operator<<(QDebug debug, const UserSession& session);

} // namespace tallyfern
