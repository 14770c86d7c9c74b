/*
 * Builds the application model together with what it works through, owning what it makes and
 * borrowing what Choices hands in. The constructor checks for a data folder, then makeStores
 * resolves the session manager, the queue, the preferences store and the diagnostic history.
 * makeOwnAPI builds the HTTP client and the offline layer only when no tracking interface is
 * given. The model then receives references to objects this class keeps alive until after the
 * model is released.
 */
#include "TrackerComposition.h"

#include "AuthManager.h"
#include "DiagnosticHistory.h"
#include "HTTPTimeTrackerAPI.h"
#include "OAuthConfiguration.h"
#include "OfflineActionQueue.h"
#include "OfflineTrackingAPI.h"
#include "PreferencesStore.h"
#include "TrackerAppModel.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <stdexcept>

namespace tallyfern {

// Example: with no api, no ownAPI, no offlineStore and an empty dataFolder, this throws. Supplying
// any one of them lets construction go on.
TrackerComposition::TrackerComposition(Choices choices)
{
    // Refused before anything is made: the session manager factory, the queue and the history
    // would otherwise start on files the model then cannot use.
    if (!choices.api && !choices.ownAPI && !choices.offlineStore && choices.dataFolder.isEmpty())
        throw std::runtime_error(noDataFolderText.toStdString());
    makeStores(choices);
    // The api variant takes the given CustomAPI first, then the given OwnAPI, and only otherwise
    // calls makeOwnAPI, which relies on makeStores having run first.
    TrackerAppModelDependencies dependencies {
        .serverConfiguration = choices.serverConfiguration,
        .api = choices.api   ? decltype(TrackerAppModelDependencies::api)(*choices.api)
            : choices.ownAPI ? decltype(TrackerAppModelDependencies::api)(*choices.ownAPI)
                             : decltype(TrackerAppModelDependencies::api)(makeOwnAPI(choices)),
        .auth = *m_auth,
        .queue = *m_queue,
        .preferencesStore = *m_preferencesStore,
        .eventStream = choices.eventStream,
        .diagnosticHistory = m_diagnosticHistory,
        .keyCache = choices.keyCache,
        .services = choices.services,
    };
    m_model = std::make_unique<TrackerAppModel>(std::move(dependencies));
}

TrackerComposition::~TrackerComposition()
{
    // The model and its background work go before anything it works through.
    m_model.reset();
}

void TrackerComposition::makeStores(Choices& choices)
{
    const std::optional<QString> queuePath
        = OfflineActionQueue::defaultStoragePath(choices.serverConfiguration, choices.deployment, choices.dataFolder);
    // m_storageFolder is set only when a queue path exists; the history path and the default
    // offline store are built from it later.
    if (queuePath)
        m_storageFolder = QFileInfo(*queuePath).path();

    if (choices.auth) {
        m_auth = choices.auth;
    } else {
        if (!choices.authFactory)
            throw std::invalid_argument("An application model needs a session manager or a way to make one.");
        // The manager made here is owned by m_ownedAuth, while m_auth points at whichever one is
        // used, given or owned.
        m_ownedAuth = choices.authFactory(OAuthConfiguration(choices.serverConfiguration, choices.workspaceDomain));
        m_auth = m_ownedAuth.get();
    }

    m_queue = std::make_unique<OfflineActionQueue>(
        queuePath, choices.keyCache, choices.services.clock, choices.services.uuids);

    if (choices.preferencesStore) {
        m_preferencesStore = choices.preferencesStore;
    } else {
        m_ownedPreferencesStore = openPreferencesStore(choices.serverConfiguration);
        m_preferencesStore = m_ownedPreferencesStore.get();
    }

    // Only the application's own tracking records what happened, for the support report.
    if (choices.services.observesSystemEvents && !choices.api) {
        std::optional<QString> historyPath;
        if (m_storageFolder)
            historyPath = QDir(*m_storageFolder).filePath(DiagnosticHistory::fileName);
        m_diagnosticHistory = std::make_shared<DiagnosticHistory>(historyPath, DiagnosticHistory::applicationMaxEvents,
            DiagnosticHistory::applicationMaxBytes, DiagnosticHistory::applicationRetention, choices.services.clock);
        m_diagnosticHistory->beginSession();
    }
}

TrackerAppModelDependencies::OwnAPI TrackerComposition::makeOwnAPI(Choices& choices)
{
    Clock& clock = choices.services.clock;
    UuidSource& uuids = choices.services.uuids;
    m_httpClient = std::make_unique<HTTPTimeTrackerAPI>(
        choices.serverConfiguration.baseURL(), std::nullopt, nullptr, false, HTTPClientDependencies { clock, uuids });
    // Without a data folder the constructor has refused already unless a store was given.
    OfflineTrackingStore store = choices.offlineStore
        ? *choices.offlineStore
        : OfflineTrackingStore(QDir(*m_storageFolder).filePath(QStringLiteral("offline-tracking")), choices.keyCache);
    // The offline layer holds m_httpClient, which is built first and declared before
    // m_offlineLayer, so the layer is destroyed before the client.
    m_offlineLayer = std::make_unique<OfflineTrackingAPI>(*m_httpClient, std::move(store), clock, uuids);
    // The returned references point into members owned here, so they stay valid for as long as the
    // model lives.
    return { .httpClient = *m_httpClient, .offlineLayer = *m_offlineLayer };
}

} // namespace tallyfern
