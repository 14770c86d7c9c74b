#pragma once

#include "EventStreamClient.h"
#include "ReconcileDelay.h"
#include "ServerConfiguration.h"

#include <functional>
#include <memory>
#include <variant>

class QSettings;

namespace tallyfern {

class AuthManager;
class Clock;
class DiagnosticHistory;
class DiagnosticsExportDialogs;
class EventStreamSource;
class GlobalShortcutManager;
class HTTPTimeTrackerAPI;
class IdleMonitor;
class LaunchAtLoginManager;
class NetworkMonitor;
class NotificationCenter;
class OfflineActionQueue;
class OfflineKeyCache;
class OfflineTrackingAPI;
class SystemEvents;
class TimeTrackerAPI;
class UpdaterService;
class UrlOpener;
class UuidSource;

// The desktop's services an application model uses and its fixed choices. Every referenced
// object outlives the model.
struct TrackerAppModelServices {
    using NetworkMonitorFactory = std::function<std::unique_ptr<NetworkMonitor>()>;

    LaunchAtLoginManager& launchAtLogin;
    GlobalShortcutManager& shortcuts;
    IdleMonitor& idleMonitor;
    UpdaterService& updater;
    // The wall time of expiry checks and the sleeps of the model's background work and its event
    // stream's.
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

// What an application model works through. The model owns none of it: the application's
// composition builds the stores and clients, tests pass their own, and every referenced object
// outlives the model.
struct TrackerAppModelDependencies {
    // The application's own tracking interface: the offline layer over the HTTP client, which is
    // also the direct route for the token, preferences, reminders, reviews and the event stream.
    struct OwnAPI {
        HTTPTimeTrackerAPI& httpClient;
        OfflineTrackingAPI& offlineLayer;
    };
    // A tracking interface given instead, with what it can do besides the tracking operations.
    // Each capability is the same object as `api` or none.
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
    std::variant<OwnAPI, CustomAPI> api;
    AuthManager& auth;
    OfflineActionQueue& queue;
    // The settings store of the server's suite.
    QSettings& preferencesStore;
    // A source of the server-event stream given instead of the tracking interface's own.
    EventStreamSource* eventStream = nullptr;
    // Where the diagnostic events go; none records nothing.
    std::shared_ptr<DiagnosticHistory> diagnosticHistory {};
    // The sealed stores' key, read again when the user asks for a refresh; none without one.
    std::shared_ptr<OfflineKeyCache> keyCache {};
    TrackerAppModelServices services;
};

} // namespace tallyfern
