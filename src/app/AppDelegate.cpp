#include "AppDelegate.h"

#include "AuthManager.h"
#include "BundleInfo.h"
#include "DesktopNotificationCenter.h"
#include "DesktopServices.h"
#include "DiagnosticHistory.h"
#include "MenuBarController.h"
#include "NotificationPermissionView.h"
#include "OAuthConfiguration.h"
#include "OfflineKeychainKey.h"
#include "OrderlyQuit.h"
#include "PopoverWindow.h"
#include "PreferencesStore.h"
#include "ReachabilityNetworkMonitor.h"
#include "ServerConfigurationError.h"
#include "SettingsWindow.h"
#include "SingleInstanceService.h"
#include "Spawn.h"
#include "StatusNotifierItem.h"
#include "TrackerAppModel.h"
#include "UrlSchemeHandlerEntry.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <exception>

namespace tallyfern {

namespace {

void say(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

void complain(const QString& line)
{
    QTextStream(stderr) << line << Qt::endl;
}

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

// What the terminal learns of the sign-in. Never the session itself: only that there is one.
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

bool AppDelegate::isLaunchSmokeTest(const QStringList& arguments)
{
    return std::ranges::find(arguments, smokeTestArgument) != arguments.end();
}

AppDelegate::AppDelegate(QStringList arguments, QObject* parent)
    : AppDelegate(std::move(arguments), Substitutes {}, parent)
{ }

AppDelegate::AppDelegate(QStringList arguments, Substitutes substitutes, QObject* parent)
    : QObject(parent)
    , m_arguments(std::move(arguments))
    , m_substitutes(std::move(substitutes))
    , m_smokeTest(isLaunchSmokeTest(m_arguments))
{ }

AppDelegate::~AppDelegate()
{
    // The windows, the controller and the tray item read the model; the model goes before its
    // services.
    m_settings.reset();
    m_controller.reset();
    m_tray.reset();
    m_composition.reset();
}

std::optional<int> AppDelegate::applicationDidFinishLaunching()
{
    if (m_smokeTest) {
        // Nothing else: no model, no tray item, no bus name, no files.
        say(QStringLiteral("Tallyfern started for a launch smoke test."));
        return std::nullopt;
    }
    if (const std::optional<int> exitCode = handOverToRunningInstance())
        return exitCode;
    try {
        model();
    } catch (const ServerConfigurationError& error) {
        // A packaged application cannot run without its server: stop, saying why.
        complain(error.description());
        return 1;
    } catch (const std::exception& error) {
        // Without its settings or its data folder the application would lose what it records.
        complain(QString::fromStdString(error.what()));
        return 1;
    }
    // A task like every other, so that a quit waits for the desktop's answer.
    spawn(
        [entry = UrlSchemeHandlerEntry::forThisApplication()](CancelToken) { return registerUrlSchemeHandler(entry); });
    m_tray = std::make_unique<StatusNotifierItem>(QDBusConnection::sessionBus());
    m_controller = std::make_unique<MenuBarController>(model(), *m_tray, m_services->clock, m_services->urlOpener);
    connect(m_controller.get(), &MenuBarController::settingsRequested, this, &AppDelegate::showSettings);
    wireTheRunningInstance();
    m_quit = std::make_unique<OrderlyQuit>(m_tasks, m_services->clock);
    connect(m_quit.get(), &OrderlyQuit::quitRequested, this, &AppDelegate::applicationWillQuit);
    QCoreApplication::instance()->installEventFilter(m_quit.get());
    return std::nullopt;
}

void AppDelegate::showSettings()
{
    // One window for the whole run: asking again brings the open one forward.
    if (!m_settings)
        m_settings = std::make_unique<SettingsWindow>(model(), new NotificationPermissionView(model()));
    m_settings->present();
}

std::optional<int> AppDelegate::handOverToRunningInstance()
{
    m_instance = std::make_unique<SingleInstanceService>(
        SingleInstanceService::serviceNameFor(BundleInfo::compiledIn().bundleIdentifier),
        QDBusConnection::sessionBus());
    m_callback = callbackArgument(m_arguments);
    if (m_instance->claim() != SingleInstanceService::Claim::heldByAnother)
        return std::nullopt;
    if (m_callback ? m_instance->openURLInRunning(*m_callback) : m_instance->activateRunning()) {
        say(m_callback ? QStringLiteral("Tallyfern is already running. The sign-in address was handed to it.")
                       : QStringLiteral("Tallyfern is already running."));
        return 0;
    }
    complain(QStringLiteral("Tallyfern is already running but did not answer."));
    return 1;
}

TrackerAppModel& AppDelegate::model()
{
    if (!m_composition)
        buildComposition();
    return m_composition->model();
}

AuthManager* AppDelegate::auth() const
{
    return m_composition ? &m_composition->auth() : nullptr;
}

void AppDelegate::buildComposition()
{
    const BundleInfo& build = BundleInfo::compiledIn();
    const ServerDeployment deployment = ServerDeployment::fromBundleInfo(build);
    const ServerConfiguration server = ServerConfiguration::runtime(ApplicationBundle::main(), deployment);
    say(QStringLiteral("Tallyfern uses ") + server.baseURL().toString());

    if (!m_services)
        m_services = std::make_unique<DesktopServices>(m_substitutes.urlOpener, m_substitutes.clock);
    DesktopServices& services = *m_services;
    // The user's notification choice lives with the server's other settings: one store for the
    // notifications and the model, so neither reads a copy the other has changed.
    m_notificationSettings = openPreferencesStore(server);
    m_notifications = std::make_unique<DesktopNotificationCenter>(
        QDBusConnection::sessionBus(), *m_notificationSettings, QStringLiteral("Tallyfern"));

    TrackerComposition::AuthFactory authFactory;
    if (m_substitutes.authFactory)
        authFactory
            = [this, &services](const OAuthConfiguration& oauth) { return m_substitutes.authFactory(oauth, services); };
    else
        authFactory = [this, deployment, &services](const OAuthConfiguration& oauth) {
            m_sessionStore.emplace(services.keychain, AuthManager::savedSessionService(oauth, deployment));
            return std::make_unique<AuthManager>(oauth, *m_sessionStore, services.browser, services.clock);
        };
    m_composition = std::make_unique<TrackerComposition>(TrackerComposition::Choices {
        .serverConfiguration = server,
        .deployment = deployment,
        .workspaceDomain = build.defaultWorkspaceDomain,
        .dataFolder = m_substitutes.dataFolder.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            : m_substitutes.dataFolder,
        .ownAPI = m_substitutes.ownAPI,
        .authFactory = std::move(authFactory),
        .preferencesStore = m_notificationSettings.get(),
        .keyCache = OfflineKeychainKey::makeCache(services.keychain, build.offlineKeyService, services.random),
        .services = {
            .launchAtLogin = services.launchAtLogin,
            .shortcuts = services.shortcuts,
            .idleMonitor = services.idleMonitor,
            .updater = services.updater,
            .clock = services.clock,
            .uuids = services.uuids,
            .systemEvents = &services.systemEvents,
            // Without a reachability backend there is no monitor: the network never counts as changed.
            .networkMonitorFactory = [] { return ReachabilityNetworkMonitor::create(); },
            .urlOpener = &services.urlOpener,
            .notifications = m_notifications.get(),
            .publicEdition = build.isPublicEdition(),
            .exportDialogs = &services.exportDialogs,
        },
    });
}

void AppDelegate::wireTheRunningInstance()
{
    AuthManager& auth = m_composition->auth();
    m_signInReport = connect(&auth, &AuthManager::stateChanged, this, &reportSignInState);
    reportSignInState(auth.state());
    SystemBrowserAuthorizationClient& browser = m_services->browser;
    connect(m_instance.get(), &SingleInstanceService::urlReceived, &browser, [&browser](const QUrl& url) {
        if (!browser.handleCallback(url))
            complain(unexpectedCallbackText);
    });
    // A start while this one runs means the user looks for it: show it.
    connect(m_instance.get(), &SingleInstanceService::activationRequested, m_controller.get(),
        [controller = m_controller.get()] { controller->showPopover(); });
    // Started by the desktop for a callback while nothing ran: its sign-in ended with the program
    // that opened it, so the address answers nothing here.
    if (m_callback)
        complain(unexpectedCallbackText);
    // Until the user has a session, the browser sign-in opens by itself once the keyring has
    // answered; a saved session that it gives back needs nothing.
    spawn([&auth](CancelToken token) -> QCoro::Task<void> {
        co_await auth.restored();
        // Not while the program quits: that sign-in would never end.
        if (!token.isCancelled())
            signInIfNeeded(auth);
    });
}

void AppDelegate::applicationWillQuit()
{
    disconnect(m_signInReport);
}

void AppDelegate::applicationWillTerminate()
{
    if (m_smokeTest || !m_controller)
        return;
    if (const std::shared_ptr<DiagnosticHistory>& history = m_composition->diagnosticHistory())
        history->endSession();
}

} // namespace tallyfern
