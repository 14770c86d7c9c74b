#pragma once

#include "BundleInfo.h"
#include "Json.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace tallyfern {

// Where signed updates come from and which application they are built for.
struct UpdaterConfiguration {
    std::optional<QUrl> feedURL;
    // Base64 of the 32-byte Ed25519 key the updates are signed with.
    std::optional<QString> publicEDKey;
    QString bundleIdentifier;

    // The values used where the update settings give none. The key is never built in.
    struct Defaults {
        QString feedHost;
        QString bundleIdentifier;

        QUrl feedURL() const;
        static Defaults fromBundleInfo(const BundleInfo& info);
    };

    static inline const QString resourceName = QStringLiteral("SparkleConfiguration");
    static inline const QString placeholderPrefix = QStringLiteral("REPLACE_WITH_");
    // Host of the default feed when the build names none.
    static inline const QString defaultFeedHost = QStringLiteral("updates.tallyfern.example");

    // The compiled-in configuration, computed on first use and the same for the rest of the process.
    static const UpdaterConfiguration& defaultConfiguration();
    // The build's update settings read as the configuration resource: "SUFeedURL" from the update
    // feed, "SUPublicEDKey" from the update key and "CFBundleIdentifier" from the application
    // identifier, each left out when the build leaves it empty.
    static UpdaterConfiguration fromBuildSettings(const BundleInfo& info);
    static QVariantMap resourceFromBuildSettings(const BundleInfo& info);
    // The defaults, overridden by what the resource holds; no resource gives the defaults.
    static UpdaterConfiguration fromResource(const Defaults& defaults, const std::optional<QVariantMap>& resource);

    bool isReadyForSignedUpdates() const;
    // Whether the application's own information dictionary names the same feed, key and
    // application, exactly.
    bool matchesBundleMetadata(const ApplicationBundle& bundle) const;

    static UpdaterConfiguration fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    bool operator==(const UpdaterConfiguration&) const = default;
};

size_t qHash(const UpdaterConfiguration& configuration, size_t seed = 0);

} // namespace tallyfern
