#pragma once

#include "BundleInfo.h"
#include "ServerConfigurationError.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QSettings;

namespace tallyfern {

// The one server the application talks to, validated, with every address derived from it.
// Only the three hosts of this build are accepted. An immutable value; constructors that take
// an address throw ServerConfigurationError.
class ServerConfiguration {
public:
    enum class Environment { production, staging };

    // The bundle key of the server base address.
    static inline const QString bundleKey = QStringLiteral("TallyfernServerBaseURL");
    static inline const QString customerPilotBundleKey = QStringLiteral("TallyfernCustomerPilot");
    static inline const QString productionCallbackScheme = QStringLiteral("tallyfern-time-tracker");
    static inline const QString stagingCallbackScheme = QStringLiteral("tallyfern-time-tracker-staging");

    ServerConfiguration(const QString& baseURLString, bool customerPilot);
    // The address's absolute text, with the public-customer flag off.
    explicit ServerConfiguration(const QUrl& baseURL);
    // A lone text would otherwise turn silently into a QUrl.
    ServerConfiguration(const QString&) = delete;

    static ServerConfiguration fromBundle(const QVariantMap& info);
    static ServerConfiguration fromBundle(const ApplicationBundle& bundle);

    // "https://" plus the public production host, flag off; built once, on first use.
    static const ServerConfiguration& production();
    // The configuration of this run, evaluated anew on every call. When the bundle's is missing
    // or invalid, a development run falls back to `production`; a packaged application gets the
    // error, which ends start-up.
    static ServerConfiguration runtime();
    static ServerConfiguration runtime(const ApplicationBundle& bundle);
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
    Environment environment() const;
    QString callbackScheme() const;
    QString keychainService() const;
    QString userDefaultsSuiteName() const;
    // The INI settings file named after `userDefaultsSuiteName` in the user's configuration
    // folder. Throws std::runtime_error when it cannot be read or written.
    std::unique_ptr<QSettings> preferencesStore() const;

    friend bool operator==(const ServerConfiguration&, const ServerConfiguration&) = default;

private:
    bool m_customerPilot = false;
    QUrl m_baseURL;
    QUrl m_apiBaseURL;
    QUrl m_authorizationURL;
    QUrl m_tokenURL;
    QUrl m_logoutURL;
    QUrl m_fullTimesheetURL;
};

} // namespace tallyfern
