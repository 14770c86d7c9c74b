#pragma once

#include "OfflineTrackingStore.h"
#include "ServerConfiguration.h"
#include "ServerDeployment.h"
#include "TrackerAppModelDependencies.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tallyfern {

class AuthManager;
class DiagnosticHistory;
class EventStreamSource;
class HTTPTimeTrackerAPI;
class OAuthConfiguration;
class OfflineActionQueue;
class OfflineKeyCache;
class OfflineTrackingAPI;
class TrackerAppModel;

// Builds the application model together with what it works through: its session manager, the
// saved-action queue, the settings store of the server's suite and, unless a tracking interface
// is given, the HTTP client, the offline layer and the diagnostic history in the user's data
// folder. Owns all of it and releases the model first.
class TrackerComposition {
public:
    // Makes the session manager for the model's sign-in configuration.
    using AuthFactory = std::function<std::unique_ptr<AuthManager>(const OAuthConfiguration&)>;

    struct Choices {
        ServerConfiguration serverConfiguration;
        // The build's hosts, which decide where the server's saved files go.
        ServerDeployment deployment {};
        // The build's default workspace domain, for the sign-in configuration.
        QString workspaceDomain {};
        // The user's data folder ("GenericDataLocation"); empty when there is none. Without one the
        // queue and the diagnostic history stay in memory, and the offline layer cannot be built
        // unless `offlineStore` is given.
        QString dataFolder {};
        // A tracking interface given instead of the HTTP client and the offline layer; the model
        // then records no diagnostic history.
        std::optional<TrackerAppModelDependencies::CustomAPI> api {};
        // The application's own tracking interface, made elsewhere (an offline layer over an HTTP
        // client of another address): the model treats it as the one it would make itself.
        std::optional<TrackerAppModelDependencies::OwnAPI> ownAPI {};
        // A session manager given instead of one made with `authFactory`, called once.
        AuthManager* auth = nullptr;
        AuthFactory authFactory {};
        // A source of the server-event stream given instead of the tracking interface's own.
        EventStreamSource* eventStream = nullptr;
        // The settings store of the server's suite; none opens that suite's file.
        QSettings* preferencesStore = nullptr;
        // The offline layer's encrypted store; none opens one in the data folder.
        std::optional<OfflineTrackingStore> offlineStore {};
        // The sealed stores' key; none keeps the queue's lists in a plain file.
        std::shared_ptr<OfflineKeyCache> keyCache {};
        TrackerAppModelServices services;
    };

    static inline const QString noDataFolderText
        = QStringLiteral("Tallyfern cannot find a folder for its data (the user's data location). It needs one to keep "
                         "saved time.");

    // Throws std::runtime_error when the settings store cannot be opened, or (with
    // noDataFolderText) when the offline layer needs a store and there is no data folder;
    // std::invalid_argument without a session manager or a way to make one. Nothing has been
    // started then.
    explicit TrackerComposition(Choices choices);
    ~TrackerComposition();
    TrackerComposition(const TrackerComposition&) = delete;
    TrackerComposition& operator=(const TrackerComposition&) = delete;

    TrackerAppModel& model() const { return *m_model; }
    AuthManager& auth() const { return *m_auth; }
    // Where the model records what happened; none with an injected tracking interface.
    const std::shared_ptr<DiagnosticHistory>& diagnosticHistory() const { return m_diagnosticHistory; }

private:
    void makeStores(Choices& choices);
    TrackerAppModelDependencies::OwnAPI makeOwnAPI(Choices& choices);

    // The folder of the saved-action queue's default file, which also holds the diagnostic
    // history and the offline store; none without a data folder.
    std::optional<QString> m_storageFolder;
    std::unique_ptr<AuthManager> m_ownedAuth;
    AuthManager* m_auth = nullptr;
    std::unique_ptr<OfflineActionQueue> m_queue;
    std::unique_ptr<QSettings> m_ownedPreferencesStore;
    QSettings* m_preferencesStore = nullptr;
    std::shared_ptr<DiagnosticHistory> m_diagnosticHistory;
    std::unique_ptr<HTTPTimeTrackerAPI> m_httpClient;
    std::unique_ptr<OfflineTrackingAPI> m_offlineLayer;
    std::unique_ptr<TrackerAppModel> m_model;
};

} // namespace tallyfern
