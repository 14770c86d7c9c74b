#pragma once

#include "ServerConfiguration.h"

class QSettings;

namespace tallyfern {

class AuthManager;
class Clock;
class GlobalShortcutManager;
class IdleMonitor;
class LaunchAtLoginManager;
class UpdaterService;
class UuidSource;

// The collaborators and fixed choices an application model is built with. Every referenced
// object outlives the model.
struct TrackerAppModelDependencies {
    ServerConfiguration serverConfiguration;
    // The session manager; the model follows its state only when its configuration belongs to
    // `serverConfiguration`.
    AuthManager& auth;
    // The settings store of the server's suite: local preferences and the per-account records.
    QSettings& preferencesStore;
    LaunchAtLoginManager& launchAtLogin;
    GlobalShortcutManager& shortcuts;
    IdleMonitor& idleMonitor;
    UpdaterService& updater;
    // The wall time of expiry checks and the sleeps of the model's background work.
    Clock& clock;
    // New revisions of the shared tracking preferences.
    UuidSource& uuids;
    // Wire the model to the keyboard shortcut, idle polling, the login item and system events.
    bool observesSystemEvents = true;
    // A tracking interface was injected instead of the model's own HTTP client and offline layer.
    bool hasCustomAPI = false;
    // The tracking interface is the offline tracking layer (the model's own, or an injected one
    // that works like it).
    bool usesOfflineTrackingLayer = true;
};

} // namespace tallyfern
