#pragma once

#include "EventStreamClient.h"
#include "OfflineTrackingStore.h"
#include "ReconcileDelay.h"
#include "ServerConfiguration.h"
#include "ServerDeployment.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tallyfern {

class DiagnosticsExportDialogs;

class AuthManager;
class Clock;
class EventStreamSource;
class GlobalShortcutManager;
class HTTPTimeTrackerAPI;
class IdleMonitor;
class LaunchAtLoginManager;
class NetworkMonitor;
class NotificationCenter;
class OAuthConfiguration;
class OfflineActionQueue;
class OfflineKeyCache;
class OfflineTrackingAPI;
class SystemEvents;
class TimeTrackerAPI;
class UpdaterService;
class UrlOpener;
class UuidSource;

// The collaborators and fixed choices an application model is built with. Every referenced
// object outlives the model; what the model builds itself it owns.
//
// The application passes no tracking interface, no session manager, no queue, no event source,
// no settings store and no offline store: the model then builds its own HTTP client, offline
// layer, saved-action queue, diagnostic history and event-stream client in the data folder, and
// makes its session manager with `authFactory`. Tests and embedders pass substitutes.
struct TrackerAppModelDependencies {
    // Makes the session manager for the model's sign-in configuration.
    using AuthFactory = std::function<std::unique_ptr<AuthManager>(const OAuthConfiguration&)>;
    using NetworkMonitorFactory = std::function<std::unique_ptr<NetworkMonitor>()>;

    // A tracking interface given instead of the model's own HTTP client and offline layer, with
    // what it can do besides the tracking operations. Each capability is the same object as `api`
    // or none.
    struct CustomAPI {
        TimeTrackerAPI& api;
        // It is an offline tracking layer: commands take the offline path.
        OfflineTrackingAPI* offlineLayer = nullptr;
        // It is the HTTP client: the direct route for the token, preferences, reminders and reviews.
        HTTPTimeTrackerAPI* httpClient = nullptr;
        // It can open the server-event stream.
        EventStreamSource* eventSource = nullptr;
    };

    ServerConfiguration serverConfiguration;
    // The build's hosts, which decide where the server's saved files go.
    ServerDeployment deployment {};
    // The build's default workspace domain, for the sign-in configuration.
    QString workspaceDomain {};
    // The user's data folder ("GenericDataLocation"); empty when there is none. Without one the
    // queue and the diagnostic history stay in memory, and a model that must build its own
    // offline store cannot be built.
    QString dataFolder {};

    std::optional<CustomAPI> api {};
    // An injected session manager; none makes one with `authFactory`, called once while building.
    AuthManager* auth = nullptr;
    AuthFactory authFactory {};
    OfflineActionQueue* queue = nullptr;
    // An injected source of the server-event stream.
    EventStreamSource* eventStream = nullptr;
    // The settings store of the server's suite; none opens that suite's file, and a file that
    // cannot be opened stops the building with its std::runtime_error.
    QSettings* preferencesStore = nullptr;
    // An injected encrypted offline store; ignored with a custom tracking interface.
    std::optional<OfflineTrackingStore> offlineStore {};
    // The sealed stores' key, for the queue and offline store the model builds; none keeps the
    // queue's lists in a plain file.
    std::shared_ptr<OfflineKeyCache> keyCache {};

    LaunchAtLoginManager& launchAtLogin;
    GlobalShortcutManager& shortcuts;
    IdleMonitor& idleMonitor;
    UpdaterService& updater;
    // The wall time of expiry checks and the sleeps of the model's background work, its HTTP
    // client's and its event stream's.
    Clock& clock;
    // Request ids, idempotency keys and new revisions of the shared tracking preferences.
    UuidSource& uuids;
    // The random factor of the event stream's back-off.
    EventStreamClient::Jitter jitter = &EventStreamClient::defaultJitter;
    // The random factor of the reconcile loop's back-off: 0.75 to 1 (clamped into 0.5 to 1).
    EventStreamClient::Jitter reconcileJitter = &defaultReconcileJitter;
    // Sleep, wake, screen and session notices; none for a desktop that offers none.
    SystemEvents* systemEvents = nullptr;
    // Makes the network-path monitor; none, or one that makes nothing, watches no network.
    NetworkMonitorFactory networkMonitorFactory {};
    // Opens the web timesheet; none opens nothing.
    UrlOpener* urlOpener = nullptr;
    // The desktop's notifications; none posts nothing.
    NotificationCenter* notifications = nullptr;
    // This build is the public edition, the one that posts notifications.
    bool publicEdition = false;
    // The review, save and share steps of the diagnostics export; none exports nothing.
    DiagnosticsExportDialogs* exportDialogs = nullptr;

    // Wire the model to the keyboard shortcut, idle polling, the login item, system events and
    // the network monitor.
    bool observesSystemEvents = true;
};

} // namespace tallyfern
