#include "ApplicationKeyMonitor.h"
#include "AuthManager.h"
#include "BundleInfo.h"
#include "DesktopDiagnosticsExport.h"
#include "DesktopNotificationCenter.h"
#include "DesktopSystemEvents.h"
#include "DesktopUrlOpener.h"
#include "GlobalShortcutManager.h"
#include "IdleMonitor.h"
#include "KeychainTokenStore.h"
#include "LaunchAtLoginManager.h"
#include "OAuthConfiguration.h"
#include "OfflineKeychainKey.h"
#include "PreferencesStore.h"
#include "ReachabilityNetworkMonitor.h"
#include "SecretServiceStore.h"
#include "SecureRandom.h"
#include "ServerConfiguration.h"
#include "ServerDeployment.h"
#include "SingleInstanceService.h"
#include "Spawn.h"
#include "SystemBrowserAuthorizationClient.h"
#include "SystemClock.h"
#include "SystemIdleTimeSource.h"
#include "TokenExchange.h"
#include "TrackerComposition.h"
#include "UpdaterService.h"
#include "UrlSchemeHandlerEntry.h"
#include "UuidSource.h"
#include "X11KeyGrabber.h"
#include "XdgAutostartService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

#include <QCoroTask>

using namespace tallyfern;

namespace {

// The desktop's URL-scheme handler starts us with the callback address as an argument; only an
// address of one of our callback schemes counts.
std::optional<QUrl> callbackArgument(const QStringList& arguments)
{
    for (const QString& argument : arguments.mid(1)) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid()
            && (url.scheme() == ServerConfiguration::productionCallbackScheme
                || url.scheme() == ServerConfiguration::stagingCallbackScheme))
            return url;
    }
    return std::nullopt;
}

void say(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

void complain(const QString& line)
{
    QTextStream(stderr) << line << Qt::endl;
}

// Never the address itself: it may carry a sign-in code.
const QString unexpectedCallbackText
    = QStringLiteral("A sign-in address arrived that no sign-in here waits for; it was ignored.");

// Lets the desktop start this program for the callback addresses of the browser sign-in.
QCoro::Task<void> registerUrlSchemeHandler(UrlSchemeHandlerEntry entry)
{
    if (const std::optional<QString> failure = entry.write())
        complain(QStringLiteral("The handler of sign-in addresses could not be saved: ") + *failure);
    else if (!co_await entry.makeDefaultHandler())
        complain(QStringLiteral("The desktop did not take Tallyfern as the handler of sign-in addresses."));
}

// What the user learns of the sign-in until the tray shows it. Never the session itself: only
// that there is one.
void reportSignInState(const AuthState& state)
{
    if (state.is<AuthState::SignedIn>())
        say(QStringLiteral("Signed in."));
    else if (state.is<AuthState::Authorizing>())
        say(QStringLiteral("Finish signing in in your browser."));
    else if (const auto* failed = std::get_if<AuthState::Failed>(&state.value()))
        complain(QStringLiteral("Sign-in failed: ") + failed->message);
    else if (const auto* failed = std::get_if<AuthState::SignOutFailed>(&state.value()))
        complain(QStringLiteral("Sign-out failed: ") + failed->message);
}

// Starts the browser sign-in unless someone is signed in, a sign-in already waits or the saved
// session is still being read.
void signInIfNeeded(AuthManager& auth)
{
    if (auth.state().is<AuthState::SignedIn>() || auth.isSignInWaiting() || auth.isSigningOut() || auth.isRestoring())
        return;
    spawn([&auth](CancelToken) -> QCoro::Task<void> { co_await auth.signIn(); });
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const BundleInfo& build = BundleInfo::compiledIn();

    SingleInstanceService instance(
        SingleInstanceService::serviceNameFor(build.bundleIdentifier), QDBusConnection::sessionBus());
    const std::optional<QUrl> callback = callbackArgument(QApplication::arguments());
    if (instance.claim() == SingleInstanceService::Claim::heldByAnother) {
        if (callback ? instance.openURLInRunning(*callback) : instance.activateRunning())
            return 0;
        // Never the address itself: it may carry a sign-in code.
        complain(QStringLiteral("Tallyfern is already running but did not answer."));
        return 1;
    }

    const ServerDeployment deployment = ServerDeployment::fromBundleInfo(build);
    std::optional<ServerConfiguration> server;
    try {
        server = ServerConfiguration::runtime(ApplicationBundle::main(), deployment);
    } catch (const ServerConfigurationError& error) {
        // A packaged application cannot run without its server: stop, saying why.
        complain(error.description());
        return 1;
    }
    say(QStringLiteral("Tallyfern uses ") + server->baseURL().toString());
    const QCoro::Task<void> registration = registerUrlSchemeHandler(UrlSchemeHandlerEntry::forThisApplication());

    SystemClock clock;
    SystemUuidSource uuids;
    SystemSecureRandom random;
    DesktopUrlOpener browserOpener;
    SecretServiceStore keychain;
    TokenExchange exchange(clock);
    SystemBrowserAuthorizationClient browser(exchange, browserOpener, random, uuids);
    std::optional<KeychainTokenStore> sessionStore;

    LaunchAtLoginManager launchAtLogin(
        std::make_shared<XdgAutostartService>(XdgAutostartService::forThisApplication()));
    X11KeyGrabber keyGrabber(QByteArray(), X11KeyGrabber::isWaylandSession());
    ApplicationKeyMonitor applicationKeys;
    GlobalShortcutManager shortcuts(ShortcutBinding::defaultBinding(), keyGrabber, &applicationKeys);
    IdleMonitor idleMonitor(300, 30, std::make_shared<SystemIdleTimeSource>(), clock);
    UpdaterService updater(clock);
    DesktopSystemEvents systemEvents;
    DesktopDiagnosticsExport exportDialogs(browserOpener);

    std::unique_ptr<QSettings> notificationSettings;
    std::optional<DesktopNotificationCenter> notifications;
    std::unique_ptr<TrackerComposition> tracker;
    try {
        // The user's notification choice lives with the server's other settings.
        notificationSettings = openPreferencesStore(*server);
        notifications.emplace(QDBusConnection::sessionBus(), *notificationSettings, QStringLiteral("Tallyfern"));
        tracker = std::make_unique<TrackerComposition>(TrackerComposition::Choices {
            .serverConfiguration = *server,
            .deployment = deployment,
            .workspaceDomain = build.defaultWorkspaceDomain,
            .dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
            // The browser client is the server sign-out call too.
            .authFactory =
                [&](const OAuthConfiguration& oauth) {
                    sessionStore.emplace(keychain, AuthManager::savedSessionService(oauth, deployment));
                    return std::make_unique<AuthManager>(oauth, *sessionStore, browser, clock);
                },
            .keyCache = OfflineKeychainKey::makeCache(keychain, build.offlineKeyService, random),
            .services = {
                .launchAtLogin = launchAtLogin,
                .shortcuts = shortcuts,
                .idleMonitor = idleMonitor,
                .updater = updater,
                .clock = clock,
                .uuids = uuids,
                .systemEvents = &systemEvents,
                // Without a reachability backend there is no monitor: the network never counts as changed.
                .networkMonitorFactory = [] { return ReachabilityNetworkMonitor::create(); },
                .urlOpener = &browserOpener,
                .notifications = &*notifications,
                .publicEdition = build.isPublicEdition(),
                .exportDialogs = &exportDialogs,
            },
        });
    } catch (const std::exception& error) {
        // Without its settings or its data folder the application would lose what it records.
        complain(QString::fromStdString(error.what()));
        return 1;
    }
    AuthManager& auth = tracker->auth();

    QObject::connect(&auth, &AuthManager::stateChanged, &auth, &reportSignInState);
    QObject::connect(&instance, &SingleInstanceService::urlReceived, &browser, [&browser](const QUrl& url) {
        if (!browser.handleCallback(url))
            complain(unexpectedCallbackText);
    });
    QObject::connect(&instance, &SingleInstanceService::activationRequested, &auth, [&auth] { signInIfNeeded(auth); });

    reportSignInState(auth.state());
    // Started by the desktop for a callback while nothing ran: its sign-in ended with the program
    // that opened it, so the address answers nothing here.
    if (callback)
        complain(unexpectedCallbackText);
    // Only a saved session that the keychain does not give back calls for the browser.
    spawn([&auth](CancelToken) -> QCoro::Task<void> {
        co_await auth.restored();
        signInIfNeeded(auth);
    });
    return QApplication::exec();
}
