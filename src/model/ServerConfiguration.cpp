#include "ServerConfiguration.h"

#include <QFileInfo>

namespace tallyfern {

namespace {

using Code = ServerConfigurationError::Code;

[[noreturn]] void fail(Code code, const ServerDeployment& deployment)
{
    throw ServerConfigurationError(code, deployment);
}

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

ServerConfiguration::ServerConfiguration(
    const QString& baseURLString, bool customerPilot, const ServerDeployment& deployment)
{
    if (hasForbiddenCharacter(baseURLString))
        fail(Code::invalidURL, deployment);
    const QUrl components(baseURLString, QUrl::StrictMode);
    if (!components.isValid())
        fail(Code::invalidURL, deployment);
    if (components.scheme().isEmpty())
        fail(Code::invalidURL, deployment);
    if (components.scheme().toLower() != QLatin1String("https"))
        fail(Code::nonHTTPS, deployment);
    const RawAuthority authority = rawAuthority(baseURLString, components.scheme().size());
    if (authority.hasUserInfo || !components.userInfo().isEmpty())
        fail(Code::credentialsNotAllowed, deployment);
    if (components.hasQuery() || components.hasFragment())
        fail(Code::queryOrFragmentNotAllowed, deployment);
    if (authority.hasPort || components.port() != -1)
        fail(Code::portNotAllowed, deployment);
    const QString path = components.path(QUrl::FullyEncoded);
    if (!path.isEmpty() && path != QLatin1String("/"))
        fail(Code::pathNotAllowed, deployment);

    const QString host = components.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty() || !deployment.allowedHosts().contains(host))
        fail(Code::hostNotAllowed, deployment);

    const QUrl base(QStringLiteral("https://") + host, QUrl::StrictMode);
    if (!base.isValid())
        fail(Code::invalidURL, deployment);

    m_customerPilot = customerPilot && host == deployment.secondPublicHost;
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
    // The production configuration's base address is "https://" plus the production host, so
    // comparing hosts is comparing base addresses.
    m_environment = host == deployment.productionHost ? Environment::production : Environment::staging;
    m_applicationIdentifier = m_environment == Environment::production ? deployment.productionAppIdentifier
                                                                       : deployment.stagingAppIdentifier;
}

ServerConfiguration::ServerConfiguration(const QUrl& baseURL, const ServerDeployment& deployment)
    : ServerConfiguration(baseURL.toString(QUrl::FullyEncoded), false, deployment)
{ }

ServerConfiguration ServerConfiguration::fromBundle(const QVariantMap& info, const ServerDeployment& deployment)
{
    const QVariant value = info.value(bundleKey);
    if (!isText(value))
        fail(Code::missingBundleValue, deployment);
    const QString text = value.toString();
    if (text.trimmed().isEmpty())
        fail(Code::missingBundleValue, deployment);
    const QVariant flag = info.value(customerPilotBundleKey);
    const bool customerPilot = flag.typeId() == QMetaType::Bool && flag.toBool();
    return ServerConfiguration(text, customerPilot, deployment);
}

ServerConfiguration ServerConfiguration::fromBundle(const ApplicationBundle& bundle, const ServerDeployment& deployment)
{
    return fromBundle(bundle.info, deployment);
}

ServerConfiguration ServerConfiguration::production(const ServerDeployment& deployment)
{
    return ServerConfiguration(QStringLiteral("https://") + deployment.productionHost, false, deployment);
}

ServerConfiguration ServerConfiguration::runtime(const ApplicationBundle& bundle, const ServerDeployment& deployment)
{
    try {
        return fromBundle(bundle, deployment);
    } catch (const ServerConfigurationError&) {
        if (!isDevelopmentRuntime(bundle))
            throw;
    }
    return production(deployment);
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

QString ServerConfiguration::callbackScheme() const
{
    return environment() == Environment::production ? productionCallbackScheme : stagingCallbackScheme;
}

QString ServerConfiguration::keychainService() const
{
    return m_applicationIdentifier;
}

QString ServerConfiguration::userDefaultsSuiteName() const
{
    return keychainService();
}

bool operator==(const ServerConfiguration& lhs, const ServerConfiguration& rhs)
{
    return lhs.m_customerPilot == rhs.m_customerPilot && lhs.m_baseURL == rhs.m_baseURL
        && lhs.m_apiBaseURL == rhs.m_apiBaseURL && lhs.m_authorizationURL == rhs.m_authorizationURL
        && lhs.m_tokenURL == rhs.m_tokenURL && lhs.m_logoutURL == rhs.m_logoutURL
        && lhs.m_fullTimesheetURL == rhs.m_fullTimesheetURL;
}

} // namespace tallyfern
