#include "UpdaterConfiguration.h"

#include <QHashFunctions>

namespace tallyfern {

namespace {

std::optional<QString> textValue(const QVariantMap& map, const QString& key)
{
    const auto found = map.constFind(key);
    if (found == map.constEnd() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

std::optional<QUrl> parsedURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}

bool isPlaceholder(const QString& key)
{
    return key.startsWith(UpdaterConfiguration::placeholderPrefix);
}

bool isEd25519PublicKey(const QString& key)
{
    // Strict standard Base64: padded, nothing outside the alphabet (line breaks included).
    if (key.size() % 4 != 0)
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 32;
}

void insertIfSet(QVariantMap& map, const QString& key, const QString& value)
{
    if (!value.isEmpty())
        map.insert(key, value);
}

} // namespace

QUrl UpdaterConfiguration::Defaults::feedURL() const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(feedHost);
    url.setPath(QStringLiteral("/tallyfern-time-tracker/appcast.xml"));
    return url;
}

UpdaterConfiguration::Defaults UpdaterConfiguration::Defaults::fromBundleInfo(const BundleInfo& info)
{
    return { defaultFeedHost, info.publicEditionIdentifier };
}

const UpdaterConfiguration& UpdaterConfiguration::defaultConfiguration()
{
    static const UpdaterConfiguration configuration = fromBuildSettings(BundleInfo::compiledIn());
    return configuration;
}

UpdaterConfiguration UpdaterConfiguration::fromBuildSettings(const BundleInfo& info)
{
    return fromResource(Defaults::fromBundleInfo(info), resourceFromBuildSettings(info));
}

QVariantMap UpdaterConfiguration::resourceFromBuildSettings(const BundleInfo& info)
{
    QVariantMap resource;
    insertIfSet(resource, QStringLiteral("SUFeedURL"), info.updateFeedURL);
    insertIfSet(resource, QStringLiteral("SUPublicEDKey"), info.updatePublicKey);
    insertIfSet(resource, QStringLiteral("CFBundleIdentifier"), info.bundleIdentifier);
    return resource;
}

UpdaterConfiguration UpdaterConfiguration::fromResource(
    const Defaults& defaults, const std::optional<QVariantMap>& resource)
{
    UpdaterConfiguration configuration { defaults.feedURL(), std::nullopt, defaults.bundleIdentifier };
    if (!resource)
        return configuration;

    if (const auto feed = textValue(*resource, QStringLiteral("SUFeedURL")))
        if (auto url = parsedURL(*feed))
            configuration.feedURL = std::move(url);
    if (const auto key = textValue(*resource, QStringLiteral("SUPublicEDKey"))) {
        const QString trimmed = key->trimmed();
        if (!trimmed.isEmpty() && !isPlaceholder(trimmed))
            configuration.publicEDKey = trimmed;
    }
    if (const auto identifier = textValue(*resource, QStringLiteral("CFBundleIdentifier")))
        configuration.bundleIdentifier = *identifier;
    return configuration;
}

bool UpdaterConfiguration::isReadyForSignedUpdates() const
{
    if (!feedURL)
        return false;
    if (feedURL->scheme().toLower() != QLatin1String("https"))
        return false;
    if (feedURL->host().isEmpty())
        return false;
    if (!feedURL->userName().isEmpty() || !feedURL->password().isEmpty())
        return false;
    if (!publicEDKey || isPlaceholder(*publicEDKey))
        return false;
    return isEd25519PublicKey(*publicEDKey);
}

bool UpdaterConfiguration::matchesBundleMetadata(const ApplicationBundle& bundle) const
{
    const auto identifier = textValue(bundle.info, QStringLiteral("CFBundleIdentifier"));
    const auto feed = textValue(bundle.info, QStringLiteral("SUFeedURL"));
    const auto key = textValue(bundle.info, QStringLiteral("SUPublicEDKey"));
    if (!identifier || !feed || !key)
        return false;
    const auto bundleFeedURL = parsedURL(*feed);
    if (!bundleFeedURL || identifier->isEmpty() || key->isEmpty())
        return false;
    return bundleIdentifier == *identifier && feedURL
        && feedURL->toString(QUrl::FullyEncoded) == bundleFeedURL->toString(QUrl::FullyEncoded) && publicEDKey
        && *publicEDKey == *key;
}

UpdaterConfiguration UpdaterConfiguration::fromJson(const JsonReader& reader)
{
    return { reader.optional<QUrl>("feedURL"), reader.optional<QString>("publicEDKey"),
        reader.required<QString>("bundleIdentifier") };
}

void UpdaterConfiguration::toJson(JsonWriter& writer) const
{
    writer.putIfPresent("feedURL", feedURL);
    writer.putIfPresent("publicEDKey", publicEDKey);
    writer.put("bundleIdentifier", bundleIdentifier);
}

size_t qHash(const UpdaterConfiguration& configuration, size_t seed)
{
    const QString feed = configuration.feedURL ? configuration.feedURL->toString(QUrl::FullyEncoded) : QString();
    return qHashMulti(seed, configuration.feedURL.has_value(), feed, configuration.publicEDKey.has_value(),
        configuration.publicEDKey.value_or(QString()), configuration.bundleIdentifier);
}

} // namespace tallyfern
