#pragma once

#include "ServerDeployment.h"

namespace tallyfern {

// A deployment of the service under hosts of its own, unlike the one compiled into the build, so
// that nothing in these tests can pass by reading the build's values.
inline const ServerDeployment kTestDeployment {
    .productionHost = QStringLiteral("time.fernhollow.example"),
    .secondPublicHost = QStringLiteral("public.fernhollow.example"),
    .stagingHost = QStringLiteral("preview.fernhollow.example"),
    .productionAppIdentifier = QStringLiteral("example.fernhollow.Time"),
    .stagingAppIdentifier = QStringLiteral("example.fernhollow.Time.preview"),
};

} // namespace tallyfern
