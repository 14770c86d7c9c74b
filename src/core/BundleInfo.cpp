/*
 * Turns the compiled-in build settings into a bundle information dictionary under the keys the
 * rest of the program reads, paired with the running executable's path.
 */
#include "BundleInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tallyfern {

// The optional keys are left out when empty. The pilot flag, identifier and version are always
// present, even when empty.
ApplicationBundle ApplicationBundle::fromBundleInfo(const BundleInfo& bundleInfo, const QString& location)
{
    QVariantMap info;
    if (!bundleInfo.serverBaseURL.isEmpty())
        info.insert(QStringLiteral("TallyfernServerBaseURL"), bundleInfo.serverBaseURL);
    info.insert(QStringLiteral("TallyfernCustomerPilot"), bundleInfo.customerPilot);
    info.insert(QStringLiteral("CFBundleIdentifier"), bundleInfo.bundleIdentifier);
    info.insert(QStringLiteral("CFBundleShortVersionString"), bundleInfo.version);
    if (!bundleInfo.build.isEmpty())
        info.insert(QStringLiteral("CFBundleVersion"), bundleInfo.build);
    if (!bundleInfo.updateFeedURL.isEmpty())
        info.insert(QStringLiteral("SUFeedURL"), bundleInfo.updateFeedURL);
    if (!bundleInfo.updatePublicKey.isEmpty())
        info.insert(QStringLiteral("SUPublicEDKey"), bundleInfo.updatePublicKey);
    // A development build never gets a package type, whatever the build names.
    if (!bundleInfo.developmentBuild && !bundleInfo.packageType.isEmpty())
        info.insert(QStringLiteral("CFBundlePackageType"), bundleInfo.packageType);
    return { location, info };
}

ApplicationBundle ApplicationBundle::main()
{
    // Without an application object, the path comes from /proc/self/exe; canonicalFilePath() gives
    // an empty text when it cannot be resolved.
    QString location = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                    : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return fromBundleInfo(BundleInfo::compiledIn(), location);
}

} // namespace tallyfern
