#pragma once

#include "AuthState.h"

#include <QString>

#include <optional>

namespace tallyfern {

// What an asynchronous operation of the model remembers across its waits: the sign-in generation
// and the storage owner it started with. Its results count only while both are still current.
struct ResponseContext {
    qint64 generation = 0;
    std::optional<QString> ownerUserID;

    friend bool operator==(const ResponseContext&, const ResponseContext&) = default;
};

// The storage owner id of the session `state` carries; none without a session.
inline std::optional<QString> storageOwnerOf(const AuthState& state)
{
    const std::optional<UserSession> session = state.session();
    return session ? std::optional<QString>(session->storageOwnerID()) : std::nullopt;
}

} // namespace tallyfern
