/*
 * Tests TallyfernMenuBarView through a fixture that builds the view, publishes tracker state, sets
 * readiness and drives a fake clock. Results are checked against what the fixture records in
 * sizes, dismissals, hostCalls and auxiliaryReports. The tests cover which screen and size follow
 * sign-in, and how things shown over the tracker (composer, editor, start choice, deletion, idle
 * decision) block Escape and day moves. They also cover days in the organisation's zone and across
 * its midnight, the week strip, where the status banner sits, footer actions and teardown. Before
 * the fake clock is advanced, pendingSleepCount confirms the view has scheduled its waits, so no
 * tick is missed.
 */
#include "TallyfernMenuBarView.h"
#include "AccountMenuButton.h"
#include "DayCellButton.h"
#include "DayHeaderBand.h"
#include "EditManualEntryView.h"
#include "EntryListArea.h"
#include "FakeClock.h"
#include "FakeTrackerModel.h"
#include "FooterBand.h"
#include "MenuBarPresentation.h"
#include "MenuBarViewTestFixture.h"
#include "ProcessEvents.h"
#include "QuickTimeEntryView.h"
#include "SecondTicker.h"
#include "SessionRequiredView.h"
#include "StatusAreaBand.h"
#include "StatusTestSupport.h"
#include "VioletIconButton.h"
#include "WeekStripBand.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tallyfern;

namespace {

// Every case keeps the width at 432. An expired session still needs sign-in, yet keeps the
// tracker's height of 640 on the signed-out screen. The last reported size must match the hint
// each time.
TEST_F(TallyfernMenuBarViewTest, TheScreenAndSizeFollowTheSignIn)
{
    struct Case {
        const char* name;
        AuthState auth;
        bool requiresSignIn;
        MenuBarScreen screen;
        QSize size;
    };
    const Case cases[] {
        { "signed out", AuthState::signedOut(), false, MenuBarScreen::signedOut, { 432, 400 } },
        { "signing in", AuthState::authorizing(), false, MenuBarScreen::signedOut, { 432, 400 } },
        // An expired session still carries a session: the signed-out screen at the tracker's height.
        { "expired", AuthState::signedIn(session("2020-01-01T00:00:00Z")), true, MenuBarScreen::signedOut,
            { 432, 640 } },
        { "signed in", AuthState::signedIn(session()), false, MenuBarScreen::tracker, { 432, 640 } },
    };
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Readiness is set before the auth state is published, so the screen chosen on publish
        // sees this case's requiresSignIn.
        setReadiness([&](auto& readiness) { readiness.requiresSignIn = c.requiresSignIn; });
        publish([&](TrackerState& state) { state.authState = c.auth; });
        EXPECT_EQ(view->currentScreen(), c.screen);
        EXPECT_EQ(view->sizeHint(), c.size);
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.back(), c.size);
    }
}

TEST_F(TallyfernMenuBarViewTest, TheSignedOutScreenGrowsThePopoverRatherThanCutALongMessage)
{
    publish([](TrackerState& state) { state.authState = AuthState::signedOut(); });
    QWidget* screen = nullptr;
    TallyfernMenuBarView::Screens screens = availableScreens();
    // Swapping the factory captures the signed-out widget, so its own heightForWidth can be
    // compared with the view's hint.
    screens.signedOut
        = [&](QWidget* parent) { return screen = new SessionRequiredView(model, QVariantMap {}, parent); };
    build(std::move(screens));
    view->show();
    ASSERT_TRUE(screen);
    EXPECT_EQ(view->sizeHint(), QSize(432, 400));

    // The screen renders the failure itself; the popover follows its new height.
    QString message;
    // Twelve copies of the sentence make the failure text taller than the 400 pixels of the
    // signed-out screen.
    for (int line = 0; line < 12; ++line)
        message += QStringLiteral("The sign-in service answered with a long explanation of what went wrong. ");
    publish([&](TrackerState& state) { state.authState = AuthState::failed(message); });
    ASSERT_TRUE(processEventsUntil([&] { return view->sizeHint().height() > 400; }));
    EXPECT_EQ(view->sizeHint().height(), screen->heightForWidth(432));
    EXPECT_EQ(sizes.back(), view->sizeHint());

    publish([](TrackerState& state) { state.authState = AuthState::signedOut(); });
    // Once the message is gone, the popover shrinks back to its fixed signed-out size.
    EXPECT_TRUE(processEventsUntil([&] { return view->sizeHint() == QSize(432, 400); }));
}

TEST_F(TallyfernMenuBarViewTest, AnIdleDecisionWaitsForWhatShowsOverTheTrackerAndTakesItsOwnHeight)
{
    build();
    view->requestComposer();
    // true marks the composer opening; the later false marks it closing.
    EXPECT_EQ(auxiliaryReports, std::vector<bool> { true });
    const IdlePrompt prompt(QUuid::createUuid(), QStringLiteral("e1"), 600, clock.now());
    // A prompt arriving while the composer is open must not take the screen yet.
    setReadiness([&](auto& readiness) { readiness.activeIdlePrompt = prompt; });
    EXPECT_EQ(view->currentScreen(), MenuBarScreen::tracker);

    // Closing the composer hands the popover to the decision.
    presentation.dismissAuxiliary();
    EXPECT_EQ(auxiliaryReports, (std::vector<bool> { true, false }));
    EXPECT_EQ(view->currentScreen(), MenuBarScreen::idleDecision);
    // The decision has its own height, 300, distinct from the tracker's 640.
    EXPECT_EQ(view->sizeHint(), QSize(432, 300));
    EXPECT_FALSE(view->viewState().isLogListFocused);
}

TEST_F(TallyfernMenuBarViewTest, EscapeClosesThePopoverOnlyWhenNothingShowsOverTheTracker)
{
    build();
    press(Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
    // A pending deletion counts as something shown over the tracker, so the second Escape does not
    // close the popover.
    view->requestDeletion(stoppedEntry("e1", "2024-03-05T01:00:00Z", 600));
    press(Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(TallyfernMenuBarViewTest, LosingTheTrackerClosesWhatShowsOverItButTheStartChoice)
{
    build();
    view->requestComposer();
    view->requestStartChoice(stoppedEntry("e1", "2024-03-04T01:00:00Z", 600));
    // Losing the tracker closes the composer, but the start choice stays and so does the auxiliary
    // state.
    setReadiness([](auto& readiness) { readiness.canUseTracker = false; });
    EXPECT_FALSE(view->viewState().showingEntryComposer);
    ASSERT_TRUE(view->viewState().entryPendingStartChoice);
    EXPECT_TRUE(view->isAuxiliaryPresented());
}

TEST_F(TallyfernMenuBarViewTest, TheHeaderNamesTheSelectedDayAndMovesIt)
{
    build();
    DayHeaderBand& header = view->dayHeader();
    EXPECT_EQ(header.title(), QStringLiteral("Today, Mar 5"));
    EXPECT_EQ(header.previousDayButton()->accessibleName(), QStringLiteral("Previous day"));
    EXPECT_EQ(header.previousDayButton()->toolTip(), QStringLiteral("Previous day (Left Arrow)"));
    EXPECT_EQ(header.nextDayButton()->toolTip(), QStringLiteral("Next day (Right Arrow)"));
    EXPECT_EQ(header.todayButton()->accessibleName(), QStringLiteral("Go to today"));

    press(Qt::Key_Left);
    EXPECT_EQ(header.title(), QStringLiteral("Monday, Mar 4"));
    // Moving from Monday Mar 4 to Sunday Mar 3 crosses into the previous Monday-to-Sunday week.
    press(Qt::Key_Left);
    // The strip moved to the week before.
    EXPECT_EQ(header.title(), QStringLiteral("Sunday, Mar 3"));
    // The strip's first cell is Monday Feb 26 at midnight in the zone 8 hours ahead of UTC, which
    // is 2024-02-25T16:00Z.
    EXPECT_EQ(view->weekStrip().cell(0)->presentation().day, instantAt("2024-02-25T16:00:00Z"));
    header.nextDayButton()->click();
    EXPECT_EQ(header.title(), QStringLiteral("Monday, Mar 4"));

    // While something shows over the tracker the day stays; "Go to today" still works.
    view->requestComposer();
    // With the composer open, the previous-day button is disabled and Right is ignored, but the
    // today button still moves the selection.
    EXPECT_FALSE(header.previousDayButton()->isEnabled());
    press(Qt::Key_Right);
    EXPECT_EQ(header.title(), QStringLiteral("Monday, Mar 4"));
    header.todayButton()->click();
    EXPECT_EQ(header.title(), QStringLiteral("Today, Mar 5"));
}

TEST_F(TallyfernMenuBarViewTest, TodayFollowsTheOrganisationsZoneAndItsMidnightWithoutAModelChange)
{
    // 01:30 on Wednesday in Singapore, still Tuesday evening in UTC and westwards.
    clock.setNow(instantAt("2024-03-05T17:30:00Z"));
    build();
    EXPECT_EQ(view->dayHeader().title(), QStringLiteral("Today, Mar 6"));
    // 17:30Z plus 8 hours is 01:30 on Mar 6, so today's midnight there is 2024-03-05T16:00Z.
    EXPECT_EQ(view->viewState().selectedDate, instantAt("2024-03-05T16:00:00Z"));

    // Singapore's midnight passes while the popover stays open and the model is quiet.
    ASSERT_TRUE(processEventsUntil([this] { return clock.pendingSleepCount() == 1; }));
    // 01:30 plus 22:30 is exactly midnight of Mar 7 in that zone. The selected day stays Mar 6 and
    // is now named by its weekday.
    clock.advance(std::chrono::minutes(22 * 60 + 30));
    ASSERT_TRUE(processEventsUntil([this] { return view->dayHeader().title() == QStringLiteral("Wednesday, Mar 6"); }));
    view->goToToday();
    EXPECT_EQ(view->dayHeader().title(), QStringLiteral("Today, Mar 7"));
}

TEST_F(TallyfernMenuBarViewTest, TheSelectedDayKeepsItsMeaningWhenTheOrganisationsZoneArrives)
{
    // Made before the first refresh: today in the server's default zone (Tuesday in Singapore).
    build();
    // Publishes organisation time settings for the given zone, as the server's first refresh
    // would.
    const auto arrive = [this](const char* zone) {
        publish([zone](TrackerState& state) {
            state.organizationTimeSettings = OrganizationTimeSettings(QString::fromLatin1(zone), 0);
        });
    };
    // Still Monday evening in Los Angeles: today is Monday there.
    arrive("America/Los_Angeles");
    EXPECT_EQ(view->dayHeader().title(), QStringLiteral("Today, Mar 4"));
    // Midnight of Mar 4 in Los Angeles, 8 hours behind UTC, is 08:00Z.
    EXPECT_EQ(view->viewState().selectedDate, instantAt("2024-03-04T08:00:00Z"));
    // A day the user chose keeps its date, as a day of the next zone.
    view->moveSelectedDay(-2);
    arrive("Europe/Berlin");
    EXPECT_EQ(view->dayHeader().title(), QStringLiteral("Saturday, Mar 2"));
    // Two days back from Mar 4 is Saturday Mar 2. Berlin, 1 hour ahead of UTC, keeps that calendar
    // date, whose midnight is 2024-03-01T23:00Z.
    EXPECT_EQ(view->viewState().selectedDate, instantAt("2024-03-01T23:00:00Z"));
}

TEST_F(TallyfernMenuBarViewTest, TheWeekStripSelectsDaysKeepsHoverAndCountsARunningTimer)
{
    publish([](TrackerState& state) {
        // onWorkDay places each entry on the work day starting at the given local midnight: Monday
        // for e1 and Tuesday for e2.
        state.weekEntries = { onWorkDay(stoppedEntry("e1", "2024-03-04T01:00:00Z", 3600), "2024-03-03T16:00:00Z") };
        state.currentEntry = onWorkDay(runningEntry("e2", "2024-03-05T01:00:00Z"), "2024-03-04T16:00:00Z");
    });
    build();
    WeekStripBand& strip = view->weekStrip();
    // Monday to Sunday; Monday's hour and Tuesday's running hour.
    EXPECT_EQ(strip.cell(0)->presentation().weekdayLetter, QStringLiteral("M"));
    EXPECT_EQ(strip.cell(0)->presentation().durationText, QStringLiteral("1:00"));
    // Tuesday's running entry already shows 1:00, an hour after its 01:00Z start.
    EXPECT_EQ(strip.cell(1)->presentation().durationText, QStringLiteral("1:00"));
    EXPECT_TRUE(strip.cell(1)->presentation().selected);

    // Shown, the running total counts; with seconds hidden it changes once a minute.
    view->show();
    EXPECT_TRUE(view->ticker().isRunning());
    // The tick's wait beside the wait for the organisation's midnight.
    ASSERT_TRUE(processEventsUntil([this] { return clock.pendingSleepCount() == 2; }));
    // 59 seconds keeps the display at 1:00; the 60th second turns it to 1:01. Monday's stopped
    // total does not move.
    clock.advance(std::chrono::seconds(59));
    settle();
    EXPECT_EQ(strip.cell(1)->presentation().durationText, QStringLiteral("1:00"));
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(
        processEventsUntil([&] { return strip.cell(1)->presentation().durationText == QStringLiteral("1:01"); }));
    EXPECT_EQ(strip.cell(0)->presentation().durationText, QStringLiteral("1:00"));

    // A late leave of the cell the pointer came from keeps the hover on the one it entered.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    // The enter on cell 3 arrives before the leave of cell 2, as when the pointer moves quickly.
    // That late leave must not clear cell 3's hover.
    QApplication::sendEvent(strip.cell(2), &enter);
    QApplication::sendEvent(strip.cell(3), &enter);
    QApplication::sendEvent(strip.cell(2), &leave);
    EXPECT_TRUE(strip.cell(3)->presentation().hovered);
    EXPECT_FALSE(strip.cell(2)->presentation().hovered);

    strip.cell(0)->click();
    EXPECT_EQ(view->dayHeader().title(), QStringLiteral("Monday, Mar 4"));
    EXPECT_TRUE(strip.cell(0)->presentation().selected);

    // Without a running timer, or hidden, nothing ticks.
    view->hide();
    EXPECT_TRUE(processEventsUntil([this] { return !view->ticker().isRunning(); }));
}

TEST_F(TallyfernMenuBarViewTest, TheStatusAreaSitsUnderTheWeekStripOnlyWithATextAndTheFooterComesLast)
{
    build();
    view->show();
    settle();
    // Delivers posted layout requests, so the geometry read next reflects the latest show or hide.
    const auto layOut = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); };
    layOut();
    // Without a text the list follows the strip directly.
    EXPECT_FALSE(view->statusArea().showsBanner());
    // bottom() is inclusive, so the next widget starts at bottom() + 1.
    EXPECT_EQ(view->entryList().y(), view->weekStrip().geometry().bottom() + 1);
    // The footer fills the full width at the bottom of the 640-pixel popover, with or without a
    // banner.
    EXPECT_EQ(view->footer().geometry(), QRect(0, 640 - FooterBand::height, 432, FooterBand::height));

    // An error text is what brings up the banner between the strip and the list.
    publish([](TrackerState& state) { state.lastError = QStringLiteral("The server could not be reached."); });
    layOut();
    ASSERT_TRUE(view->statusArea().showsBanner());
    EXPECT_EQ(view->statusArea().geometry().top(), view->weekStrip().geometry().bottom() + 1);
    EXPECT_EQ(view->statusArea().width(), 432);
    EXPECT_EQ(view->entryList().y(), view->statusArea().geometry().bottom() + 1);
    EXPECT_EQ(view->footer().geometry(), QRect(0, 640 - FooterBand::height, 432, FooterBand::height));

    view->statusArea().closeButton()->click();
    settle();
    layOut();
    EXPECT_FALSE(view->statusArea().showsBanner());
    EXPECT_EQ(view->entryList().y(), view->weekStrip().geometry().bottom() + 1);
}

TEST_F(TallyfernMenuBarViewTest, PreferencesClosesThePopoverBeforeTheSettingsComeAndQuitAsksTheHost)
{
    build();
    view->footer().preferencesButton()->click();
    // The popover is dismissed first, then the settings are asked for.
    EXPECT_EQ(hostCalls, (QStringList { QStringLiteral("dismiss"), QStringLiteral("settings") }));

    view->footer().accountButton()->click();
    QMenu* menu = view->footer().accountMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.back()->text(), QStringLiteral("Quit Tallyfern"));
    actions.back()->trigger();
    EXPECT_EQ(hostCalls.back(), QStringLiteral("quit"));
    // Closes the menu that opened from the account button.
    menu->close();
}

TEST_F(TallyfernMenuBarViewTest, TheComposerHangsAboveTheAddButtonInsideThePopoverAndAClickOutsideClosesIt)
{
    build();
    view->show();
    settle();
    view->footer().startButton()->click();
    QuickTimeEntryView* composer = view->composer();
    ASSERT_NE(composer, nullptr);
    EXPECT_TRUE(composer->isVisible());
    EXPECT_EQ(auxiliaryReports, std::vector<bool> { true });
    // placeIn gives the composer's rectangle in the view's coordinates: inside the popover, above
    // the add button, 390 pixels wide.
    const QRect placed = placeIn(*composer, *view);
    EXPECT_TRUE(view->rect().contains(placed)) << placed.y() << " " << placed.height();
    EXPECT_LE(placed.bottom(), placeIn(*view->footer().startButton(), *view).top());
    EXPECT_EQ(placed.width(), 390);

    // The list under it takes no click meanwhile: a click there closes the composer.
    QWidget* overlay = composer->parentWidget();
    // A point 4 pixels right of the composer, on the overlay that covers the list, closes the
    // composer instead of reaching the list.
    clickAt(*overlay, QPoint(placed.right() + 4, 4));
    EXPECT_FALSE(view->viewState().showingEntryComposer);
    EXPECT_EQ(view->composer(), nullptr);
    EXPECT_EQ(auxiliaryReports, (std::vector<bool> { true, false }));
    // The composer widget disappears from the children only after queued calls have run.
    finishQueuedCalls();
    EXPECT_TRUE(view->findChildren<QuickTimeEntryView*>().isEmpty());
}

TEST_F(TallyfernMenuBarViewTest, TheEditorHangsFromItsRowOneAtATimeAndGoesWithTheTracker)
{
    const TimeEntry first = onWorkDay(stoppedEntry("e1", "2024-03-05T01:00:00Z", 600), "2024-03-04T16:00:00Z");
    // Both entries fall on Tuesday's work day, so the list holds two rows.
    const TimeEntry second = onWorkDay(stoppedEntry("e2", "2024-03-05T00:30:00Z", 900), "2024-03-04T16:00:00Z");
    publish([&](TrackerState& state) { state.weekEntries = { first, second }; });
    build();
    view->show();
    settle();
    ASSERT_EQ(view->entryList().rowOrder().size(), 2);

    view->requestEditor(second);
    EditManualEntryView* editor = view->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->entry().id, QStringLiteral("e2"));
    // The popover is too small to keep the row clear of a form this tall: the editor stays inside it.
    EXPECT_TRUE(view->rect().contains(placeIn(*editor, *view)));

    // Another entry's editor takes its place; the same entry's keeps the open one.
    view->requestEditor(first);
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_EQ(view->editor()->entry().id, QStringLiteral("e1"));
    editor = view->editor();
    // Asking again for the entry already being edited keeps the same editor object.
    view->requestEditor(first);
    EXPECT_EQ(view->editor(), editor);

    // Escape inside it closes it, and the popover stays.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape sent to the editor closes only the editor and does not count as a dismissal.
    QApplication::sendEvent(editor, &escape);
    EXPECT_EQ(view->viewState().editingEntry, std::nullopt);
    EXPECT_EQ(view->editor(), nullptr);
    EXPECT_EQ(dismissals, 0);

    view->requestEditor(first);
    // An editor that is open when the tracker becomes unusable is closed.
    setReadiness([](auto& readiness) { readiness.canUseTracker = false; });
    EXPECT_EQ(view->editor(), nullptr);
}

TEST_F(TallyfernMenuBarViewTest, AShownViewWithARunningDayIsDestroyedWhole)
{
    // Bands told of their hiding while the view goes answer through it: it must still be whole.
    publish([](TrackerState& state) {
        state.currentEntry = onWorkDay(runningEntry("e1", "2024-03-05T01:00:00Z"), "2024-03-04T16:00:00Z");
    });
    build();
    view->show();
    settle();
    ASSERT_TRUE(view->ticker().isRunning());
    // Destroying the view while it is shown and ticking must leave no sleep pending on the fake
    // clock. Both the tick and the midnight wait are gone after queued calls finish.
    view.reset();
    finishQueuedCalls();
    EXPECT_EQ(clock.pendingSleepCount(), 0);
}

} // namespace
