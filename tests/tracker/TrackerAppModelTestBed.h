#pragma once

#include "AuthManager.h"
#include "FakeAuthorizationClient.h"
#include "FakeClock.h"
#include "FakeIdleTimeSource.h"
#include "FakeKeyGrabber.h"
#include "FakeLocalKeyMonitor.h"
#include "FakeLoginItemService.h"
#include "FakeNetworkMonitor.h"
#include "FakeSystemEvents.h"
#include "FakeTokenStore.h"
#include "FakeUuidSource.h"
#include "GlobalShortcutManager.h"
#include "IdleMonitor.h"
#include "LaunchAtLoginManager.h"
#include "MockOfflineSyncTransport.h"
#include "NotificationCenter.h"
#include "OAuthConfiguration.h"
#include "OfflineTrackingAPI.h"
#include "ProcessEvents.h"
#include "RecordingUrlOpener.h"
#include "ServerConfiguration.h"
#include "TrackerAppModel.h"
#include "TrackerAppModelProbe.h"
#include "TrackerComposition.h"
#include "TrackerTestValues.h"
#include "UpdaterService.h"

#include <QNetworkProxy>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tallyfern {

// An application model over fakes of every collaborator, a settings file and a data folder of its
// own, built by the application's composition: by default with its own HTTP client and offline
// layer (which reach no server while it is built); `useCustomAPI` injects a tracking interface
// instead. Set `savedSession`,
// `observesSystemEvents` and the like, seed the store, then call build().
class TrackerAppModelTestBed : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        // The model's own HTTP client fails at once, without a name lookup: a closed port on this
        // computer stands for the way out.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), kClosedPort));
        store = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
        // The model refreshes once after it starts, and whenever its reconcile loop wakes; the
        // mock answers those as a server out of reach. A test's own expectations come later and
        // take precedence.
        EXPECT_CALL(customAPI, snapshot(::testing::_))
            .Times(::testing::AnyNumber())
            .WillRepeatedly([](CancelToken) -> QCoro::Task<TrackerSnapshot> {
                throw APIError::offline();
                co_return TrackerSnapshot {};
            });
    }

    void TearDown() override
    {
        model.reset();
        // The idle polling the model started waits on the clock; a cancelled wait, like every
        // other sleep cancelled here, ends on a later turn.
        idleMonitor.stop();
        EXPECT_TRUE(processEventsUntil([this] { return clock.pendingSleepCount() == 0; }));
        // Every model's reconcile loop finds its model gone once its sleep has ended.
        EXPECT_TRUE(processEventsUntil([this] {
            return std::ranges::all_of(reconcileLoops, [](const TaskHandle& loop) { return loop.isFinished(); });
        }));
        processEventsFor(std::chrono::milliseconds(2));
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    }

    static constexpr quint16 kClosedPort = 1;

    void build()
    {
        tokenStore.saved = savedSession;
        auth = std::make_unique<AuthManager>(
            authConfiguration.value_or(OAuthConfiguration(server, QStringLiteral("fernbrook.example"))), tokenStore,
            authorizationClient, clock);
        adopt(std::make_unique<TrackerComposition>(dependencies()));
        QObject::connect(model.get(), &TrackerAppModel::changed, [this] { ++changes; });
    }

    // Makes `built` the test's model; its reconcile loop must have ended when the test does.
    void adopt(std::unique_ptr<TrackerComposition> built)
    {
        model.reset(std::move(built));
        if (const std::optional<TaskHandle> loop = TrackerAppModelProbe::reconcileTask(*model))
            reconcileLoops.push_back(*loop);
    }

    // Waits until the model has taken in the session manager's first state, which it is given on a
    // later turn, and handed its owner over.
    void settle()
    {
        ASSERT_TRUE(processEventsUntil([this] { return TrackerAppModelProbe::offlineOwnerReady(*model); }));
    }

    TrackerComposition::Choices dependencies()
    {
        TrackerComposition::Choices result {
            .serverConfiguration = server,
            .deployment = kTrackerTestDeployment,
            .workspaceDomain = QStringLiteral("fernbrook.example"),
            .dataFolder = dataFolder,
            .auth = auth.get(),
            .eventStream = eventStream,
            .preferencesStore = store.get(),
            .offlineStore = offlineStore,
            .keyCache = keyCache,
            .services = {
                .launchAtLogin = launchAtLogin,
                .shortcuts = *shortcutManager,
                .idleMonitor = idleMonitor,
                .updater = updater,
                .clock = clock,
                .uuids = uuids,
                .jitter = [] { return 1.0; },
                .systemEvents = &systemEvents,
                .networkMonitorFactory = FakeNetworkMonitor::factory(networkMonitors),
                .urlOpener = &urlOpener,
                .notifications = notifications,
                .publicEdition = publicEdition,
                .observesSystemEvents = observesSystemEvents,
            },
        };
        if (customTrackingAPI)
            result.api.emplace(TrackerAppModelDependencies::CustomAPI {
                .api = *customTrackingAPI, .offlineLayer = customOfflineLayer, .eventSource = customEventSource });
        else if (useCustomAPI)
            result.api.emplace(
                TrackerAppModelDependencies::CustomAPI { .api = customAPI, .eventSource = customEventSource });
        return result;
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
    // The manager the model is given: `shortcuts` unless a test puts one over a real grabber here.
    GlobalShortcutManager* shortcutManager = &shortcuts;
    std::shared_ptr<FakeIdleTimeSource> idleSource = std::make_shared<FakeIdleTimeSource>();
    IdleMonitor idleMonitor { 300, 30, idleSource, clock };
    UpdaterService updater { clock };

    ServerConfiguration server = trackerTestServer();
    std::optional<OAuthConfiguration> authConfiguration;
    std::optional<UserSession> savedSession;
    bool observesSystemEvents = true;
    QString dataFolder = directory.filePath(QStringLiteral("data"));
    FakeSystemEvents systemEvents;
    std::shared_ptr<FakeNetworkMonitor::Record> networkMonitors = std::make_shared<FakeNetworkMonitor::Record>();
    EventStreamSource* eventStream = nullptr;
    // Reaches no server: its snapshot fails as offline unless a test expects otherwise.
    bool useCustomAPI = false;
    ::testing::StrictMock<MockOfflineSyncTransport> customAPI;
    EventStreamSource* customEventSource = nullptr;
    // Another injected tracking interface (a held transport, an offline layer of the test's own),
    // taken instead of `customAPI`; with `customOfflineLayer` (the same object) commands take the
    // offline path.
    TimeTrackerAPI* customTrackingAPI = nullptr;
    OfflineTrackingAPI* customOfflineLayer = nullptr;
    NotificationCenter* notifications = nullptr;
    bool publicEdition = false;
    RecordingUrlOpener urlOpener;
    // The model's own offline layer keeps its saved time here; none makes a store in `dataFolder`
    // that cannot unseal anything.
    std::optional<OfflineTrackingStore> offlineStore;
    // The sealed stores' key for the queue the model builds itself; none keeps its lists in a plain
    // file.
    std::shared_ptr<OfflineKeyCache> keyCache;

    // The model as the application builds it, with what it works through; reset() releases both,
    // the model first.
    class BuiltModel {
    public:
        TrackerAppModel* get() const { return m_built ? &m_built->model() : nullptr; }
        TrackerAppModel* operator->() const { return get(); }
        TrackerAppModel& operator*() const { return *get(); }
        explicit operator bool() const { return m_built != nullptr; }
        void reset(std::unique_ptr<TrackerComposition> built = nullptr) { m_built = std::move(built); }

    private:
        std::unique_ptr<TrackerComposition> m_built;
    };

    std::unique_ptr<AuthManager> auth;
    BuiltModel model;
    std::vector<TaskHandle> reconcileLoops;
    int changes = 0;
};

} // namespace tallyfern
