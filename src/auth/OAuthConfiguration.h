#pragma once

#include "ServerConfiguration.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tallyfern {

// How the client signs in against one server: the three OAuth endpoints, the client identity,
// the callback address the browser returns to, the workspace hint and the scopes. A plain value,
// copied and never shared; only `selectWorkspace` changes after it is built.
class OAuthConfiguration {
public:
    static inline const QString publicClientID = QStringLiteral("tallyfern-public-macos");
    static inline const QString workspaceClientID = QStringLiteral("tallyfern-time-tracker-macos");
    static inline const QString defaultCallbackPath = QStringLiteral("oauth/callback");
    // "profile", then "time".
    static QStringList defaultScopes();

    // The configuration of a validated server. Without a client identifier: the public client's
    // on a public-customer server, else the workspace client's. Without a callback scheme: the
    // server's own (production or staging). `workspaceDomain` is the build's default workspace
    // domain unless a caller has reason to pass another; it is stored lower-cased.
    OAuthConfiguration(const ServerConfiguration& serverConfiguration, const QString& workspaceDomain,
        const std::optional<QString>& clientID = std::nullopt,
        const std::optional<QString>& callbackScheme = std::nullopt, const QString& callbackPath = defaultCallbackPath,
        const QStringList& scopes = defaultScopes());

    // A configuration from bare endpoint addresses, with no server configuration behind it (tests
    // point it at a local service): never a public-customer configuration; without a client
    // identifier the workspace client's, without a callback scheme the staging scheme.
    static OAuthConfiguration fromEndpoints(const QUrl& authorizationURL, const QUrl& tokenURL, const QUrl& logoutURL,
        const QString& workspaceDomain, const std::optional<QString>& clientID = std::nullopt,
        const std::optional<QString>& callbackScheme = std::nullopt, const QString& callbackPath = defaultCallbackPath,
        const QStringList& scopes = defaultScopes());

    const std::optional<ServerConfiguration>& serverConfiguration() const { return m_serverConfiguration; }
    const std::optional<QUrl>& serverBaseURL() const { return m_serverBaseURL; }
    const QUrl& authorizationURL() const { return m_authorizationURL; }
    const QUrl& tokenURL() const { return m_tokenURL; }
    const QUrl& logoutURL() const { return m_logoutURL; }
    const QString& clientID() const { return m_clientID; }
    const QString& callbackScheme() const { return m_callbackScheme; }
    // Without a leading slash.
    const QString& callbackPath() const { return m_callbackPath; }
    const QString& workspaceDomain() const { return m_workspaceDomain; }
    const QStringList& scopes() const { return m_scopes; }

    // Whether the next browser sign-in lets the user choose a workspace; false as built.
    bool selectWorkspace() const { return m_selectWorkspace; }
    void setSelectWorkspace(bool selectWorkspace) { m_selectWorkspace = selectWorkspace; }
    // A copy for one sign-in attempt.
    OAuthConfiguration withSelectWorkspace(bool selectWorkspace) const;

    // False without a server configuration.
    bool isPublicCustomer() const;
    // `callbackScheme` + "://" + `callbackPath` as an address ("scheme://oauth/callback" has host
    // "oauth" and path "/callback"); invalid when the two form none.
    QUrl callbackURL() const;

    friend bool operator==(const OAuthConfiguration&, const OAuthConfiguration&) = default;

private:
    OAuthConfiguration() = default;

    std::optional<ServerConfiguration> m_serverConfiguration;
    std::optional<QUrl> m_serverBaseURL;
    QUrl m_authorizationURL;
    QUrl m_tokenURL;
    QUrl m_logoutURL;
    QString m_clientID;
    QString m_callbackScheme;
    QString m_callbackPath;
    QString m_workspaceDomain;
    QStringList m_scopes;
    bool m_selectWorkspace = false;
};

} // namespace tallyfern
