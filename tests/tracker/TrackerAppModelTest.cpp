/*
 * Tests the tracker model's basic behaviour: its empty first state, adopting the session only when
 * it belongs to the configured server, stored preferences combined with the server's address, the
 * changed() notifications, the reconcile loop's reaction to the offline flag, and the readiness
 * checks. The test bed's build() creates the model over fake services, and its `changes` counter
 * records each notification. The probe writes private state so each case can reach its condition
 * directly.
 */
#include "TrackerAppModel.h"

#include "LocalPreferences.h"
#include "ProcessEvents.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

using TrackerAppModelTest = TrackerAppModelTestBed;

TEST_F(TrackerAppModelTest, AFreshModelShowsNothingYet)
{
    // Construction alone must publish nothing; the count is checked at the end.
    build();
    const TrackerAppModel& m = *model;
    EXPECT_FALSE(m.state().currentEntry);
    EXPECT_TRUE(m.state().todayEntries.empty());
    EXPECT_TRUE(m.state().weekEntries.empty());
    EXPECT_TRUE(m.state().assignments.empty());
    EXPECT_EQ(m.state().authState, AuthState::signedOut());
    EXPECT_FALSE(m.state().idlePrompt);
    EXPECT_FALSE(m.state().isResolvingIdle);
    EXPECT_FALSE(m.state().lastError);
    EXPECT_FALSE(m.state().selectedAssignment);
    EXPECT_TRUE(m.state().note.isEmpty());
    EXPECT_TRUE(m.state().isBillable);
    // Default preferences take the configured server's address as their web address.
    EXPECT_EQ(m.state().preferences, AppPreferences::defaults(server.baseURL()));
    EXPECT_EQ(m.state().organizationTimeSettings, OrganizationTimeSettings::serverDefault());
    EXPECT_FALSE(m.state().todayWorkDate || m.state().weekStartWorkDate || m.state().weekEndWorkDate);
    EXPECT_FALSE(m.state().isSyncing || m.state().isOffline || m.state().showReconnectionNotice);
    EXPECT_EQ(m.state().offlinePendingCount, 0);
    EXPECT_EQ(m.state().offlineIdleCount, 0);
    EXPECT_FALSE(m.state().offlineReview || m.state().offlineSyncMessage);
    EXPECT_TRUE(m.state().offlineEvents.empty());
    EXPECT_TRUE(m.state().savedIdlePrompts.empty());
    EXPECT_FALSE(m.state().offlineNeedsSignIn);
    EXPECT_FALSE(m.state().isActionBusy);
    EXPECT_FALSE(m.state().pendingStartActionID || m.state().pendingStopEntryID);
    EXPECT_FALSE(m.state().isStreamConnected);
    EXPECT_TRUE(m.state().queueState.pending.empty() && m.state().queueState.conflicts.empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(TrackerAppModelTest, StartsWithTheSessionManagersStateOnlyWhenItBelongsToTheServer)
{
    // A session that stays valid for one hour from now.
    savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
    build();
    EXPECT_EQ(model->state().authState, AuthState::signedIn(*savedSession));

    model.reset();
    // The server configuration points elsewhere. The session manager stays signed in, but the
    // model shows signed out and refuses use.
    authConfiguration = OAuthConfiguration(
        ServerConfiguration(QStringLiteral("https://preview.fernbrook.example"), false, kTrackerTestDeployment),
        QStringLiteral("fernbrook.example"));
    build();
    ASSERT_TRUE(auth->state().is<AuthState::SignedIn>());
    EXPECT_EQ(model->state().authState, AuthState::signedOut());
    EXPECT_FALSE(model->canUseTracker());
}

TEST_F(TrackerAppModelTest, PreferencesAreTheStoredOnesWithTheServersWebAddress)
{
    AppPreferences stored = AppPreferences::defaults(QUrl(QStringLiteral("https://old.fernbrook.example")));
    stored.longTimerMinutes = 30;
    stored.showTimerSeconds = true;
    LocalPreferences::save(*store, stored);
    build();

    AppPreferences expected = stored;
    // The stored address is replaced by the configured server's address; every other stored field
    // is kept.
    expected.webBaseURL = server.baseURL();
    EXPECT_EQ(model->state().preferences, expected);
}

TEST_F(TrackerAppModelTest, EveryWriteOfPublishedStateEmitsAlsoWhenTheValueIsEqual)
{
    build();
    model->setNote(QStringLiteral("Planning"));
    model->setNote(QStringLiteral("Planning"));
    model->setIsBillable(true);
    TrackerAppModelProbe::writer(*model).setPreferences(model->state().preferences);
    model->setSelectedAssignment(Assignment { .id = QStringLiteral("p:t") });
    model->setSelectedAssignment(Assignment { .id = QStringLiteral("p:t") });
    TrackerAppModelProbe::writer(*model).setLastError(QStringLiteral("Failed."));
    model->clearError();
    model->clearError();
    // Nine writes give nine notifications: two notes, the billable flag, preferences, two
    // selections, one error and two clears. Equal values still emit.
    EXPECT_EQ(changes, 9);
    EXPECT_EQ(model->state().note, QStringLiteral("Planning"));
    EXPECT_EQ(model->state().selectedAssignment->id, QStringLiteral("p:t"));
    EXPECT_FALSE(model->state().lastError);
}

// Views read these values through the model and re-read them on changed(), like the model's own
// state: a change of any of them must reach the model's observers.
TEST_F(TrackerAppModelTest, AChangeOfAServiceValueViewsReadEmitsChanged)
{
    build();
    // Settling first means only the change under test raises the counter.
    settle();
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The signing-out flag and the updater's availability are written only by a sign-out and by
    // an update backend; their services announce them here as they would then.
    const Case cases[] = {
        { "the session manager signs out", [this] { emit auth->isSigningOutChanged(true); } },
        { "launch at login is turned on", [this] { launchAtLogin.setEnabled(true); } },
        { "the updater explains why it cannot check", [this] { model->checkForUpdates(); } },
        { "the updater becomes available", [this] { emit updater.isAvailableChanged(); } },
        { "the shortcut gets another binding",
            [this] {
                // Any binding that differs from the current one is enough here.
                shortcuts.setBinding(ShortcutBinding { 17, ShortcutBinding::controlFlag });
            } },
        { "the global grab is lost", [this] { grabber.reportStatus(GrabStatus::Failed); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = changes;
        c.change();
        EXPECT_GT(changes, before);
    }
}

TEST_F(TrackerAppModelTest, WritingIsOfflineWakesTheReconcileLoopOnlyOnAChange)
{
    // Turning off system events and injecting the interface leaves the reconcile loop's sleeps as
    // the only requested delays.
    observesSystemEvents = false;
    // An injected tracking interface: passes run without a session too, so the loop times them.
    useCustomAPI = true;
    build();
    settle();
    // The loop's first sleep: 10 s while the user is at work.
    ASSERT_TRUE(processEventsUntil([&] { return clock.requestedDelays().size() == 1; }));
    // The first sleep is 10 s.
    ASSERT_EQ(clock.requestedDelays().front(), 10s);
    // Reset, so the next counts cover only the setter.
    changes = 0;

    // The same value: published, the sleep left alone.
    TrackerAppModelProbe::setIsOffline(*model, false);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(TrackerAppModelProbe::reconcileRescheduleRequested(*model));

    TrackerAppModelProbe::setIsOffline(*model, true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(TrackerAppModelProbe::reconcileRescheduleRequested(*model));
    // The loop wakes from the event loop, never inside the setter, and sleeps the offline delay.
    EXPECT_EQ(clock.requestedDelays().size(), 1u);
    ASSERT_TRUE(processEventsUntil([&] { return clock.requestedDelays().size() == 2; }));
    // The offline delay is 5 s, and the request is cleared once it is taken.
    EXPECT_EQ(clock.requestedDelays().back(), 5s);
    EXPECT_FALSE(TrackerAppModelProbe::reconcileRescheduleRequested(*model));
}

TEST_F(TrackerAppModelTest, WritingIsOfflineWithoutASleepOnlyAsksForANewDelay)
{
    // No sleep has started yet, so setting offline only marks a new delay and begins no sleep.
    build();
    TrackerAppModelProbe::setIsOffline(*model, true);
    EXPECT_TRUE(TrackerAppModelProbe::reconcileRescheduleRequested(*model));
    EXPECT_EQ(clock.pendingSleepCount(), 0);
}

TEST_F(TrackerAppModelTest, ReadinessFollowsTheModelsStateAndTheClock)
{
    // A session that expires in 60 s.
    savedSession = trackerTestSession(clock.now().addSeconds(qint64(60)));
    build();
    // Until the offline layer has taken the owner, nothing reaches the server.
    EXPECT_FALSE(model->canAccessRemoteAPI());
    EXPECT_FALSE(model->canUseTracker());
    EXPECT_FALSE(model->requiresSignIn());

    TrackerAppModelProbe::setOfflineOwnerReady(*model, true);
    EXPECT_TRUE(model->canUseTracker());

    TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(true);
    EXPECT_TRUE(model->requiresSignIn());
    EXPECT_FALSE(model->canUseTracker());
    TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(false);

    // At the expiry moment a sign-in is required, yet the remote interface is still reachable.
    clock.setNow(savedSession->expiresAt);
    EXPECT_TRUE(model->requiresSignIn());
    EXPECT_FALSE(model->canUseTracker());
    EXPECT_TRUE(model->canAccessRemoteAPI());

    // Once signed out, requiresSignIn is false: it applies only to a session that has lapsed.
    TrackerAppModelProbe::setAuthState(*model, AuthState::signedOut());
    EXPECT_FALSE(model->requiresSignIn());
    EXPECT_FALSE(model->canUseTracker());
}

TEST_F(TrackerAppModelTest, AnInjectedInterfaceMayReachTheServerSignedOut)
{
    // With an injected interface, the tracker is usable without any session.
    useCustomAPI = true;
    build();
    EXPECT_TRUE(model->canUseTracker());
}

} // namespace
