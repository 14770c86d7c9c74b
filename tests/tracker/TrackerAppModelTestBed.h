#pragma once

#include "AuthManager.h"
#include "FakeAuthorizationClient.h"
#include "FakeClock.h"
#include "FakeIdleTimeSource.h"
#include "FakeKeyGrabber.h"
#include "FakeLocalKeyMonitor.h"
#include "FakeLoginItemService.h"
#include "FakeTokenStore.h"
#include "FakeUuidSource.h"
#include "GlobalShortcutManager.h"
#include "IdleMonitor.h"
#include "LaunchAtLoginManager.h"
#include "OAuthConfiguration.h"
#include "ProcessEvents.h"
#include "ServerConfiguration.h"
#include "TrackerAppModel.h"
#include "TrackerTestValues.h"
#include "UpdaterService.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace tallyfern {

// An application model over fakes of every collaborator and a settings file of its own. Set
// `savedSession`, `observesSystemEvents` and the like, seed the store, then call build().
class TrackerAppModelTestBed : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        store = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
    }

    void TearDown() override
    {
        model.reset();
        // Tasks the model started and sleeps it cancelled end on a later turn.
        processEventsFor(std::chrono::milliseconds(2));
    }

    void build()
    {
        tokenStore.saved = savedSession;
        auth = std::make_unique<AuthManager>(
            authConfiguration.value_or(OAuthConfiguration(server, QStringLiteral("fernbrook.example"))), tokenStore,
            authorizationClient, clock);
        model = std::make_unique<TrackerAppModel>(TrackerAppModelDependencies {
            .serverConfiguration = server,
            .auth = *auth,
            .preferencesStore = *store,
            .launchAtLogin = launchAtLogin,
            .shortcuts = shortcuts,
            .idleMonitor = idleMonitor,
            .updater = updater,
            .clock = clock,
            .uuids = uuids,
            .observesSystemEvents = observesSystemEvents,
            .hasCustomAPI = hasCustomAPI,
            .usesOfflineTrackingLayer = usesOfflineTrackingLayer,
        });
        QObject::connect(model.get(), &TrackerAppModel::changed, [this] { ++changes; });
    }

    QString settingsPath() const { return directory.filePath(QStringLiteral("suite.ini")); }

    // The settings file as a new reader of it finds it.
    std::unique_ptr<QSettings> reopenedStore() const
    {
        store->sync();
        return std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
    }

    QTemporaryDir directory;
    std::unique_ptr<QSettings> store;
    FakeClock clock;
    FakeUuidSource uuids;
    FakeTokenStore tokenStore;
    FakeAuthorizationClient authorizationClient;
    std::shared_ptr<FakeLoginItemService> loginItems = std::make_shared<FakeLoginItemService>();
    LaunchAtLoginManager launchAtLogin { loginItems };
    FakeKeyGrabber grabber;
    FakeLocalKeyMonitor localKeys;
    GlobalShortcutManager shortcuts { ShortcutBinding::defaultBinding(), grabber, &localKeys };
    std::shared_ptr<FakeIdleTimeSource> idleSource = std::make_shared<FakeIdleTimeSource>();
    IdleMonitor idleMonitor { 300, 30, idleSource, clock };
    UpdaterService updater { clock };

    ServerConfiguration server = trackerTestServer();
    std::optional<OAuthConfiguration> authConfiguration;
    std::optional<UserSession> savedSession;
    bool observesSystemEvents = true;
    bool hasCustomAPI = false;
    bool usesOfflineTrackingLayer = true;

    std::unique_ptr<AuthManager> auth;
    std::unique_ptr<TrackerAppModel> model;
    int changes = 0;
};

} // namespace tallyfern
