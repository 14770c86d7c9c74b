/*
 * Tests how the tracker model is assembled from its composition choices: which tracking interface,
 * HTTP client, offline layer, diagnostic history, network monitor and event stream it builds
 * itself or takes as given, and how it ties the shortcut, idle monitor, system notices, the
 * updater's relaunch gate and its background tasks to its own lifetime. Each test sets the test
 * bed's choice fields (useCustomAPI, dataFolder, eventStream, observesSystemEvents) before
 * build(), then reads private members through TrackerAppModelProbe. Several tests reset the model
 * and then fire the callbacks it handed out, showing that those callbacks hold the model weakly.
 * Two parameterised suites walk tables of system-event settings and relaunch conditions.
 */
#include "TrackerAppModel.h"

#include "DiagnosticHistory.h"
#include "EventStreamClient.h"
#include "FakeEventStreamSource.h"
#include "HTTPTimeTrackerAPI.h"
#include "LocalPreferences.h"
#include "OfflineActionQueue.h"
#include "OfflineTrackingAPI.h"
#include "ProcessEvents.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <gtest/gtest.h>

#include <QDir>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

using TrackerAppModelConstructionTest = TrackerAppModelTestBed;

// Builds the single entry "entry-1" with one segment that starts at startedAt. Leaving endedAt
// empty makes it a running timer, which the "runningTimer" and pending-stop rows and the
// presentation test rely on.
TimeEntry entry(Instant startedAt, std::optional<Instant> endedAt = std::nullopt)
{
    return TimeEntry(TimeEntry::Fields {
        .id = QStringLiteral("entry-1"),
        .startedAt = startedAt,
        .endedAt = endedAt,
        .segments = { TimeEntrySegment(QStringLiteral("segment-1"), startedAt) },
    });
}

// A saved stop for "entry-1" owned by user-7. The relaunch table places it in the queue's pending
// list or inside a conflict record; only which list holds it matters there.
QueuedAction queuedStop(Instant at)
{
    return QueuedAction { .id = QUuid::fromString(QStringLiteral("5c0f1a52-8d4e-4b8e-9a65-0f3c1c9e2b10")),
        .kind = ActionKind::stop,
        .createdAt = at,
        .requestData = QByteArrayLiteral("{}"),
        .expectedEntryID = QStringLiteral("entry-1"),
        .ownerUserID = QStringLiteral("user-7") };
}

// Sleeps an hour on the fake clock, which this file never advances while the task waits, so the
// task stays suspended until its token is cancelled.
QCoro::Task<void> waitOnClock(FakeClock& clock, CancelToken token)
{
    co_await clock.sleep(1h, token);
}

// A task that only waits, for handing to the model as one of its background tasks.
TaskHandle waitingTask(FakeClock& clock)
{
    // The lambda captures the clock by reference, so the clock must outlive the returned handle;
    // the task can end only through its cancel token.
    return spawn([&clock](CancelToken token) { return waitOnClock(clock, token); });
}

// Default build with no injected interface. The model makes an HTTP client for the server and
// wraps it in an offline layer, so api() is the layer while productionAPI() is the bare client.
// The queue file and the diagnostic history live in a fixed subfolder of the data folder.
TEST_F(TrackerAppModelConstructionTest, WithoutAnInjectedInterfaceTheModelBuildsItsOwnInTheDataFolder)
{
    build();
    const QString folder = QDir(dataFolder).filePath(QStringLiteral("Fernhollow/TallyfernTimeTracker"));

    EXPECT_FALSE(TrackerAppModelProbe::hasCustomAPI(*model));
    ASSERT_TRUE(TrackerAppModelProbe::httpClient(*model));
    ASSERT_TRUE(TrackerAppModelProbe::offlineTrackingLayer(*model));
    EXPECT_EQ(TrackerAppModelProbe::httpClient(*model)->baseURL(), server.baseURL());
    EXPECT_FALSE(TrackerAppModelProbe::httpClient(*model)->accessToken());
    EXPECT_EQ(TrackerAppModelProbe::api(*model),
        static_cast<TimeTrackerAPI*>(TrackerAppModelProbe::offlineTrackingLayer(*model)));
    EXPECT_EQ(TrackerAppModelProbe::productionAPI(*model),
        static_cast<TimeTrackerAPI*>(TrackerAppModelProbe::httpClient(*model)));
    EXPECT_EQ(TrackerAppModelProbe::queue(*model).storagePath(), QDir(folder).filePath(OfflineActionQueue::fileName));
    ASSERT_TRUE(TrackerAppModelProbe::diagnosticHistory(*model));
    EXPECT_EQ(TrackerAppModelProbe::diagnosticHistory(*model)->filePath(),
        QDir(folder).filePath(DiagnosticHistory::fileName));
    EXPECT_TRUE(TrackerAppModelProbe::diagnosticHistory(*model)->isSessionOpen());
    EXPECT_EQ(TrackerAppModelProbe::diagnosticHistory(*model)->maxEvents(), 256);
    EXPECT_EQ(TrackerAppModelProbe::diagnosticHistory(*model)->maxBytes(), 131'072);
    EXPECT_EQ(TrackerAppModelProbe::diagnosticHistory(*model)->retention(), 604'800.0);
    // The HTTP client is the event source; the stream starts only when the model asks.
    ASSERT_TRUE(TrackerAppModelProbe::eventStreamClient(*model));
    EXPECT_FALSE(TrackerAppModelProbe::eventStreamClient(*model)->isRunning());
    // networkMonitors counts monitors the factory made and started; one of each shows the default
    // build makes its monitor once and starts it during construction.
    EXPECT_EQ(networkMonitors->made, 1);
    EXPECT_EQ(networkMonitors->starts, 1);
}

// With useCustomAPI the injected interface serves as both api() and productionAPI(), and the model
// makes no HTTP client, offline layer, diagnostic history or network monitor.
TEST_F(TrackerAppModelConstructionTest, AnInjectedInterfaceReplacesClientLayerHistoryAndNetworkMonitor)
{
    useCustomAPI = true;
    build();
    EXPECT_TRUE(TrackerAppModelProbe::hasCustomAPI(*model));
    EXPECT_EQ(TrackerAppModelProbe::api(*model), &customAPI);
    EXPECT_EQ(TrackerAppModelProbe::productionAPI(*model), &customAPI);
    EXPECT_FALSE(TrackerAppModelProbe::httpClient(*model));
    EXPECT_FALSE(TrackerAppModelProbe::offlineTrackingLayer(*model));
    EXPECT_FALSE(TrackerAppModelProbe::diagnosticHistory(*model));
    EXPECT_EQ(networkMonitors->made, 0);
    // It cannot open the stream, and no other source was given.
    EXPECT_FALSE(TrackerAppModelProbe::eventStreamClient(*model));
}

// Two builds on one fixture. customEventSource is the source the injected interface offers; an
// explicit eventStream takes precedence. The first pass gives `given`, the second passes null and
// must fall back to `ofInterface`.
TEST_F(TrackerAppModelConstructionTest, TheEventStreamComesFromTheGivenSourceElseFromTheInjectedInterface)
{
    FakeEventStreamSource given(clock);
    FakeEventStreamSource ofInterface(clock);
    useCustomAPI = true;
    customEventSource = &ofInterface;

    for (EventStreamSource* injected : { static_cast<EventStreamSource*>(&given), (EventStreamSource*)nullptr }) {
        eventStream = injected;
        build();
        ASSERT_TRUE(TrackerAppModelProbe::eventStreamClient(*model));
        TrackerAppModelProbe::eventStreamClient(*model)->start([](const EventStreamClient::Notification&) {});
        FakeEventStreamSource& expected = injected ? given : ofInterface;
        // start() opens the source asynchronously, so events run until the expected source records
        // its open.
        ASSERT_TRUE(processEventsUntil([&] { return expected.opens == 1; }));
        model.reset();
        // Resetting the model must cancel the open stream; waiting for that before the next pass
        // keeps the two passes from overlapping.
        ASSERT_TRUE(processEventsUntil([&] { return expected.cancelled == 1; }));
    }
    // One open each across both passes shows that neither pass reached the other pass's source.
    EXPECT_EQ(given.opens, 1);
    EXPECT_EQ(ofInterface.opens, 1);
}

// With no data folder, a composition that needs an offline store throws runtime_error carrying
// noDataFolderText. The factory counter shows the refusal happens before any session manager is
// made.
TEST_F(TrackerAppModelConstructionTest, WithoutADataFolderOnlyAModelThatNeedsNoOfflineStoreIsBuilt)
{
    dataFolder.clear();
    int factoryCalls = 0;
    TrackerComposition::Choices refused = dependencies();
    refused.auth = nullptr;
    refused.authFactory = [&](const OAuthConfiguration&) -> std::unique_ptr<AuthManager> {
        ++factoryCalls;
        return nullptr;
    };
    try {
        // Construction alone must throw; FAIL is reached only if it does not.
        TrackerComposition unbuilt(std::move(refused));
        FAIL() << "built without a data folder";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromStdString(error.what()), TrackerComposition::noDataFolderText);
    }
    // Refused before the session manager was made.
    EXPECT_EQ(factoryCalls, 0);

    // An injected interface needs no offline store: the queue and history stay in memory.
    useCustomAPI = true;
    build();
    // No storage path means the queue lives only in memory.
    EXPECT_FALSE(TrackerAppModelProbe::queue(*model).storagePath());
}

TEST_F(TrackerAppModelConstructionTest, WithoutASessionManagerTheFactoryMakesOneForTheServerOnce)
{
    // The first build and reset only clear the fixture's default model. The composition below has
    // no session manager, so the factory must be asked exactly once with the server's
    // configuration, and the model must keep the very manager it returned.
    build();
    model.reset();
    std::vector<OAuthConfiguration> asked;
    TrackerComposition::Choices made = dependencies();
    made.auth = nullptr;
    AuthManager* returned = nullptr;
    made.authFactory = [&](const OAuthConfiguration& configuration) {
        asked.push_back(configuration);
        auto manager = std::make_unique<AuthManager>(configuration, tokenStore, authorizationClient, clock);
        returned = manager.get();
        return manager;
    };
    adopt(std::make_unique<TrackerComposition>(std::move(made)));

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), OAuthConfiguration(server, QStringLiteral("fernbrook.example")));
    EXPECT_EQ(&TrackerAppModelProbe::auth(*model), returned);
}

// One row of the system-events table: whether the model observes system events, and whether an
// injected interface replaces the production client.
struct SystemEventsCase {
    const char* name;
    bool observesSystemEvents;
    bool useCustomAPI;
};

// Test names must not carry addresses, which change from run to run.
void PrintTo(const SystemEventsCase& row, std::ostream* out)
{
    *out << row.name;
}

class TrackerAppModelSystemEventsTest : public TrackerAppModelTestBed,
                                        public ::testing::WithParamInterface<SystemEventsCase> { };

TEST_P(TrackerAppModelSystemEventsTest, WiresTheShortcutIdleMonitorAndNoticesOnlyWhenObserving)
{
    const SystemEventsCase& row = GetParam();
    // Preferences are saved before build() because the model reads them while it is built, to bind
    // the shortcut and configure the idle monitor.
    observesSystemEvents = row.observesSystemEvents;
    useCustomAPI = row.useCustomAPI;
    AppPreferences stored = AppPreferences::defaults(server.baseURL());
    stored.globalShortcut = *ShortcutBinding::parse(QStringLiteral("\u2325\u2318T"));
    stored.idleThresholdSeconds = 600;
    stored.idleCheckIntervalSeconds = 45;
    LocalPreferences::save(*store, stored);
    build();

    const bool observes = row.observesSystemEvents;
    EXPECT_EQ(shortcuts.isRegistered(), observes);
    if (observes) {
        EXPECT_EQ(shortcuts.binding(), stored.globalShortcut);
    }
    // Installed in every case.
    EXPECT_TRUE(shortcuts.onShortcut());
    // Threshold and interval come from the saved preferences even when the model is not observing;
    // only the monitoring flag follows observation.
    EXPECT_TRUE(idleMonitor.onThresholdReached());
    EXPECT_EQ(idleMonitor.thresholdSeconds(), 600);
    EXPECT_EQ(idleMonitor.intervalSeconds(), 45);
    EXPECT_EQ(idleMonitor.isMonitoring(), observes);
    EXPECT_EQ(systemEvents.isObserved(), observes);
    EXPECT_EQ(systemEvents.isObservedAtAll(), observes);
    // The network monitor and history exist only when observing on the production path; an
    // injected interface removes both, as the construction tests show.
    EXPECT_EQ(TrackerAppModelProbe::hasNetworkMonitor(*model), observes && !row.useCustomAPI);
    EXPECT_EQ(bool(TrackerAppModelProbe::diagnosticHistory(*model)), observes && !row.useCustomAPI);

    // The handlers hold the model weakly.
    model.reset();
    // After the reset, firing the shortcut, the idle callback and the sleep signal must not reach
    // the destroyed model. The short event pump lets any queued work run, so a dangling reference
    // would show up here.
    shortcuts.onShortcut()();
    idleMonitor.onThresholdReached()(900);
    emit systemEvents.systemWillSleep();
    processEventsFor(std::chrono::milliseconds(1));
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackerAppModelSystemEventsTest,
    ::testing::Values(SystemEventsCase { "observing", true, false }, SystemEventsCase { "notObserving", false, false },
        SystemEventsCase { "observingInjected", true, true }, SystemEventsCase { "notObservingInjected", false, true }),
    [](const ::testing::TestParamInfo<SystemEventsCase>& info) { return std::string(info.param.name); });

// arrange puts the model into one state; allowed is the expected answer of canRelaunchForUpdate,
// overdueAllowed that of canRelaunchOverdueUpdate.
struct RelaunchCase {
    const char* name;
    std::function<void(TrackerAppModel&, Instant now)> arrange;
    bool allowed;
    bool overdueAllowed;
};

void PrintTo(const RelaunchCase& row, std::ostream* out)
{
    *out << row.name;
}

class TrackerAppModelRelaunchTest : public TrackerAppModelTestBed,
                                    public ::testing::WithParamInterface<RelaunchCase> { };

TEST_P(TrackerAppModelRelaunchTest, TheGateAsksTheModel)
{
    // The gate functions are installed on the updater during build() and are called after arrange,
    // so they read the arranged state.
    build();
    GetParam().arrange(*model, clock.now());
    EXPECT_EQ(updater.canRelaunchForUpdate()(), GetParam().allowed);
    EXPECT_EQ(updater.canRelaunchOverdueUpdate()(), GetParam().overdueAllowed);
}

// In this table a running timer, a stop the server has not yet received, unsent offline events or
// a pending saved action refuse the normal relaunch but allow the overdue one. A running command,
// a refresh or a start waiting for its action refuse both. Recorded conflicts alone refuse
// nothing.
INSTANTIATE_TEST_SUITE_P(Conditions, TrackerAppModelRelaunchTest,
    ::testing::Values(RelaunchCase { "idle", [](TrackerAppModel&, Instant) {}, true, true },
        RelaunchCase { "stoppedEntry",
            [](TrackerAppModel& m, Instant now) {
                TrackerAppModelProbe::writer(m).setCurrentEntry(entry(now.subtractSeconds(60), now));
            },
            true, true },
        RelaunchCase { "runningTimer",
            [](TrackerAppModel& m, Instant now) {
                TrackerAppModelProbe::writer(m).setCurrentEntry(entry(now.subtractSeconds(60)));
            },
            false, true },
        // Shown stopped, but the server still runs it until the stop arrives.
        RelaunchCase { "stopWaitingForTheServer",
            [](TrackerAppModel& m, Instant now) {
                TrackerAppModelProbe::writer(m).setCurrentEntry(entry(now.subtractSeconds(60)));
                TrackerAppModelProbe::writer(m).setPendingStopEntryID(QStringLiteral("entry-1"));
                TrackerAppModelProbe::setPendingStopDate(m, now);
            },
            false, true },
        RelaunchCase { "commandRunning",
            [](TrackerAppModel& m, Instant) { TrackerAppModelProbe::writer(m).setIsActionBusy(true); }, false, false },
        RelaunchCase { "refreshRunning",
            [](TrackerAppModel& m, Instant) { TrackerAppModelProbe::writer(m).setIsSyncing(true); }, false, false },
        RelaunchCase { "startWaiting",
            [](TrackerAppModel& m, Instant) {
                TrackerAppModelProbe::writer(m).setPendingStartActionID(QUuid::createUuid());
            },
            false, false },
        RelaunchCase { "unsentOfflineEvents",
            [](TrackerAppModel& m, Instant) { TrackerAppModelProbe::writer(m).setOfflinePendingCount(1); }, false,
            true },
        RelaunchCase { "savedActionPending",
            [](TrackerAppModel& m, Instant now) {
                TrackerAppModelProbe::writer(m).setQueueState(OfflineQueueState { .pending = { queuedStop(now) } });
            },
            false, true },
        RelaunchCase { "onlyConflictsRecorded",
            [](TrackerAppModel& m, Instant now) {
                TrackerAppModelProbe::writer(m).setQueueState(OfflineQueueState { .conflicts
                    = { QueueConflict { QUuid::createUuid(), queuedStop(now), QStringLiteral("Refused."), now } } });
            },
            true, true }),
    [](const ::testing::TestParamInfo<RelaunchCase>& info) { return std::string(info.param.name); });

// The gate closures and update callbacks outlive the model. Before the reset, the postponed and
// installed callbacks add two update events. Afterwards the gate answers false and the callbacks
// add nothing, while the history, held through the shared pointer, stays readable.
TEST_F(TrackerAppModelConstructionTest, TheGateRefusesAndRecordsNothingOnceTheModelIsGone)
{
    build();
    const auto canRelaunch = updater.canRelaunchForUpdate();
    const auto canRelaunchOverdue = updater.canRelaunchOverdueUpdate();
    const std::shared_ptr<DiagnosticHistory> history = TrackerAppModelProbe::diagnosticHistory(*model);
    ASSERT_TRUE(history);
    updater.onUpdatePostponed()();
    updater.onUpdateInstalled()(12.5);
    // Keeps only update events, since the history can also hold events of other kinds.
    const auto kinds = [&] {
        std::vector<DiagnosticKind> result;
        for (const DiagnosticEvent& event : history->events())
            if (DiagnosticHistory::isUpdate(event.kind))
                result.push_back(event.kind);
        return result;
    };
    EXPECT_EQ(kinds(),
        (std::vector<DiagnosticKind> {
            DiagnosticKind::updateRelaunchPostponed, DiagnosticKind::updateInstalledAfterWaiting }));

    model.reset();
    EXPECT_FALSE(canRelaunch());
    EXPECT_FALSE(canRelaunchOverdue());
    updater.onUpdatePostponed()();
    updater.onUpdateInstalled()(1);
    EXPECT_EQ(kinds().size(), 2u);
}

TEST_F(TrackerAppModelConstructionTest, WithoutAHistoryTheUpdateMarkersAreDropped)
{
    // Without observing there is no history; the update callbacks must still be callable and
    // simply drop their markers.
    observesSystemEvents = false;
    build();
    ASSERT_FALSE(TrackerAppModelProbe::diagnosticHistory(*model));
    updater.onUpdatePostponed()();
    updater.onUpdateInstalled()(3);
}

// A pending stop changes only what is presented. It needs both the pending entry id and a stop
// date; with only the id the running entry is shown unchanged. Worked case: started 600 s before
// now and stopped 100 s before now gives 600 − 100 = 500 s on the entry and its single segment,
// while state's currentEntry keeps running.
TEST_F(TrackerAppModelConstructionTest, APendingStopIsShownEndedWhenTheUserStopped)
{
    build();
    const Instant started = clock.now().subtractSeconds(600);
    const Instant stopped = clock.now().subtractSeconds(100);
    TrackerAppModelProbe::writer(*model).setCurrentEntry(entry(started));
    EXPECT_EQ(model->presentedCurrentEntry(), model->state().currentEntry);

    TrackerAppModelProbe::writer(*model).setPendingStopEntryID(QStringLiteral("entry-1"));
    EXPECT_EQ(model->presentedCurrentEntry(), model->state().currentEntry) << "no stop time yet";
    TrackerAppModelProbe::setPendingStopDate(*model, stopped);
    const std::optional<TimeEntry> presented = model->presentedCurrentEntry();
    ASSERT_TRUE(presented);
    EXPECT_FALSE(presented->isRunning());
    EXPECT_EQ(presented->endedAt, stopped);
    EXPECT_EQ(presented->durationSeconds, 500);
    ASSERT_EQ(presented->segments.size(), 1u);
    EXPECT_EQ(presented->segments.front().endedAt, stopped);
    EXPECT_EQ(presented->segments.front().durationSeconds, 500);
    EXPECT_TRUE(model->state().currentEntry->isRunning());
}

// Waiting tasks are placed in the model's task slots. On reset, those sleeping on the clock
// (session expiry, reconcile sleep, event refresh, reconnection notice) are cancelled, the network
// monitor is cancelled once and the stream source is cancelled. The task in the reconcile slot is
// left running.
TEST_F(TrackerAppModelConstructionTest, TeardownCancelsTheStreamMonitorExpirySleepsAndNoticeButNotTheLoop)
{
    FakeEventStreamSource source(clock);
    eventStream = &source;
    build();
    settle();
    // Signed out, the model stops a stream that runs; started by hand it runs once the model's
    // first follow-up has passed.
    ASSERT_TRUE(processEventsUntil([&] {
        if (!TrackerAppModelProbe::eventStreamClient(*model)->isRunning())
            TrackerAppModelProbe::eventStreamClient(*model)->start([](const EventStreamClient::Notification&) {});
        return source.opens == 1;
    }));

    // Installed below as the model's reconcile task; the teardown must leave it running.
    const TaskHandle reconcile = waitingTask(clock);
    // The loop's own sleep.
    ASSERT_TRUE(processEventsUntil([&] { return TrackerAppModelProbe::hasReconcileSleep(*model); }));
    // The model's own reconcile sleep is captured before the slots are replaced, so its
    // cancellation can be checked after the reset.
    const TaskHandle reconcileSleep = *TrackerAppModelProbe::reconcileSleep(*model);
    const TaskHandle eventRefresh = waitingTask(clock);
    const TaskHandle reconnectionNotice = waitingTask(clock);
    const TaskHandle sessionExpiry = waitingTask(clock);
    TrackerAppModelProbe::setReconcileTask(*model, reconcile);
    TrackerAppModelProbe::setEventRefreshTask(*model, eventRefresh);
    TrackerAppModelProbe::setReconnectionNoticeTask(*model, reconnectionNotice);
    TrackerAppModelProbe::setSessionExpiryTask(*model, sessionExpiry);
    // No cancellation before teardown, so the single cancel counted afterwards comes from the
    // reset.
    ASSERT_EQ(networkMonitors->cancels, 0);

    model.reset();
    // What sleeps on the clock ends with the model: the clock is only known to outlive the model.
    for (const TaskHandle& ended : { sessionExpiry, reconcileSleep, eventRefresh, reconnectionNotice })
        EXPECT_TRUE(ended.isCancelled());
    EXPECT_EQ(networkMonitors->cancels, 1);
    EXPECT_TRUE(processEventsUntil([&] { return source.cancelled == 1; }));
    EXPECT_FALSE(reconcile.isCancelled());
    // The reconcile task survived the model; cancelling it here ends its sleep before the
    // fixture's clock is destroyed.
    reconcile.cancel();
}

} // namespace
