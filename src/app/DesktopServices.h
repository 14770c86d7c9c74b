#pragma once

#include "ApplicationKeyMonitor.h"
#include "DesktopDiagnosticsExport.h"
#include "DesktopSystemEvents.h"
#include "DesktopUrlOpener.h"
#include "GlobalShortcutManager.h"
#include "IdleMonitor.h"
#include "LaunchAtLoginManager.h"
#include "SecretServiceStore.h"
#include "SecureRandom.h"
#include "SystemBrowserAuthorizationClient.h"
#include "SystemClock.h"
#include "TokenExchange.h"
#include "UpdaterService.h"
#include "UuidSource.h"
#include "X11KeyGrabber.h"

namespace tallyfern {

// The desktop's services the application runs on, made once at start in this order and released
// in the reverse one. Nothing here touches the network, the keyring or a file until it is used.
struct DesktopServices {
    // `urlOpener`, when given, opens outside addresses (the sign-in page among them) in place of
    // the desktop's browser; `clock`, when given, is the time of everything here in place of the
    // system's. Each outlives these services.
    explicit DesktopServices(UrlOpener* urlOpener = nullptr, Clock* clock = nullptr);

    SystemClock systemClock;
    // The system's clock unless replaced.
    Clock& clock;
    SystemUuidSource uuids;
    SystemSecureRandom random;
    DesktopUrlOpener browserOpener;
    // What opens outside addresses: the desktop's browser unless replaced.
    UrlOpener& urlOpener;
    SecretServiceStore keychain;
    TokenExchange exchange;
    // The browser sign-in; it is also the server's sign-out call.
    SystemBrowserAuthorizationClient browser;
    LaunchAtLoginManager launchAtLogin;
    X11KeyGrabber keyGrabber;
    ApplicationKeyMonitor applicationKeys;
    GlobalShortcutManager shortcuts;
    // Reconfigured by the model from the saved preferences.
    IdleMonitor idleMonitor;
    UpdaterService updater;
    DesktopSystemEvents systemEvents;
    DesktopDiagnosticsExport exportDialogs;
};

} // namespace tallyfern
