#include "ServerConfigurationError.h"

#include "ServerDeployment.h"

namespace tallyfern {

namespace {

QString describe(ServerConfigurationError::Code code, const ServerDeployment& deployment)
{
    using Code = ServerConfigurationError::Code;
    switch (code) {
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
    case Code::hostNotAllowed:
        return QStringLiteral("The app server URL must be https://%1 or https://%2.")
            .arg(deployment.productionHost, deployment.secondPublicHost);
    }
    return {};
}

} // namespace

ServerConfigurationError::ServerConfigurationError(Code code, const ServerDeployment& deployment)
    : m_code(code)
    , m_description(describe(code, deployment))
    , m_what(m_description.toStdString())
{ }

} // namespace tallyfern
