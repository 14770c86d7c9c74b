#include "ServerConfigurationError.h"

#include "BundleInfo.h"

namespace tallyfern {

ServerConfigurationError::ServerConfigurationError(Code code)
    : m_code(code)
    , m_what(description().toStdString())
{ }

QString ServerConfigurationError::description() const
{
    switch (m_code) {
    case Code::missingBundleValue:
        return QStringLiteral("The app bundle does not contain a server URL.");
    case Code::invalidURL:
        return QStringLiteral("The app server URL is invalid.");
    case Code::nonHTTPS:
        return QStringLiteral("The app server URL must use HTTPS.");
    case Code::credentialsNotAllowed:
        return QStringLiteral("The app server URL must not contain credentials.");
    case Code::queryOrFragmentNotAllowed:
        return QStringLiteral("The app server URL must not contain a query or fragment.");
    case Code::pathNotAllowed:
        return QStringLiteral("The app server URL must contain only the host root.");
    case Code::portNotAllowed:
        return QStringLiteral("The app server URL must not contain an explicit port.");
    case Code::hostNotAllowed: {
        const BundleInfo& build = BundleInfo::compiledIn();
        return QStringLiteral("The app server URL must be https://%1 or https://%2.")
            .arg(build.productionHost, build.secondPublicHost);
    }
    }
    return {};
}

} // namespace tallyfern
