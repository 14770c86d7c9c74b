#include "ServerDeployment.h"

#include "BundleInfo.h"

namespace tallyfern {

ServerDeployment ServerDeployment::fromBundleInfo(const BundleInfo& info)
{
    return ServerDeployment {
        .productionHost = info.productionHost,
        .secondPublicHost = info.secondPublicHost,
        .stagingHost = info.stagingHost,
        .productionAppIdentifier = info.productionAppIdentifier,
        .stagingAppIdentifier = info.stagingAppIdentifier,
    };
}

QStringList ServerDeployment::allowedHosts() const
{
    return { productionHost, secondPublicHost, stagingHost };
}

} // namespace tallyfern
