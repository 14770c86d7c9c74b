#pragma once

#include "BundleInfo.h"
#include "ServerConfigurationError.h"
#include "ServerDeployment.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace tallyfern {

// The one server the application talks to, validated, with every address derived from it.
// Only the three hosts of the given deployment are accepted. An immutable value; everything that
// builds one from an address throws ServerConfigurationError.
class ServerConfiguration {
public:
    enum class Environment { production, staging };

    // The bundle key of the server base address.
    static inline const QString bundleKey = QStringLiteral("TallyfernServerBaseURL");
    static inline const QString customerPilotBundleKey = QStringLiteral("TallyfernCustomerPilot");
    static inline const QString productionCallbackScheme = QStringLiteral("tallyfern-time-tracker");
    static inline const QString stagingCallbackScheme = QStringLiteral("tallyfern-time-tracker-staging");

    ServerConfiguration(const QString& baseURLString, bool customerPilot, const ServerDeployment& deployment);
    // The address's absolute text, with the public-customer flag off.
    ServerConfiguration(const QUrl& baseURL, const ServerDeployment& deployment);
    // A lone text would otherwise turn silently into a QUrl.
    ServerConfiguration(const QString&, const ServerDeployment&) = delete;

    static ServerConfiguration fromBundle(const QVariantMap& info, const ServerDeployment& deployment);
    static ServerConfiguration fromBundle(const ApplicationBundle& bundle, const ServerDeployment& deployment);

    // "https://" plus the public production host, flag off. Throws only for a deployment whose
    // production host is no valid host: a defect of the build.
    static ServerConfiguration production(const ServerDeployment& deployment);
    // The configuration of the run described by `bundle`. When the bundle's is missing or
    // invalid, a development run falls back to `production`; a packaged application gets the
    // error, which ends start-up.
    static ServerConfiguration runtime(const ApplicationBundle& bundle, const ServerDeployment& deployment);
    // A development run: the location has no "app" extension and the bundle is not of the
    // package type "APPL".
    static bool isDevelopmentRuntime(const ApplicationBundle& bundle);

    static QString rawValue(Environment environment);

    bool customerPilot() const { return m_customerPilot; }
    const QUrl& baseURL() const { return m_baseURL; }
    const QUrl& apiBaseURL() const { return m_apiBaseURL; }
    const QUrl& authorizationURL() const { return m_authorizationURL; }
    const QUrl& tokenURL() const { return m_tokenURL; }
    const QUrl& logoutURL() const { return m_logoutURL; }
    const QUrl& fullTimesheetURL() const { return m_fullTimesheetURL; }

    bool isPublicCustomer() const { return m_customerPilot; }
    Environment environment() const { return m_environment; }
    QString callbackScheme() const;
    QString keychainService() const;
    QString userDefaultsSuiteName() const;

    // The flag and the six addresses; what the environment follows from is not compared.
    friend bool operator==(const ServerConfiguration& lhs, const ServerConfiguration& rhs);

private:
    bool m_customerPilot = false;
    QUrl m_baseURL;
    QUrl m_apiBaseURL;
    QUrl m_authorizationURL;
    QUrl m_tokenURL;
    QUrl m_logoutURL;
    QUrl m_fullTimesheetURL;
    Environment m_environment = Environment::staging;
    // The keychain service and settings suite of the environment.
    QString m_applicationIdentifier;
};

} // namespace tallyfern
