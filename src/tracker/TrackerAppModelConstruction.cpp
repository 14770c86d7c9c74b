#include "TrackerAppModel.h"

#include "AuthManager.h"
#include "Clock.h"
#include "DiagnosticHistory.h"
#include "DiagnosticKind.h"
#include "DiagnosticsExport.h"
#include "EventStreamClient.h"
#include "GlobalShortcutManager.h"
#include "HTTPTimeTrackerAPI.h"
#include "IdleCoordinator.h"
#include "IdleMonitor.h"
#include "LaunchAtLoginManager.h"
#include "LongTimerReminder.h"
#include "NetworkMonitor.h"
#include "OfflineActionQueue.h"
#include "OfflineTimerPath.h"
#include "OfflineTrackingAPI.h"
#include "QueuedTimerPath.h"
#include "SystemEvents.h"
#include "TimeTrackerAPI.h"
#include "UpdaterService.h"

#include <QSettings>

namespace tallyfern {

TrackerAppModel::TrackerAppModel(TrackerAppModelDependencies dependencies, QObject* parent)
    : TrackerModel(parent)
    , m_serverConfiguration(dependencies.serverConfiguration)
    , m_auth(&dependencies.auth)
    , m_keyCache(dependencies.keyCache)
    , m_queue(&dependencies.queue)
    , m_preferencesStore(&dependencies.preferencesStore)
    , m_launchAtLogin(dependencies.services.launchAtLogin)
    , m_shortcuts(dependencies.services.shortcuts)
    , m_idleMonitor(dependencies.services.idleMonitor)
    , m_updater(dependencies.services.updater)
    , m_clock(dependencies.services.clock)
    , m_uuids(dependencies.services.uuids)
    , m_reconcileJitter(
          dependencies.services.reconcileJitter ? dependencies.services.reconcileJitter : &defaultReconcileJitter)
    , m_systemEvents(dependencies.services.systemEvents)
    , m_notifications(dependencies.services.notifications)
    , m_urlOpener(dependencies.services.urlOpener)
    , m_publicEdition(dependencies.services.publicEdition)
    , m_observesSystemEvents(dependencies.services.observesSystemEvents)
    , m_hasCustomAPI(std::holds_alternative<TrackerAppModelDependencies::CustomAPI>(dependencies.api))
    , m_diagnosticHistory(dependencies.diagnosticHistory)
{
    takeTrackingInterfaces(dependencies);
    m_context = std::make_unique<SessionContext>(m_writer, *m_auth, m_clock,
        SessionContext::Fixed {
            .authConfigurationIsCompatible = isCompatible(m_auth->configuration(), m_serverConfiguration),
            .hasCustomAPI = m_hasCustomAPI,
            .usesOfflineTrackingLayer = m_offlineLayer != nullptr,
        });
    // What belonged to the replaced session: the event stream's refusal, the queue view and the
    // idle prompt.
    m_context->onInvalidate([this] {
        m_reconcile->forgetRefusal();
        m_writer.resetOwnerView(OwnerViewPart::session);
        m_idleMonitor.resetPrompt();
    });
    buildModelParts(dependencies);
    wireParts();

    TrackerState initial;
    // A session manager of another server is never followed: the model stays signed out.
    if (m_context->authConfigurationIsCompatible())
        initial.authState = m_auth->state();
    initial.preferences = PreferencesController::loadPreferences(*m_preferencesStore, m_serverConfiguration.baseURL());
    initial.preferences.webBaseURL = m_serverConfiguration.baseURL();
    m_writer.seed(std::move(initial));

    // The model is complete; from here on callbacks into it can arrive.
    installRelaunchGate();
    wireServices();
    startBackgroundWork(dependencies.services.networkMonitorFactory);
}

TrackerAppModel::~TrackerAppModel()
{
    if (m_eventStreamClient)
        m_eventStreamClient->cancelForOwnerTeardown();
    if (m_networkMonitor)
        m_networkMonitor->cancel();
    // The parts that sleep (the reconcile loop, the debounced event refresh, the session's
    // expiry) end their sleeps as they are destroyed, the reconnection notice ends on its own, and
    // the subscriptions end with the model.
}

void TrackerAppModel::takeTrackingInterfaces(const TrackerAppModelDependencies& dependencies)
{
    EventStreamSource* eventSource = dependencies.eventStream;
    if (const auto* custom = std::get_if<TrackerAppModelDependencies::CustomAPI>(&dependencies.api)) {
        m_api = &custom->api;
        m_productionAPI = &custom->api;
        m_offlineLayer = custom->offlineLayer;
        m_httpClient = custom->httpClient;
        if (!eventSource)
            eventSource = custom->eventSource;
    } else {
        const auto& own = std::get<TrackerAppModelDependencies::OwnAPI>(dependencies.api);
        m_httpClient = &own.httpClient;
        m_productionAPI = m_httpClient;
        m_offlineLayer = &own.offlineLayer;
        m_api = m_offlineLayer;
        if (!eventSource)
            eventSource = m_httpClient;
    }
    if (eventSource)
        m_eventStreamClient = std::make_unique<EventStreamClient>(*eventSource, m_clock, dependencies.services.jitter);
}

void TrackerAppModel::buildModelParts(const TrackerAppModelDependencies& dependencies)
{
    buildCommandParts();
    buildSyncParts();
    buildSessionFollower();
    buildServiceParts(dependencies);
}

void TrackerAppModel::buildCommandParts()
{
    m_ledger = std::make_unique<EntryLedger>(m_writer, *m_context, m_clock, m_uuids, m_idleMonitor);
    // What the parts ask of the model and wait for.
    ModelRequests& requests = *this;
    m_savedActions = std::make_unique<SavedActions>(m_writer, *m_context, *m_ledger, requests,
        SavedActions::Services { .queue = *m_queue, .clock = m_clock, .uuids = m_uuids });
    // Before the commands: a command through the offline layer ends by showing the layer's status
    // and refreshing.
    m_sync = std::make_unique<SyncEngine>(m_writer, *m_context, *m_ledger, *m_savedActions, requests,
        SyncEngine::Services {
            .api = *m_api,
            .offlineLayer = m_offlineLayer,
            .clock = m_clock,
            .diagnosticHistory = m_diagnosticHistory,
            .notifications = m_notifications,
            .postsNotifications = m_observesSystemEvents && m_publicEdition,
        });
    std::unique_ptr<TimerPath> timerPath;
    if (m_offlineLayer)
        timerPath = std::make_unique<OfflineTimerPath>(m_writer, *m_context, *m_ledger, *m_sync,
            OfflineTimerPath::Services { .layer = *m_offlineLayer, .uuids = m_uuids });
    else
        timerPath = std::make_unique<QueuedTimerPath>(m_writer, *m_context, *m_ledger, *m_savedActions, *m_api);
    m_timers = std::make_unique<TimerCommands>(m_writer, *m_context, *m_ledger, std::move(timerPath));
    m_edits = std::make_unique<EntryEdits>(m_writer, *m_context, *m_ledger, *m_savedActions, *m_api, m_clock);
}

void TrackerAppModel::buildSyncParts()
{
    // The idle part comes before the replay, which forgets the saved prompts a replayed decision
    // settles. The reminder is checked on its polls.
    m_reminder = std::make_unique<LongTimerReminder>(m_writer, *m_context,
        LongTimerReminder::Services { .clock = m_clock,
            .idleMonitor = m_idleMonitor,
            .uuids = m_uuids,
            .preferencesStore = *m_preferencesStore,
            .httpClient = m_httpClient,
            .notifications = m_notifications,
            .publicEdition = m_publicEdition,
            .observesSystemEvents = m_observesSystemEvents });
    m_idle = std::make_unique<IdleCoordinator>(m_writer, *m_context, *m_ledger, *m_savedActions,
        IdleCoordinator::Parts { .edits = *m_edits, .reminder = *m_reminder, .sync = *m_sync },
        IdleCoordinator::Services { .clock = m_clock,
            .uuids = m_uuids,
            .idleMonitor = m_idleMonitor,
            .api = *m_api,
            .preferencesStore = *m_preferencesStore,
            .offlineLayer = m_offlineLayer,
            .httpClient = m_httpClient });
    m_reconcile = std::make_unique<ReconcileCoordinator>(m_writer, *m_context,
        ReconcileCoordinator::Parts {
            .ledger = *m_ledger, .savedActions = *m_savedActions, .sync = *m_sync, .idle = *m_idle },
        ReconcileCoordinator::Services {
            .clock = m_clock,
            .idleMonitor = m_idleMonitor,
            .jitter = m_reconcileJitter,
            .queue = *m_queue,
            // Replays never pass through the offline layer and its checks.
            .server = m_offlineLayer ? *m_productionAPI : *m_api,
            .eventStream = m_eventStreamClient.get(),
        });
}

void TrackerAppModel::buildSessionFollower()
{
    m_follower = std::make_unique<SessionFollower>(m_writer, *m_context, *m_ledger, *m_savedActions,
        SessionFollower::Parts { .sync = *m_sync, .reconciliation = *m_reconcile },
        SessionFollower::Services {
            .auth = *m_auth,
            .idleMonitor = m_idleMonitor,
            .clock = m_clock,
            .serverConfiguration = m_serverConfiguration,
            .offlineLayer = m_offlineLayer,
            .httpClient = m_httpClient,
            .diagnosticHistory = m_diagnosticHistory,
        });
}

void TrackerAppModel::buildServiceParts(const TrackerAppModelDependencies& dependencies)
{
    m_preferences = std::make_unique<PreferencesController>(m_writer, *m_context,
        PreferencesController::Parts { .ledger = *m_ledger, .idle = *m_idle },
        PreferencesController::Services {
            .preferencesStore = *m_preferencesStore,
            .launchAtLogin = m_launchAtLogin,
            .shortcuts = m_shortcuts,
            .idleMonitor = m_idleMonitor,
            .uuids = m_uuids,
            .httpClient = m_httpClient,
            .observesSystemEvents = m_observesSystemEvents,
        });
    m_diagnosticsExport = std::make_unique<DiagnosticsExport>(m_writer, *m_context,
        DiagnosticsExport::Services { .dialogs = dependencies.services.exportDialogs,
            .history = m_diagnosticHistory,
            .serverConfiguration = m_serverConfiguration,
            .clock = m_clock });
}

void TrackerAppModel::wireParts()
{
    // Synchronisation: the offline flag it finds, and the live event stream, which follows the
    // server being reached and the offline layer's status.
    connect(m_sync.get(), &SyncEngine::offlineChanged, this, &TrackerAppModel::setIsOffline);
    connect(m_sync.get(), &SyncEngine::serverReached, m_reconcile.get(), &ReconcileCoordinator::noteServerReached);
    connect(m_sync.get(), &SyncEngine::offlineStatusApplied, m_reconcile.get(),
        &ReconcileCoordinator::updateEventStreamState);
    // A refusal for too many requests counts in the back-off of synchronisation.
    connect(m_savedActions.get(), &SavedActions::rateLimited, m_sync.get(),
        [sync = m_sync.get()](const APIError& error) { sync->recordSyncFailure(error); });
    // A live event stream that connects again means the network came back.
    connect(m_reconcile.get(), &ReconcileCoordinator::streamReconnected, this, [this] { networkPathChanged(true); });
    // The user leaving for long or coming back synchronises the shared tracking preferences, and
    // coming back runs a pass at once.
    connect(m_idle.get(), &IdleCoordinator::awayChanged, m_preferences.get(),
        &PreferencesController::startTrackingPreferencesSync);
    connect(m_idle.get(), &IdleCoordinator::cameBack, m_reconcile.get(), &ReconcileCoordinator::requestImmediate);
}

void TrackerAppModel::installRelaunchGate()
{
    const QPointer<TrackerAppModel> model(this);
    m_updater.setCanRelaunchForUpdate([model] { return model && model->updateRelaunchAllowed(); });
    m_updater.setCanRelaunchOverdueUpdate([model] { return model && model->overdueUpdateRelaunchAllowed(); });
    m_updater.setOnUpdatePostponed([model] {
        if (model && model->m_diagnosticHistory)
            model->m_diagnosticHistory->recordUpdateMarker(DiagnosticKind::updateRelaunchPostponed);
    });
    // The time waited is not recorded.
    m_updater.setOnUpdateInstalled([model](double) {
        if (model && model->m_diagnosticHistory)
            model->m_diagnosticHistory->recordUpdateMarker(DiagnosticKind::updateInstalledAfterWaiting);
    });
}

bool TrackerAppModel::updateRelaunchAllowed() const
{
    const std::optional<TimeEntry> presented = presentedCurrentEntry();
    if (presented && presented->isRunning())
        return false;
    // While its stop waits for the server, the entry still runs there.
    if (m_writer.state().currentEntry && m_writer.state().currentEntry->isRunning())
        return false;
    if (m_writer.state().isActionBusy || m_writer.state().isSyncing || isPendingStart())
        return false;
    if (m_writer.state().offlinePendingCount != 0)
        return false;
    // Recorded conflicts wait for the user and do not hold the restart back.
    return m_writer.state().queueState.pending.empty();
}

bool TrackerAppModel::overdueUpdateRelaunchAllowed() const
{
    return !m_writer.state().isActionBusy && !m_writer.state().isSyncing && !isPendingStart();
}

void TrackerAppModel::wireServices()
{
    const QPointer<TrackerAppModel> model(this);
    // Delivered on a later turn, one value at a time, starting with the manager's present state.
    m_subscriptions.push_back(
        connect(m_auth, &AuthManager::stateChanged, this, &TrackerAppModel::authStateChanged, Qt::QueuedConnection));
    QMetaObject::invokeMethod(
        this, [this, state = m_auth->state()] { authStateChanged(state); }, Qt::QueuedConnection);

    if (m_observesSystemEvents)
        m_shortcuts.registerShortcut(m_writer.state().preferences.globalShortcut);
    m_shortcuts.setOnShortcut([model] {
        if (model)
            model->shortcutPressed();
    });

    m_idleMonitor.configure(
        m_writer.state().preferences.idleThresholdSeconds, m_writer.state().preferences.idleCheckIntervalSeconds);
    m_idleMonitor.setOnThresholdReached([model](qint64 idleSeconds) {
        if (model)
            model->m_idle->idleThresholdReached(idleSeconds);
    });
    if (m_observesSystemEvents)
        m_idleMonitor.start();
    // Delivered on a later turn, one value per poll, starting with the monitor's present value.
    m_subscriptions.push_back(connect(&m_idleMonitor, &IdleMonitor::idleSecondsChanged, m_idle.get(),
        &IdleCoordinator::idleSecondsChanged, Qt::QueuedConnection));
    QMetaObject::invokeMethod(
        this, [this, seconds = m_idleMonitor.idleSeconds()] { m_idle->idleSecondsChanged(seconds); },
        Qt::QueuedConnection);

    // The service values views read change with the model's own state for its observers.
    m_subscriptions.push_back(connect(m_auth, &AuthManager::isSigningOutChanged, this, &TrackerModel::changed));
    m_subscriptions.push_back(
        connect(&m_launchAtLogin, &LaunchAtLoginManager::isEnabledChanged, this, &TrackerModel::changed));
    m_subscriptions.push_back(connect(&m_updater, &UpdaterService::statusChanged, this, &TrackerModel::changed));
    m_subscriptions.push_back(connect(&m_updater, &UpdaterService::isAvailableChanged, this, &TrackerModel::changed));
    m_subscriptions.push_back(
        connect(&m_shortcuts, &GlobalShortcutManager::bindingChanged, this, &TrackerModel::changed));
    m_subscriptions.push_back(
        connect(&m_shortcuts, &GlobalShortcutManager::globalCaptureChanged, this, &TrackerModel::changed));
}

void TrackerAppModel::startBackgroundWork(const TrackerAppModelServices::NetworkMonitorFactory& makeNetworkMonitor)
{
    if (m_observesSystemEvents) {
        observeWorkspacePauseNotifications();
        m_reconcile->start();
        // Only the offline layer has a use for the network's reachability.
        if (m_offlineLayer && makeNetworkMonitor)
            m_networkMonitor = makeNetworkMonitor();
        if (m_networkMonitor) {
            // Reports arrive on the main thread; the handler only starts a task.
            connect(m_networkMonitor.get(), &NetworkMonitor::pathChanged, this, &TrackerAppModel::networkPathChanged);
            m_networkMonitor->start();
        }
    } else {
        m_reconcile->start();
    }

    spawn([model = QPointer<TrackerAppModel>(this), state = m_writer.state().authState,
              context = m_context->responseContext()](CancelToken) { return runInitialSync(model, state, context); });
}

QCoro::Task<void> TrackerAppModel::runInitialSync(
    QPointer<TrackerAppModel> model, AuthState state, ResponseContext context)
{
    if (model)
        co_await model->initialSync(std::move(state), std::move(context));
}

void TrackerAppModel::observeWorkspacePauseNotifications()
{
    if (!m_systemEvents)
        return;
    using Reason = ReconcilePauseReason;
    const auto pauseOn = [this](auto signal, Reason reason) {
        m_subscriptions.push_back(connect(
            m_systemEvents, signal, this, [this, reason] { pauseReconciliation(reason); }, Qt::QueuedConnection));
    };
    const auto resumeOn = [this](auto signal, Reason reason) {
        m_subscriptions.push_back(connect(
            m_systemEvents, signal, this, [this, reason] { resumeReconciliation(reason); }, Qt::QueuedConnection));
    };
    pauseOn(&SystemEvents::systemWillSleep, Reason::systemSleep);
    resumeOn(&SystemEvents::systemDidWake, Reason::systemSleep);
    pauseOn(&SystemEvents::screensDidSleep, Reason::screenSleep);
    resumeOn(&SystemEvents::screensDidWake, Reason::screenSleep);
    pauseOn(&SystemEvents::sessionDidResignActive, Reason::sessionInactive);
    resumeOn(&SystemEvents::sessionDidBecomeActive, Reason::sessionInactive);
}

} // namespace tallyfern
