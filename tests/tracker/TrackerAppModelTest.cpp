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

// A sleep as the reconcile loop takes one: it ends early, without error, when its task is
// cancelled.
struct ReconcileSleep {
    // Before the handle: the task shares it.
    std::shared_ptr<bool> woken = std::make_shared<bool>(false);
    TaskHandle handle;

    explicit ReconcileSleep(FakeClock& clock)
        : handle(spawn([&clock, flag = woken](CancelToken token) { return sleepOn(clock, flag, token); }))
    {
        const int pending = clock.pendingSleepCount();
        processEventsUntil([&] { return clock.pendingSleepCount() > pending; });
    }

    static QCoro::Task<void> sleepOn(FakeClock& clock, std::shared_ptr<bool> woken, CancelToken token)
    {
        try {
            co_await clock.sleep(3600s, token);
        } catch (const Cancelled&) { }
        *woken = true;
    }
};

TEST_F(TrackerAppModelTest, WritingIsOfflineWakesTheReconcileLoopOnlyOnAChange)
{
    build();
    // The model follows the session manager's first state once it is built.
    ASSERT_TRUE(processEventsUntil([&] { return TrackerAppModelProbe::offlineOwnerReady(*model); }));
    changes = 0;
    const ReconcileSleep first(clock);
    TrackerAppModelProbe::setReconcileSleep(*model, first.handle);

    model->setIsOffline(false);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(first.handle.isCancelled());
    EXPECT_FALSE(TrackerAppModelProbe::reconcileRescheduleRequested(*model));

    model->setIsOffline(true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(model->isOffline());
    EXPECT_TRUE(first.handle.isCancelled());
    EXPECT_TRUE(TrackerAppModelProbe::reconcileRescheduleRequested(*model));
    // The loop resumes from the event loop, never inside the setter.
    EXPECT_FALSE(*first.woken);
    EXPECT_TRUE(processEventsUntil([&] { return *first.woken; }));

    // The same value again: published, but the next sleep is left alone.
    const ReconcileSleep next(clock);
    TrackerAppModelProbe::setReconcileSleep(*model, next.handle);
    model->setIsOffline(true);
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(next.handle.isCancelled());
    next.handle.cancel();
    EXPECT_TRUE(processEventsUntil([&] { return *next.woken; }));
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
