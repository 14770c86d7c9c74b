#include "FooterBand.h"

#include "AccountMenuButton.h"
#include "MenuTestSupport.h"
#include "ProcessEvents.h"
#include "StatusTestSupport.h"
#include "TestMenuBarViewContext.h"
#include "VioletIconButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

const OrganizationTimeSettings& utc()
{
    static const OrganizationTimeSettings settings(QStringLiteral("UTC"), 1);
    return settings;
}

UserSession session()
{
    return UserSession { .userID = QStringLiteral("u1"),
        .email = QStringLiteral("ada@example.com"),
        .displayName = QStringLiteral("Ada & Co"),
        .accessToken = QStringLiteral("token"),
        .expiresAt = instantAt("2030-01-01T00:00:00Z"),
        .legacyWorkspaceStorage = std::nullopt,
        .workspaceID = QStringLiteral("w1"),
        .workspaceName = QStringLiteral("Studio") };
}

TimeEntry onUtcDay(TimeEntry entry)
{
    entry.workDate = utc().calendar().startOfDay(entry.startedAt);
    return entry;
}

void sendHover(QWidget* target, bool enter)
{
    if (enter) {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), target->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(target, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(target, &event);
    }
}

// The services of a public-customer server, where workspaces can be switched.
FakeTrackerModel::Services publicCustomer(bool isSigningOut)
{
    const ServerDeployment deployment {
        .productionHost = QStringLiteral("time.fernbrook.example"),
        .secondPublicHost = QStringLiteral("public.fernbrook.example"),
        .stagingHost = QStringLiteral("preview.fernbrook.example"),
        .productionAppIdentifier = QStringLiteral("example.fernbrook.Time"),
        .stagingAppIdentifier = QStringLiteral("example.fernbrook.Time.preview"),
    };
    FakeTrackerModel::Services services;
    services.serverConfiguration
        = ServerConfiguration(QStringLiteral("https://public.fernbrook.example"), true, deployment);
    services.isSigningOut = isSigningOut;
    return services;
}

QStringList titlesOf(QMenu* menu)
{
    QStringList titles;
    for (QAction* action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return titles;
}

// The footer over a fake model on the UTC calendar, shown in a popover-wide host, on Monday
// 2024-03-04 at 10:00:30.
class FooterBandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setNow(instantAt("2024-03-04T10:00:30Z"));
        TrackerState state;
        state.organizationTimeSettings = utc();
        state.authState = AuthState::signedIn(session());
        model.setState(state);
        context = std::make_unique<TestMenuBarViewContext>(model, clock);
        footer = std::make_unique<FooterBand>(*context);
        context->onRender = [this] { footer->render(); };
        footer->resize(432, FooterBand::height);
        footer->show();
        context->render();
    }

    void TearDown() override
    {
        footer.reset();
        context.reset();
        // A stopped tick loop ends on a later turn, inside a sleep on the clock: let it end while
        // the clock is still there.
        finishQueuedCalls();
    }

    void publish(const std::function<void(TrackerState&)>& change)
    {
        model.changeState(change);
        context->render();
    }

    QMenu* openAccountMenu()
    {
        footer->accountButton()->click();
        return footer->accountMenu();
    }

    FakeClock clock;
    FakeTrackerModel model;
    std::unique_ptr<TestMenuBarViewContext> context;
    std::unique_ptr<FooterBand> footer;
};

TEST_F(FooterBandTest, EachEntryTurnsTheRefreshSymbolHalfATurnAndAClickRefreshesWithoutTurning)
{
    VioletIconButton* refresh = footer->refreshButton();
    for (int entry = 0; entry < 3; ++entry) {
        sendHover(refresh, true);
        sendHover(refresh, false);
    }
    EXPECT_EQ(context->state.refreshRotation, 540);
    EXPECT_EQ(refresh->rotation(), 540);
    // The symbol turns there, showing a half turn.
    ASSERT_TRUE(processEventsUntil([&] { return refresh->drawnRotation() == 540; }));

    refresh->click();
    EXPECT_EQ(model.calls, QStringList { QStringLiteral("refresh") });
    EXPECT_EQ(context->state.refreshRotation, 540);

    // A synchronisation, or any command, keeps it from starting another.
    publish([](TrackerState& state) { state.isSyncing = true; });
    EXPECT_FALSE(refresh->isEnabled());
    refresh->click();
    EXPECT_EQ(model.calls.size(), 1);
    publish([](TrackerState& state) {
        state.isSyncing = false;
        state.isActionBusy = true;
    });
    EXPECT_FALSE(refresh->isEnabled());
    publish([](TrackerState& state) { state.isActionBusy = false; });
    EXPECT_TRUE(refresh->isEnabled());
}

TEST_F(FooterBandTest, TheHoverStaysOnTheControlThePointerEnteredLast)
{
    VioletIconButton* refresh = footer->refreshButton();
    VioletIconButton* preferences = footer->preferencesButton();
    // Straight from refresh onto preferences, the report of leaving refresh coming last.
    sendHover(refresh, true);
    sendHover(preferences, true);
    sendHover(refresh, false);
    EXPECT_TRUE(context->state.hoveredFooterControl.is(FooterControl::settings));
    EXPECT_TRUE(preferences->isHovered());
    EXPECT_FALSE(refresh->isHovered());

    // The account control and the start button take part in the same way.
    sendHover(footer->accountButton(), true);
    sendHover(preferences, false);
    EXPECT_TRUE(footer->accountButton()->isHovered());
    EXPECT_FALSE(preferences->isHovered());
    sendHover(footer->startButton(), true);
    sendHover(footer->accountButton(), false);
    EXPECT_TRUE(footer->startButton()->isHovered());
    EXPECT_FALSE(footer->accountButton()->isHovered());
    sendHover(footer->startButton(), false);
    EXPECT_FALSE(context->state.hoveredFooterControl.value().has_value());
    // Only entering refresh turns anything.
    EXPECT_EQ(context->state.refreshRotation, 180);
}

TEST_F(FooterBandTest, TheButtonsAskTheRootAndFollowTheEnabledRules)
{
    footer->startButton()->click();
    footer->preferencesButton()->click();
    EXPECT_EQ(context->requests, (QStringList { QStringLiteral("composer"), QStringLiteral("settings") }));

    // A refresh in flight alone leaves the start button usable.
    publish([](TrackerState& state) { state.isSyncing = true; });
    EXPECT_TRUE(footer->startButton()->isEnabled());
    context->updateViewState(
        [](MenuBarViewState& state) { state.entryPendingDeletion = stoppedEntry("e1", "2024-03-04T08:00:00Z", 600); });
    EXPECT_FALSE(footer->startButton()->isEnabled());
    footer->startButton()->click();
    EXPECT_EQ(context->requests.size(), 2);
    context->updateViewState([](MenuBarViewState& state) { state.entryPendingDeletion.reset(); });
    EXPECT_TRUE(footer->startButton()->isEnabled());
    // The offline layer has not yet taken the signed-in owner.
    FakeTrackerModel::Readiness waiting;
    waiting.offlineOwnerReady = false;
    waiting.canUseTracker = false;
    model.setReadiness(waiting);
    context->render();
    EXPECT_FALSE(footer->startButton()->isEnabled());

    EXPECT_EQ(footer->startButton()->toolTip(), QStringLiteral("Start timer"));
    EXPECT_EQ(footer->refreshButton()->toolTip(), QStringLiteral("Refresh"));
    EXPECT_EQ(footer->preferencesButton()->toolTip(), QStringLiteral("Preferences"));
    EXPECT_EQ(footer->accountButton()->toolTip(), QStringLiteral("Account menu"));
    EXPECT_EQ(footer->totalLabel()->toolTip(), QStringLiteral("Selected day total"));
}

TEST_F(FooterBandTest, TheSelectedDaysTotalCountsThroughTheTickerWhileItsTimerRuns)
{
    // Stopped time alone never changes: nothing ticks.
    publish([](TrackerState& state) {
        state.weekEntries = { onUtcDay(stoppedEntry("e1", "2024-03-04T08:00:00Z", 2700)),
            onUtcDay(stoppedEntry("e0", "2024-03-03T08:00:00Z", 600)) };
    });
    EXPECT_EQ(footer->totalLabel()->text(), QStringLiteral("45m"));
    EXPECT_FALSE(context->ticker().isRunning());

    // Twenty minutes and thirty seconds running, beside the 45 stopped ones.
    publish([](TrackerState& state) { state.currentEntry = onUtcDay(runningEntry("e2", "2024-03-04T09:40:00Z")); });
    EXPECT_EQ(footer->totalLabel()->text(), QStringLiteral("1h 5m"));
    EXPECT_TRUE(context->ticker().isRunning());
    ASSERT_TRUE(processEventsUntil([this] { return clock.pendingSleepCount() == 1; }));
    clock.advance(29s);
    EXPECT_EQ(footer->totalLabel()->text(), QStringLiteral("1h 5m"));
    clock.advance(1s);
    ASSERT_TRUE(processEventsUntil([this] { return footer->totalLabel()->text() == QStringLiteral("1h 6m"); }));

    // Another day has its own total, without the timer.
    context->updateViewState([](MenuBarViewState& state) {
        state.selectedDate = utc().calendar().startOfDay(instantAt("2024-03-03T12:00:00Z"));
    });
    EXPECT_EQ(footer->totalLabel()->text(), QStringLiteral("10m"));
    EXPECT_TRUE(processEventsUntil([this] { return !context->ticker().isRunning(); }));

    // Back on the timer's day, a hidden footer wants no ticks.
    context->updateViewState([](MenuBarViewState& state) {
        state.selectedDate = utc().calendar().startOfDay(instantAt("2024-03-04T12:00:00Z"));
    });
    EXPECT_TRUE(context->ticker().isRunning());
    footer->hide();
    EXPECT_TRUE(processEventsUntil([this] { return !context->ticker().isRunning(); }));
}

TEST_F(FooterBandTest, TheAccountMenuIsBuiltFromTheModelEachTimeAndRunsItsCommands)
{
    model.setServices(publicCustomer(false));
    QPointer<QMenu> menu = openAccountMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(titlesOf(menu),
        (QStringList { QStringLiteral("Ada && Co"), QStringLiteral("ada@example.com"), QStringLiteral("Studio"),
            QStringLiteral("Switch workspace\u2026"), QStringLiteral("---"), QStringLiteral("Open web timesheet"),
            QStringLiteral("Sign out"), QStringLiteral("---"), QStringLiteral("Quit Tallyfern") }));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    for (const char* title : { "Switch workspace\u2026", "Open web timesheet", "Sign out" })
        actionTitled(menu, QString::fromUtf8(title))->trigger();
    EXPECT_EQ(model.calls,
        (QStringList {
            QStringLiteral("switchWorkspace"), QStringLiteral("openWebTimesheet"), QStringLiteral("signOut") }));
    actionTitled(menu, QStringLiteral("Quit Tallyfern"))->trigger();
    EXPECT_EQ(context->requests, QStringList { QStringLiteral("quit") });
    menu->close();
    ASSERT_TRUE(processEventsUntil([&] { return menu.isNull(); }));

    // The next opening shows what the model says then.
    model.setServices(publicCustomer(true));
    FakeTrackerModel::Readiness blocked;
    blocked.workspaceSwitchBlockReason = QStringLiteral("Stop the timer first.");
    model.setReadiness(blocked);
    publish([](TrackerState& state) {
        UserSession renamed = session();
        renamed.displayName = QStringLiteral("Ada Lovelace");
        state.authState = AuthState::signedIn(renamed);
    });
    menu = openAccountMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Ada Lovelace"));
    EXPECT_FALSE(actionTitled(menu, QStringLiteral("Switch workspace\u2026"))->isEnabled());
    EXPECT_FALSE(actionTitled(menu, QStringLiteral("Sign out"))->isEnabled());
    EXPECT_TRUE(actionTitled(menu, QStringLiteral("Open web timesheet"))->isEnabled());
    menu->close();
}

} // namespace
