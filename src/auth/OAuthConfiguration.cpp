#include "OAuthConfiguration.h"

namespace tallyfern {

QStringList OAuthConfiguration::defaultScopes()
{
    return { QStringLiteral("profile"), QStringLiteral("time") };
}

OAuthConfiguration::OAuthConfiguration(const ServerConfiguration& serverConfiguration, const QString& workspaceDomain,
    const std::optional<QString>& clientID, const std::optional<QString>& callbackScheme, const QString& callbackPath,
    const QStringList& scopes)
    : m_serverConfiguration(serverConfiguration)
    , m_serverBaseURL(serverConfiguration.baseURL())
    , m_authorizationURL(serverConfiguration.authorizationURL())
    , m_tokenURL(serverConfiguration.tokenURL())
    , m_logoutURL(serverConfiguration.logoutURL())
    , m_clientID(clientID.value_or(serverConfiguration.isPublicCustomer() ? publicClientID : workspaceClientID))
    , m_callbackScheme(callbackScheme.value_or(serverConfiguration.callbackScheme()))
    , m_callbackPath(callbackPath)
    , m_workspaceDomain(workspaceDomain.toLower())
    , m_scopes(scopes)
{ }

OAuthConfiguration OAuthConfiguration::fromEndpoints(const QUrl& authorizationURL, const QUrl& tokenURL,
    const QUrl& logoutURL, const QString& workspaceDomain, const std::optional<QString>& clientID,
    const std::optional<QString>& callbackScheme, const QString& callbackPath, const QStringList& scopes)
{
    OAuthConfiguration configuration;
    configuration.m_authorizationURL = authorizationURL;
    configuration.m_tokenURL = tokenURL;
    configuration.m_logoutURL = logoutURL;
    configuration.m_clientID = clientID.value_or(workspaceClientID);
    configuration.m_callbackScheme = callbackScheme.value_or(ServerConfiguration::stagingCallbackScheme);
    configuration.m_callbackPath = callbackPath;
    configuration.m_workspaceDomain = workspaceDomain.toLower();
    configuration.m_scopes = scopes;
    return configuration;
}

OAuthConfiguration OAuthConfiguration::withSelectWorkspace(bool selectWorkspace) const
{
    OAuthConfiguration copy = *this;
    copy.m_selectWorkspace = selectWorkspace;
    return copy;
}

bool OAuthConfiguration::isPublicCustomer() const
{
    return m_serverConfiguration && m_serverConfiguration->isPublicCustomer();
}

QUrl OAuthConfiguration::callbackURL() const
{
    return QUrl(m_callbackScheme + QStringLiteral("://") + m_callbackPath, QUrl::StrictMode);
}

} // namespace tallyfern
