#include "TrackerAppModel.h"

#include "LocalPreferences.h"
#include "ProcessEvents.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

using TrackerAppModelTest = TrackerAppModelTestBed;

TEST_F(TrackerAppModelTest, AFreshModelShowsNothingYet)
{
    build();
    const TrackerAppModel& m = *model;
    EXPECT_FALSE(m.currentEntry());
    EXPECT_TRUE(m.todayEntries().empty());
    EXPECT_TRUE(m.weekEntries().empty());
    EXPECT_TRUE(m.assignments().empty());
    EXPECT_EQ(m.authState(), AuthState::signedOut());
    EXPECT_FALSE(m.idlePrompt());
    EXPECT_FALSE(m.isResolvingIdle());
    EXPECT_FALSE(m.lastError());
    EXPECT_FALSE(m.selectedAssignment());
    EXPECT_TRUE(m.note().isEmpty());
    EXPECT_TRUE(m.isBillable());
    EXPECT_EQ(m.preferences(), AppPreferences::defaults(server.baseURL()));
    EXPECT_EQ(m.organizationTimeSettings(), OrganizationTimeSettings::serverDefault());
    EXPECT_FALSE(m.todayWorkDate() || m.weekStartWorkDate() || m.weekEndWorkDate());
    EXPECT_FALSE(m.isSyncing() || m.isOffline() || m.showReconnectionNotice());
    EXPECT_EQ(m.offlinePendingCount(), 0);
    EXPECT_EQ(m.offlineIdleCount(), 0);
    EXPECT_FALSE(m.offlineReview() || m.offlineSyncMessage());
    EXPECT_TRUE(m.offlineEvents().empty());
    EXPECT_TRUE(m.savedIdlePrompts().empty());
    EXPECT_FALSE(m.offlineNeedsSignIn());
    EXPECT_FALSE(m.isActionBusy());
    EXPECT_FALSE(m.pendingStartActionID() || m.pendingStopEntryID());
    EXPECT_FALSE(m.isStreamConnected());
    EXPECT_TRUE(m.queueState().pending.empty() && m.queueState().conflicts.empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(TrackerAppModelTest, StartsWithTheSessionManagersStateOnlyWhenItBelongsToTheServer)
{
    savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
    build();
    EXPECT_EQ(model->authState(), AuthState::signedIn(*savedSession));

    model.reset();
    authConfiguration = OAuthConfiguration(
        ServerConfiguration(QStringLiteral("https://preview.fernbrook.example"), false, kTrackerTestDeployment),
        QStringLiteral("fernbrook.example"));
    build();
    ASSERT_TRUE(auth->state().is<AuthState::SignedIn>());
    EXPECT_EQ(model->authState(), AuthState::signedOut());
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
    expected.webBaseURL = server.baseURL();
    EXPECT_EQ(model->preferences(), expected);
}

TEST_F(TrackerAppModelTest, EveryWriteOfPublishedStateEmitsAlsoWhenTheValueIsEqual)
{
    build();
    model->setNote(QStringLiteral("Planning"));
    model->setNote(QStringLiteral("Planning"));
    model->setIsBillable(true);
    model->setPreferences(model->preferences());
    model->select(Assignment { .id = QStringLiteral("p:t") });
    model->select(Assignment { .id = QStringLiteral("p:t") });
    model->setLastError(QStringLiteral("Failed."));
    model->clearError();
    model->clearError();
    EXPECT_EQ(changes, 9);
    EXPECT_EQ(model->note(), QStringLiteral("Planning"));
    EXPECT_EQ(model->selectedAssignment()->id, QStringLiteral("p:t"));
    EXPECT_FALSE(model->lastError());
}

TEST_F(TrackerAppModelTest, WritingIsOfflineWakesTheReconcileLoopOnlyOnAChange)
{
    observesSystemEvents = false;
    build();
    settle();
    // The loop's first sleep: 10 s while the user is at work.
    ASSERT_TRUE(processEventsUntil([&] { return clock.requestedDelays().size() == 1; }));
    ASSERT_EQ(clock.requestedDelays().front(), 10s);
    changes = 0;

    // The same value: published, the sleep left alone.
    model->setIsOffline(false);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(TrackerAppModelProbe::reconcileRescheduleRequested(*model));

    model->setIsOffline(true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(TrackerAppModelProbe::reconcileRescheduleRequested(*model));
    // The loop wakes from the event loop, never inside the setter, and sleeps the offline delay.
    EXPECT_EQ(clock.requestedDelays().size(), 1u);
    ASSERT_TRUE(processEventsUntil([&] { return clock.requestedDelays().size() == 2; }));
    EXPECT_EQ(clock.requestedDelays().back(), 5s);
    EXPECT_FALSE(TrackerAppModelProbe::reconcileRescheduleRequested(*model));
}

TEST_F(TrackerAppModelTest, WritingIsOfflineWithoutASleepOnlyAsksForANewDelay)
{
    build();
    model->setIsOffline(true);
    EXPECT_TRUE(TrackerAppModelProbe::reconcileRescheduleRequested(*model));
    EXPECT_EQ(clock.pendingSleepCount(), 0);
}

TEST_F(TrackerAppModelTest, ReadinessFollowsTheModelsStateAndTheClock)
{
    savedSession = trackerTestSession(clock.now().addSeconds(qint64(60)));
    build();
    // Until the offline layer has taken the owner, nothing reaches the server.
    EXPECT_FALSE(TrackerAppModelProbe::canAccessRemoteAPI(*model));
    EXPECT_FALSE(model->canUseTracker());
    EXPECT_FALSE(model->requiresSignIn());

    TrackerAppModelProbe::setOfflineOwnerReady(*model, true);
    EXPECT_TRUE(model->canUseTracker());

    model->setOfflineNeedsSignIn(true);
    EXPECT_TRUE(model->requiresSignIn());
    EXPECT_FALSE(model->canUseTracker());
    model->setOfflineNeedsSignIn(false);

    clock.setNow(savedSession->expiresAt);
    EXPECT_TRUE(model->requiresSignIn());
    EXPECT_FALSE(model->canUseTracker());
    EXPECT_TRUE(TrackerAppModelProbe::canAccessRemoteAPI(*model));

    TrackerAppModelProbe::setAuthState(*model, AuthState::signedOut());
    EXPECT_FALSE(model->requiresSignIn());
    EXPECT_FALSE(model->canUseTracker());
}

TEST_F(TrackerAppModelTest, AnInjectedInterfaceMayReachTheServerSignedOut)
{
    useCustomAPI = true;
    build();
    EXPECT_TRUE(model->canUseTracker());
}

} // namespace
