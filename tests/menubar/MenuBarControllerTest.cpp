/*
 * Drives MenuBarController against a fake model, tray item, clock and URL opener. Each test sets
 * the model's state or readiness, builds the controller, then acts through tray activations or
 * direct controller calls. It checks the tray appearance, whether the popover is shown and which
 * commands the fake model recorded. The controller takes in published changes only once events are
 * processed, so publish and setPrompt pump the event loop briefly, and asynchronous commands are
 * awaited with processEventsUntil.
 */
#include "MenuBarController.h"

#include "FakeClock.h"
#include "FakeTrackerModel.h"
#include "FakeTrayItem.h"
#include "FooterBand.h"
#include "MenuBarViewTestFixture.h"
#include "PopoverWindow.h"
#include "ProcessEvents.h"
#include "RecordingUrlOpener.h"
#include "StatusTestSupport.h"
#include "TallyfernMenuBarView.h"
#include "VioletIconButton.h"

#include <QApplication>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

using Segment = MenuBarStatusGeometry::Segment;

class MenuBarControllerTest : public ::testing::Test {
protected:
    // A fixed now of 10:02:05 UTC, from which the expected labels follow: an entry running since
    // 09:00 has run 1:02:05 and shows as 1:02.
    void SetUp() override { clock.setNow(instantAt("2024-03-04T10:02:05Z")); }

    void TearDown() override
    {
        // The fakes are declared before controller, so they outlive it in any case; resetting here
        // lets the queued calls it leaves behind be flushed while they still exist.
        controller.reset();
        // The popover's cancelled waits end a turn later.
        finishQueuedCalls();
    }

    // Tests set the model's state and readiness before calling this, so the controller's first
    // reading already sees them; later changes go through publish or setPrompt.
    void build() { controller = std::make_unique<MenuBarController>(model, tray, clock, opener); }

    // Publishes `state` and lets the controller take it in, as it does a turn later.
    void publish(TrackerState state)
    {
        model.setState(std::move(state));
        processEventsFor(std::chrono::milliseconds(1));
    }

    // No weekEntries, only a current entry running since 09:00, so the control stops it and the
    // label counts.
    static TrackerState running()
    {
        TrackerState state;
        state.currentEntry = runningEntry("e-run", "2024-03-04T09:00:00Z");
        return state;
    }

    // No current entry; e-new starts later than e-old and is the entry the control resumes (see
    // lastEntry), and the stopped label shows its 1200 seconds as 0:20:00, not the 1800 of both
    // entries.
    static TrackerState stopped()
    {
        TrackerState state;
        state.weekEntries = { stoppedEntry("e-old", "2024-03-04T08:00:00Z", 600),
            stoppedEntry("e-new", "2024-03-04T09:00:00Z", 1200) };
        return state;
    }

    // A new random id on each call, so every prompt counts as unseen by the controller; only a set
    // returnedAt lets the popover open on its own.
    static IdlePrompt prompt(bool returned)
    {
        IdlePrompt made(QUuid::createUuid(), QStringLiteral("e-run"), 600, instantAt("2024-03-04T09:50:00Z"));
        if (returned)
            made.returnedAt = instantAt("2024-03-04T10:00:00Z");
        return made;
    }

    // Replaces the model's readiness with one carrying this prompt, then pumps events so the
    // controller reacts as it would a turn later.
    void setPrompt(std::optional<IdlePrompt> active)
    {
        FakeTrackerModel::Readiness readiness;
        readiness.activeIdlePrompt = std::move(active);
        model.setReadiness(readiness);
        processEventsFor(std::chrono::milliseconds(1));
    }

    // Goes through the controller; the test of lazy creation counts windows with popoverWindows
    // instead.
    bool popoverShown() const { return controller->popover().isVisible(); }

    // The popover windows that exist, looked up without making one.
    static std::vector<PopoverWindow*> popoverWindows()
    {
        std::vector<PopoverWindow*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // qobject_cast gives null for top-level widgets of other types, so only popover
            // windows are collected.
            if (auto* popover = qobject_cast<PopoverWindow*>(widget))
                found.push_back(popover);
        }
        return found;
    }

    FakeClock clock;
    FakeTrackerModel model;
    FakeTrayItem tray;
    RecordingUrlOpener opener;
    std::unique_ptr<MenuBarController> controller;
};

TEST_F(MenuBarControllerTest, TheTrayItemShowsTheRunningTimeAndTicksOnlyWhileATimerRuns)
{
    model.setState(running());
    build();
    // At the fixture's now the running entry has run 1:02:05; labelGuide follows the label's field
    // count, two fields here and three once seconds are shown below.
    const TrayItem::Appearance& shown = tray.current();
    EXPECT_EQ(shown.label, QStringLiteral("1:02"));
    EXPECT_EQ(shown.labelGuide, QStringLiteral("00:00"));
    EXPECT_EQ(shown.title, QStringLiteral("Stop timer, or click the time to open Tallyfern"));
    EXPECT_EQ(shown.description, QStringLiteral("Stop timer; current time 1:02"));
    // Three icon images are expected; only the first and the last sizes are checked.
    ASSERT_EQ(shown.icons.size(), 3u);
    EXPECT_EQ(shown.icons[0].size(), QSize(22, 22));
    EXPECT_EQ(shown.icons[2].size(), QSize(48, 48));
    EXPECT_TRUE(controller->isTicking());

    // A tick a minute later.
    clock.setNow(instantAt("2024-03-04T10:03:05Z"));
    // Called directly in place of waiting for a tick, so the label is recomputed from the advanced
    // clock.
    controller->updateStatusItem();
    EXPECT_EQ(tray.current().label, QStringLiteral("1:03"));

    // Stopped, with seconds shown and offline: the label shows e-new's 1200 seconds in three
    // fields and the title gains the offline prefix.
    TrackerState withSeconds = stopped();
    withSeconds.preferences.showTimerSeconds = true;
    withSeconds.isOffline = true;
    publish(withSeconds);
    EXPECT_EQ(tray.current().label, QStringLiteral("0:20:00"));
    EXPECT_EQ(tray.current().labelGuide, QStringLiteral("00:00:00"));
    EXPECT_EQ(tray.current().title,
        QStringLiteral("Offline - Time saved on this computer. Resume timer, or click the time to open Tallyfern"));
    // Nothing counts: nothing wakes the program each second.
    EXPECT_FALSE(controller->isTicking());
}

TEST_F(MenuBarControllerTest, ThePopoverIsMadeOnTheFirstClickAndKeptForTheNext)
{
    // At rest the tray item needs no window: the popover and its views wait for the first click.
    model.setState(stopped());
    build();
    // A state change alone must not create any window either.
    publish(running());
    EXPECT_TRUE(popoverWindows().empty());

    controller->statusSegmentClicked(Segment::Time, QPoint(600, 24));
    const std::vector<PopoverWindow*> made = popoverWindows();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made.front()->isVisible());
    EXPECT_EQ(made.front()->content(), &controller->popoverView());

    // After a dismiss the next click shows the same window: the list of popover windows equals the
    // one after the first click.
    controller->dismissPopover();
    controller->statusSegmentClicked(Segment::Time, QPoint(600, 24));
    EXPECT_EQ(popoverWindows(), made);
    EXPECT_TRUE(popoverShown());
}

TEST_F(MenuBarControllerTest, TheControlStopsOrResumesWithoutThePopoverUnlessTheActionFailed)
{
    model.setState(running());
    build();
    // The tray's secondary activation acts on the control; with a timer running it sends
    // stopTimer, which arrives only after events are processed.
    tray.secondaryActivated();
    ASSERT_TRUE(processEventsUntil([&] { return model.calls.contains(QStringLiteral("stopTimer")); }));
    EXPECT_FALSE(popoverShown());

    // A stop that leaves the timer running with an error shows why.
    TrackerState refused = running();
    refused.lastError = QStringLiteral("Sign in before changing a timer.");
    // The model still reports a running timer, now with lastError set; the next stop attempt then
    // ends with the popover shown.
    publish(refused);
    tray.secondaryActivated();
    ASSERT_TRUE(processEventsUntil([&] { return popoverShown(); }));
    controller->dismissPopover();

    // Stopped: the latest entry resumes; a refusal opens the popover.
    publish(stopped());
    tray.secondaryActivated();
    ASSERT_TRUE(processEventsUntil([&] { return model.calls.contains(QStringLiteral("resumeTimer")); }));
    EXPECT_EQ(model.lastEntry->id, QStringLiteral("e-new"));
    EXPECT_FALSE(popoverShown());
    // The fake now answers the command with false, and that refusal opens the popover.
    model.commandAnswer = false;
    tray.secondaryActivated();
    ASSERT_TRUE(processEventsUntil([&] { return popoverShown(); }));
}

TEST_F(MenuBarControllerTest, ClicksWithoutADirectActionToggleThePopover)
{
    struct Case {
        const char* name;
        bool canUseTracker;
        bool busy;
        Segment segment;
    };
    const Case cases[] = {
        { "the time while a timer runs", true, false, Segment::Time },
        { "the control while signed out", false, false, Segment::Control },
        { "the control while a command runs", true, true, Segment::Control },
    };
    // Each case rebuilds the controller on its own state and readiness, and clears calls so the
    // final check sees only this case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackerState state = running();
        state.isActionBusy = c.busy;
        model.setState(state);
        FakeTrackerModel::Readiness readiness;
        readiness.canUseTracker = c.canUseTracker;
        model.setReadiness(readiness);
        model.calls.clear();
        build();
        // The first click opens and the second closes; neither may send stopTimer, even though a
        // timer runs in every case.
        controller->statusSegmentClicked(c.segment, QPoint(600, 24));
        EXPECT_TRUE(popoverShown());
        controller->statusSegmentClicked(c.segment, QPoint(600, 24));
        EXPECT_FALSE(popoverShown());
        // Pumps events so that a command queued by either click would have reached calls.
        processEventsFor(std::chrono::milliseconds(1));
        EXPECT_FALSE(model.calls.contains(QStringLiteral("stopTimer")));
    }
}

TEST_F(MenuBarControllerTest, AClickDuringAnIdlePromptMarksTheReturnAndTogglesWithoutStopping)
{
    model.setState(running());
    build();
    const IdlePrompt away = prompt(false);
    // The user has not returned yet, so the prompt alone does not open the popover.
    setPrompt(away);
    EXPECT_FALSE(popoverShown());

    // The click counts as the return: freezeIdleDecision at the clock's now is the only call the
    // model recorded since build.
    controller->statusSegmentClicked(Segment::Control, QPoint(600, 24));
    EXPECT_EQ(model.calls, QStringList { QStringLiteral("freezeIdleDecision") });
    EXPECT_EQ(model.lastWorkDate, clock.now());
    EXPECT_TRUE(popoverShown());

    // The user has seen this prompt: once closed, its return does not open the popover again.
    controller->dismissPopover();
    // The same prompt id with a return time: it is remembered as seen, so it stays closed.
    IdlePrompt returned = away;
    returned.returnedAt = clock.now();
    setPrompt(returned);
    EXPECT_FALSE(popoverShown());
}

TEST_F(MenuBarControllerTest, AReturnFromIdleOpensThePopoverOnceAndWaitsForWhatIsShownOverTheTracker)
{
    model.setState(running());
    build();
    // While something is shown over the tracker, a returned prompt is postponed and not remembered
    // as presented.
    controller->auxiliaryPresentationChanged(true);
    setPrompt(prompt(true));
    EXPECT_FALSE(popoverShown());

    // Clearing the auxiliary presentation lets the postponed prompt open the popover.
    controller->auxiliaryPresentationChanged(false);
    ASSERT_TRUE(processEventsUntil([&] { return popoverShown(); }));
    controller->dismissPopover();
    // Republishing the prompt already presented does not reopen the popover after a dismiss.
    setPrompt(model.activeIdlePrompt());
    EXPECT_FALSE(popoverShown());

    // Another idle period opens it again.
    setPrompt(prompt(true));
    EXPECT_TRUE(popoverShown());
}

TEST_F(MenuBarControllerTest, WhileSomethingIsShownOverTheTrackerACloseAsksTheViewsFirst)
{
    build();
    controller->showPopover(QPoint(600, 24));
    // Something shown over the tracker makes the popover non-transient.
    controller->auxiliaryPresentationChanged(true);
    EXPECT_FALSE(controller->popover().isTransient());

    // The click does not close the popover; it raises dismissAuxiliaryRequests to 1 so the views
    // can close what they show.
    controller->statusSegmentClicked(Segment::Time, QPoint(600, 24));
    EXPECT_TRUE(popoverShown());
    EXPECT_EQ(controller->presentation().dismissAuxiliaryRequests(), 1);

    // The views close it and say so; the next click closes the popover.
    controller->auxiliaryPresentationChanged(false);
    EXPECT_TRUE(controller->popover().isTransient());
    controller->statusSegmentClicked(Segment::Time, QPoint(600, 24));
    EXPECT_FALSE(popoverShown());
}

TEST_F(MenuBarControllerTest, TheViewsContentSizeIsAppliedAsGiven)
{
    build();
    // The popover's view gives the first size: signed out, the sign-in screen's.
    EXPECT_EQ(controller->popover().contentSize(), QSize(432, 400));
    // Each size is applied unchanged, including the empty 0 by 0.
    for (const QSize size : { QSize(432, 400), QSize(0, 0) }) {
        controller->contentSizeChanged(size);
        EXPECT_EQ(controller->popover().contentSize(), size);
    }
}

TEST_F(MenuBarControllerTest, LosingTheFocusClosesThePopoverAndTheClickThatTookItDoesNotReopenIt)
{
    build();
    controller->showPopover(QPoint(600, 24));
    // Waits until the popover is active, so that activating another window is a real loss of
    // focus.
    ASSERT_TRUE(processEventsUntil([&] { return controller->popover().isActiveWindow(); }));

    // Another window takes the focus: the transient popover closes.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return !popoverShown(); }));

    // The tray click that took the focus arrives right after: it meant to close.
    controller->statusSegmentClicked(Segment::Time, QPoint(600, 24));
    EXPECT_FALSE(popoverShown());
    // A later click opens it again.
    clock.advance(std::chrono::seconds(1));
    // One second later on the clock the click is no longer taken as the one that closed the
    // popover, so it opens it again.
    controller->statusSegmentClicked(Segment::Time, QPoint(600, 24));
    EXPECT_TRUE(popoverShown());

    // While something is shown over the tracker, losing the focus keeps it.
    controller->auxiliaryPresentationChanged(true);
    elsewhere.activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return elsewhere.isActiveWindow(); }));
    EXPECT_TRUE(popoverShown());
}

TEST_F(MenuBarControllerTest, PreferencesClosesThePopoverAndAsksForTheSettingsWindow)
{
    TrackerState state;
    // Signed in, so the popover view shows the tracker screen rather than the sign-in screen.
    state.authState = AuthState::signedIn(session());
    model.setState(state);
    build();
    int requests = 0;
    // Connected before the click, so the slot runs while click() is on the stack and sees the
    // popover already hidden at emission.
    QObject::connect(controller.get(), &MenuBarController::settingsRequested, [&] {
        // The popover is already on its way out.
        EXPECT_FALSE(popoverShown());
        ++requests;
    });
    controller->showPopover(QPoint(600, 24));
    ASSERT_TRUE(popoverShown());
    // Clicking the footer's button directly must emit settingsRequested exactly once and leave the
    // popover hidden.
    controller->popoverView().footer().preferencesButton()->click();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(popoverShown());
}

} // namespace
