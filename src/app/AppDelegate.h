#pragma once

#include "KeychainTokenStore.h"
#include "ServerConfiguration.h"
#include "ServerDeployment.h"
#include "SpawnedTasks.h"
#include "TrackerComposition.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QSettings;

namespace tallyfern {

class AuthManager;
class Clock;
class DesktopNotificationCenter;
class MenuBarController;
class OrderlyQuit;
class SettingsWindow;
class SingleInstanceService;
class StatusNotifierItem;
class TrackerAppModel;
class UrlOpener;
struct DesktopServices;

// The application's composition root and start-up: hands over to an instance that already runs,
// builds the one application model with its desktop services, and puts the tray item and its
// controller on the panel. From then on every quit request lets the background tasks end before
// the event loop does; at the end it records the clean exit. Main thread only; made after the
// application object, one at a time.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // Replacements a test makes for what reaches the network, the keyring and the browser: the
    // application's own tracking interface (its offline layer over an HTTP client on loopback),
    // the session manager (built with the
    // desktop's services, whose browser sign-in it may use), what opens outside addresses, the
    // data folder. A program never passes them: its server is the build's.
    struct Substitutes {
        using AuthFactory
            = std::function<std::unique_ptr<AuthManager>(const OAuthConfiguration&, DesktopServices& services)>;
        std::optional<TrackerAppModelDependencies::OwnAPI> ownAPI {};
        AuthFactory authFactory {};
        UrlOpener* urlOpener = nullptr;
        // None: the system's clock.
        Clock* clock = nullptr;
        // Empty: the user's data folder.
        QString dataFolder {};
    };

    static inline const QString smokeTestArgument = QStringLiteral("--launch-smoke-test");
    // One argument equals the smoke-test option exactly.
    static bool isLaunchSmokeTest(const QStringList& arguments);

    explicit AppDelegate(QStringList arguments, QObject* parent = nullptr);
    AppDelegate(QStringList arguments, Substitutes substitutes, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence. Returns the exit code when the program must end now (it handed over to
    // the running instance, or cannot run), else none: the event loop runs next.
    std::optional<int> applicationDidFinishLaunching();
    // Records the clean exit when the launch went through; nothing in the smoke test.
    void applicationWillTerminate();

    // The application model, built on its first read. Throws when it cannot be built (no server
    // configuration, no data folder, no settings file).
    TrackerAppModel& model();
    // Each none until the launch built it.
    MenuBarController* menuBarController() const { return m_controller.get(); }
    StatusNotifierItem* trayItem() const { return m_tray.get(); }
    AuthManager* auth() const;
    // The preferences window, once the user asked for it.
    SettingsWindow* settingsWindow() const { return m_settings.get(); }
    // Brings the preferences window forward, making it on the first request.
    void showSettings();

private:
    // True when another instance runs: the exit code for this one.
    std::optional<int> handOverToRunningInstance();
    void buildComposition();
    void wireTheRunningInstance();
    // A quit has begun: the background tasks are cancelled next. A sign-in that ends with them is
    // no failure to tell the terminal about.
    void applicationWillQuit();

    // Counts every task started while the application runs, from before the first one.
    SpawnedTasks m_tasks;
    const QStringList m_arguments;
    Substitutes m_substitutes;
    const bool m_smokeTest;
    std::unique_ptr<SingleInstanceService> m_instance;
    std::optional<QUrl> m_callback;
    std::unique_ptr<DesktopServices> m_services;
    std::optional<KeychainTokenStore> m_sessionStore;
    std::unique_ptr<QSettings> m_notificationSettings;
    std::unique_ptr<DesktopNotificationCenter> m_notifications;
    std::unique_ptr<TrackerComposition> m_composition;
    std::unique_ptr<StatusNotifierItem> m_tray;
    std::unique_ptr<MenuBarController> m_controller;
    std::unique_ptr<SettingsWindow> m_settings;
    QMetaObject::Connection m_signInReport;
    // Takes the application's quit requests once the launch went through.
    std::unique_ptr<OrderlyQuit> m_quit;
};

} // namespace tallyfern
