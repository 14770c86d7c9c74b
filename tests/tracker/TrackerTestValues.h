/*
 * Shared values for tracker tests: a deployment with test-only hosts and app identifiers, a
 * production server configuration built from it, and a user session whose expiry and workspace
 * each test chooses.
 */
#pragma once

#include "Instant.h"
#include "ServerConfiguration.h"
#include "ServerDeployment.h"
#include "UserSession.h"

#include <optional>

namespace tallyfern {

// Hosts of the tests' own, so that nothing passes by reading the build's compiled-in values.
inline const ServerDeployment kTrackerTestDeployment {
    .productionHost = QStringLiteral("time.fernbrook.example"),
    .secondPublicHost = QStringLiteral("public.fernbrook.example"),
    .stagingHost = QStringLiteral("preview.fernbrook.example"),
    .productionAppIdentifier = QStringLiteral("example.fernbrook.Time"),
    .stagingAppIdentifier = QStringLiteral("example.fernbrook.Time.preview"),
};

inline ServerConfiguration trackerTestServer()
{
    return ServerConfiguration::production(kTrackerTestDeployment);
}

// Only the expiry and the optional workspace vary; the user fields and the token are fixed, and
// the two other optional arguments stay empty.
inline UserSession trackerTestSession(Instant expiresAt, std::optional<QString> workspaceID = std::nullopt)
{
    // The arguments are positional, so their order must follow UserSession's.
    return UserSession { QStringLiteral("user-7"), QStringLiteral("user-7@fernbrook.example"), QStringLiteral("Ada"),
        QStringLiteral("secret-token"), expiresAt, std::nullopt, std::move(workspaceID), std::nullopt };
}

} // namespace tallyfern
