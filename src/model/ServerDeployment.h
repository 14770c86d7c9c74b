#pragma once

#include <QString>
#include <QStringList>

namespace tallyfern {

struct BundleInfo;

// The settings of a build that every server configuration is checked against: the three hosts a
// server may be named by and the application identifiers of the two environments. A plain value;
// the application builds it from its bundle information and hands it to whoever validates an address.
struct ServerDeployment {
    // Also the host of the built-in production configuration.
    QString productionHost;
    // The only host for which the public-customer flag is honoured.
    QString secondPublicHost;
    QString stagingHost;
    // Keychain service and settings suite of each environment.
    QString productionAppIdentifier;
    QString stagingAppIdentifier;

    static ServerDeployment fromBundleInfo(const BundleInfo& info);

    // In the order production, second public, staging.
    QStringList allowedHosts() const;

    friend bool operator==(const ServerDeployment&, const ServerDeployment&) = default;
};

} // namespace tallyfern
