#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tallyfern {

// The read-only settings of this build, compiled in from CMake cache variables. Nothing here is
// guessed at run time: a development build is a build option.
struct BundleInfo {
    QString bundleIdentifier;
    QString publicEditionIdentifier;
    QString version;
    // Empty when the build names no build number; the dictionary then has no "CFBundleVersion".
    QString build;
    QString packageType;
    // The configured server base address; empty when the build names none.
    QString serverBaseURL;
    bool customerPilot = false;
    QString updateFeedURL;
    QString updatePublicKey;
    QString productionHost;
    QString secondPublicHost;
    QString stagingHost;
    QString productionAppIdentifier;
    QString stagingAppIdentifier;
    QString offlineKeyService;
    bool developmentBuild = false;
    // The hosts a diagnostics report may name; every other server is hashed.
    QStringList diagnosticServiceHosts;
    // The mail domain of the organisation whose accounts may sign in to a server that is not a
    // public-customer server.
    QString defaultWorkspaceDomain;

    // The values compiled into this binary.
    static const BundleInfo& compiledIn();

    bool isPublicEdition() const { return bundleIdentifier == publicEditionIdentifier; }
};

// The application as a bundle: where it lives and its information dictionary, keyed like the
// bundle keys the rest of the program reads ("TallyfernServerBaseURL", "CFBundlePackageType", ...).
struct ApplicationBundle {
    QString location;
    QVariantMap info;

    // The running executable with the compiled-in values. A development build carries no
    // package type, which is what marks it as a development run.
    static ApplicationBundle main();
    static ApplicationBundle fromBundleInfo(const BundleInfo& info, const QString& location);
};

} // namespace tallyfern
