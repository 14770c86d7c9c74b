#include "ServerConfiguration.h"

#include <QFileInfo>
#include <QSettings>

#include <stdexcept>

namespace tallyfern {

namespace {

using Code = ServerConfigurationError::Code;

// Empty, or holding a control character, a white-space character or broken UTF-16.
bool hasForbiddenCharacter(const QString& text)
{
    if (text.isEmpty())
        return true;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar unit = text.at(index);
        char32_t scalar = unit.unicode();
        if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(unit, text.at(index + 1));
            ++index;
        } else if (unit.isSurrogate()) {
            return true;
        }
        if (scalar < 0x20 || scalar == 0x7F || QChar::isSpace(scalar))
            return true;
    }
    return false;
}

// QUrl forgets an empty user info and an empty port, so the authority is taken from the text
// itself. Only called on text that QUrl has parsed strictly, with `schemeLength` its scheme's length.
struct RawAuthority {
    bool hasUserInfo = false;
    bool hasPort = false;
};

RawAuthority rawAuthority(const QString& text, qsizetype schemeLength)
{
    const QStringView rest = QStringView(text).mid(schemeLength + 1);
    if (!rest.startsWith(QLatin1String("//")))
        return {};
    QStringView authority = rest.mid(2);
    for (qsizetype index = 0; index < authority.size(); ++index) {
        const QChar c = authority.at(index);
        if (c == u'/' || c == u'?' || c == u'#') {
            authority = authority.left(index);
            break;
        }
    }
    RawAuthority result;
    const qsizetype at = authority.lastIndexOf(u'@');
    result.hasUserInfo = at >= 0;
    QStringView hostAndPort = authority.mid(at + 1);
    if (hostAndPort.startsWith(u'[')) {
        const qsizetype close = hostAndPort.indexOf(u']');
        hostAndPort = close < 0 ? QStringView() : hostAndPort.mid(close + 1);
    }
    result.hasPort = hostAndPort.contains(u':');
    return result;
}

QUrl appendingPathComponent(QUrl url, const QString& component)
{
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + component);
    return url;
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

ServerConfiguration::ServerConfiguration(const QString& baseURLString, bool customerPilot)
{
    if (hasForbiddenCharacter(baseURLString))
        throw ServerConfigurationError(Code::invalidURL);
    const QUrl components(baseURLString, QUrl::StrictMode);
    if (!components.isValid())
        throw ServerConfigurationError(Code::invalidURL);
    if (components.scheme().isEmpty())
        throw ServerConfigurationError(Code::invalidURL);
    if (components.scheme().toLower() != QLatin1String("https"))
        throw ServerConfigurationError(Code::nonHTTPS);
    const RawAuthority authority = rawAuthority(baseURLString, components.scheme().size());
    if (authority.hasUserInfo || !components.userInfo().isEmpty())
        throw ServerConfigurationError(Code::credentialsNotAllowed);
    if (components.hasQuery() || components.hasFragment())
        throw ServerConfigurationError(Code::queryOrFragmentNotAllowed);
    if (authority.hasPort || components.port() != -1)
        throw ServerConfigurationError(Code::portNotAllowed);
    const QString path = components.path(QUrl::FullyEncoded);
    if (!path.isEmpty() && path != QLatin1String("/"))
        throw ServerConfigurationError(Code::pathNotAllowed);

    const QString host = components.host(QUrl::FullyEncoded).toLower();
    const BundleInfo& build = BundleInfo::compiledIn();
    if (host.isEmpty() || !build.knownServiceHosts().contains(host))
        throw ServerConfigurationError(Code::hostNotAllowed);

    const QUrl base(QStringLiteral("https://") + host, QUrl::StrictMode);
    if (!base.isValid())
        throw ServerConfigurationError(Code::invalidURL);

    m_customerPilot = customerPilot && host == build.secondPublicHost;
    m_baseURL = base;
    m_apiBaseURL = appendingPathComponent(appendingPathComponent(base, QStringLiteral("api")), QStringLiteral("v1"));
    m_authorizationURL = appendingPathComponent(
        appendingPathComponent(m_apiBaseURL, QStringLiteral("auth")), QStringLiteral("authorize"));
    m_tokenURL
        = appendingPathComponent(appendingPathComponent(m_apiBaseURL, QStringLiteral("auth")), QStringLiteral("token"));
    m_logoutURL = appendingPathComponent(
        appendingPathComponent(appendingPathComponent(base, QStringLiteral("api")), QStringLiteral("auth")),
        QStringLiteral("logout"));
    m_fullTimesheetURL = appendingPathComponent(base, QStringLiteral("timesheet"));
}

ServerConfiguration::ServerConfiguration(const QUrl& baseURL)
    : ServerConfiguration(baseURL.toString(QUrl::FullyEncoded), false)
{ }

ServerConfiguration ServerConfiguration::fromBundle(const QVariantMap& info)
{
    const QVariant value = info.value(bundleKey);
    if (!isText(value))
        throw ServerConfigurationError(Code::missingBundleValue);
    const QString text = value.toString();
    if (text.trimmed().isEmpty())
        throw ServerConfigurationError(Code::missingBundleValue);
    const QVariant flag = info.value(customerPilotBundleKey);
    const bool customerPilot = flag.typeId() == QMetaType::Bool && flag.toBool();
    return ServerConfiguration(text, customerPilot);
}

ServerConfiguration ServerConfiguration::fromBundle(const ApplicationBundle& bundle)
{
    return fromBundle(bundle.info);
}

const ServerConfiguration& ServerConfiguration::production()
{
    static const ServerConfiguration configuration(
        QStringLiteral("https://") + BundleInfo::compiledIn().productionHost, false);
    return configuration;
}

ServerConfiguration ServerConfiguration::runtime()
{
    return runtime(ApplicationBundle::main());
}

ServerConfiguration ServerConfiguration::runtime(const ApplicationBundle& bundle)
{
    try {
        return fromBundle(bundle);
    } catch (const ServerConfigurationError&) {
        if (!isDevelopmentRuntime(bundle))
            throw;
    }
    return production();
}

bool ServerConfiguration::isDevelopmentRuntime(const ApplicationBundle& bundle)
{
    QString location = bundle.location;
    while (location.size() > 1 && location.endsWith(u'/'))
        location.chop(1);
    if (QFileInfo(location).suffix().toLower() == QLatin1String("app"))
        return false;
    const QVariant packageType = bundle.info.value(QStringLiteral("CFBundlePackageType"));
    return !(isText(packageType) && packageType.toString() == QLatin1String("APPL"));
}

QString ServerConfiguration::rawValue(Environment environment)
{
    switch (environment) {
    case Environment::production:
        return QStringLiteral("production");
    case Environment::staging:
        return QStringLiteral("staging");
    }
    return {};
}

ServerConfiguration::Environment ServerConfiguration::environment() const
{
    return m_baseURL == production().m_baseURL ? Environment::production : Environment::staging;
}

QString ServerConfiguration::callbackScheme() const
{
    return environment() == Environment::production ? productionCallbackScheme : stagingCallbackScheme;
}

QString ServerConfiguration::keychainService() const
{
    const BundleInfo& build = BundleInfo::compiledIn();
    return environment() == Environment::production ? build.productionAppIdentifier : build.stagingAppIdentifier;
}

QString ServerConfiguration::userDefaultsSuiteName() const
{
    return keychainService();
}

std::unique_ptr<QSettings> ServerConfiguration::preferencesStore() const
{
    // An empty application name makes the file "<suite>.ini" directly in the configuration folder.
    auto store
        = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, userDefaultsSuiteName(), QString());
    if (store->status() != QSettings::NoError || !store->isWritable()) {
        throw std::runtime_error(
            QStringLiteral("The preferences file %1 cannot be opened.").arg(store->fileName()).toStdString());
    }
    return store;
}

} // namespace tallyfern
