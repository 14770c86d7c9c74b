#include "DeleteEntryConfirmationView.h"
#include "EntryListArea.h"
#include "FixedAppearance.h"
#include "FooterBand.h"
#include "MenuBarViewTestFixture.h"
#include "OfflineSyncStatusView.h"
#include "PopoverModalLayer.h"
#include "SavedTimeReviewView.h"
#include "StartDayChoiceView.h"
#include "VioletIconButton.h"

#include <QDir>
#include <QPushButton>

using namespace tallyfern;

namespace {

// Tuesday 2024-03-05 in Singapore starts at 16:00 UTC the day before.
constexpr const char* today = "2024-03-04T16:00:00Z";
constexpr const char* yesterday = "2024-03-03T16:00:00Z";

// The prompt cards, the saved-time review and the list keys of the popover's root.
class PopoverPromptsTest : public TallyfernMenuBarViewTest {
protected:
    void open(const std::vector<TimeEntry>& entries)
    {
        publish([&](TrackerState& state) { state.weekEntries = entries; });
        build();
        view->show();
        settle();
    }

    // Sends a plain key to the popover; whether something took it.
    bool key(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
        return event.isAccepted();
    }

    void showDay(const char* dayStart)
    {
        view->updateViewState([&](MenuBarViewState& state) { state.selectedDate = instantAt(dayStart); });
    }

    void setBusy(bool busy)
    {
        publish([&](TrackerState& state) { state.isActionBusy = busy; });
    }

    int callCount(const char* name) const { return static_cast<int>(model.calls.count(QString::fromLatin1(name))); }
};

TEST_F(PopoverPromptsTest, TheDeleteCardAsksOnADimmedLayerAndOnlyItsButtonDeletes)
{
    const TimeEntry entry = onWorkDay(stoppedEntry("e1", "2024-03-05T01:00:00Z", 600), today);
    open({ entry });
    view->requestDeletion(entry);
    DeleteEntryConfirmationView* card = view->deletePrompt();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(auxiliaryReports, std::vector<bool> { true });
    // The layer covers the whole popover and the card sits in its middle.
    EXPECT_EQ(view->promptLayer()->geometry(), view->rect());
    EXPECT_EQ(placeIn(*card, *view).center().x(), view->rect().center().x());

    // Nothing under the layer can be reached, and a click on the layer does nothing.
    QWidget* addButton = view->footer().startButton();
    const QPoint onAdd = placeIn(*addButton, *view).center();
    EXPECT_EQ(view->childAt(onAdd), view->promptLayer());
    const QPoint onRow = placeIn(*view->entryList().rowWidget(QStringLiteral("e1")), *view).center();
    EXPECT_EQ(view->childAt(onRow), view->promptLayer());
    clickAt(*view->promptLayer(), onAdd);
    EXPECT_FALSE(view->viewState().showingEntryComposer);
    EXPECT_EQ(view->deletePrompt(), card);

    // Return never deletes; Escape cancels without closing the popover.
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(callCount("deleteEntry"), 0);
    EXPECT_EQ(view->deletePrompt(), card);
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(view->deletePrompt(), nullptr);
    EXPECT_EQ(view->promptLayer(), nullptr);
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(auxiliaryReports, (std::vector<bool> { true, false }));

    // While a command runs neither button works, nor does Escape.
    view->requestDeletion(entry);
    setBusy(true);
    card = view->deletePrompt();
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->cancelButton()->isEnabled());
    EXPECT_FALSE(card->deleteButton()->isEnabled());
    key(Qt::Key_Escape);
    EXPECT_EQ(view->deletePrompt(), card);

    setBusy(false);
    ASSERT_TRUE(card->deleteButton()->isEnabled());
    card->deleteButton()->click();
    EXPECT_EQ(view->deletePrompt(), nullptr);
    EXPECT_EQ(callCount("deleteEntry"), 1);
    ASSERT_TRUE(model.lastEntry);
    EXPECT_EQ(model.lastEntry->id, QStringLiteral("e1"));
}

TEST_F(PopoverPromptsTest, ContinuingAnEarlierDayAsksWhichDayAndReturnStartsToday)
{
    const TimeEntry earlier = onWorkDay(stoppedEntry("e1", "2024-03-04T01:00:00Z", 600), yesterday);
    open({ earlier });
    showDay(yesterday);

    // Down selects the day's first entry; Return continues it, which for an earlier day asks.
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(view->viewState().selectedEntryID, QStringLiteral("e1"));
    EXPECT_TRUE(key(Qt::Key_Return));
    StartDayChoiceView* card = view->startDayPrompt();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->dayLabel(), QStringLiteral("Yesterday"));
    EXPECT_EQ(callCount("resumeTimer") + callCount("startToday"), 0);

    // The list keys wait while the card shows.
    EXPECT_FALSE(key(Qt::Key_Up));
    EXPECT_EQ(view->viewState().selectedEntryID, QStringLiteral("e1"));

    // Escape cancels; the popover stays.
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(view->startDayPrompt(), nullptr);
    EXPECT_EQ(dismissals, 0);

    // The start goes to the day of the entry that runs afterwards.
    publish([&](TrackerState& state) {
        state.currentEntry = onWorkDay(runningEntry("e2", "2024-03-05T02:00:00Z"), today);
    });
    // Another current entry drops the selection.
    EXPECT_EQ(view->viewState().selectedEntryID, std::nullopt);
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_NE(view->startDayPrompt(), nullptr);
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(view->startDayPrompt(), nullptr);
    EXPECT_EQ(callCount("startToday"), 1);
    EXPECT_EQ(view->viewState().selectedDate, instantAt(today));
}

TEST_F(PopoverPromptsTest, TheStartDayCardStartsOnTheEntrysOwnDayAndAFailedStartTodayStaysPut)
{
    const TimeEntry earlier = onWorkDay(stoppedEntry("e1", "2024-03-04T01:00:00Z", 600), yesterday);
    open({ earlier });
    showDay(yesterday);

    view->requestStartChoice(earlier);
    ASSERT_NE(view->startDayPrompt(), nullptr);
    view->startDayPrompt()->startOnOriginalDayButton()->click();
    EXPECT_EQ(view->startDayPrompt(), nullptr);
    EXPECT_EQ(callCount("resumeTimer"), 1);

    model.commandAnswer = false;
    view->requestStartChoice(earlier);
    view->startDayPrompt()->startTodayButton()->click();
    EXPECT_EQ(callCount("startToday"), 1);
    EXPECT_EQ(view->startDayPrompt(), nullptr);
    EXPECT_EQ(view->viewState().selectedDate, instantAt(yesterday));

    // Where the work cannot start today, Return does nothing.
    setReadiness([](auto& readiness) { readiness.canStartToday = false; });
    view->requestStartChoice(earlier);
    ASSERT_NE(view->startDayPrompt(), nullptr);
    EXPECT_FALSE(view->startDayPrompt()->startTodayButton()->isEnabled());
    key(Qt::Key_Return);
    EXPECT_EQ(callCount("startToday"), 1);
    EXPECT_NE(view->startDayPrompt(), nullptr);
}

TEST_F(PopoverPromptsTest, TheDeleteCardWinsAndTheStartDayCardFollowsIt)
{
    const TimeEntry entry = onWorkDay(stoppedEntry("e1", "2024-03-04T01:00:00Z", 600), yesterday);
    open({ entry });
    view->requestStartChoice(entry);
    view->requestDeletion(entry);
    ASSERT_NE(view->deletePrompt(), nullptr);
    EXPECT_EQ(view->startDayPrompt(), nullptr);
    view->deletePrompt()->cancelButton()->click();
    EXPECT_EQ(view->deletePrompt(), nullptr);
    EXPECT_NE(view->startDayPrompt(), nullptr);
}

TEST_F(PopoverPromptsTest, TheStartDayCardGoesWithTheTrackerAndWithADismissRequest)
{
    const TimeEntry entry = onWorkDay(stoppedEntry("e1", "2024-03-04T01:00:00Z", 600), yesterday);
    open({ entry });

    // A close request of the tray item's controller takes the card away.
    view->requestStartChoice(entry);
    ASSERT_NE(view->startDayPrompt(), nullptr);
    presentation.dismissAuxiliary();
    EXPECT_EQ(view->startDayPrompt(), nullptr);
    EXPECT_FALSE(view->isAuxiliaryPresented());

    // Signing out takes the tracker and the card with it, and the popover can close again.
    view->requestStartChoice(entry);
    ASSERT_TRUE(view->isAuxiliaryPresented());
    publish([](TrackerState& state) { state.authState = AuthState::signedOut(); });
    EXPECT_EQ(view->currentScreen(), MenuBarScreen::signedOut);
    EXPECT_FALSE(view->viewState().entryPendingStartChoice);
    EXPECT_FALSE(view->isAuxiliaryPresented());
    EXPECT_EQ(auxiliaryReports.back(), false);
    key(Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);

    // So does a session that expired.
    publish([](TrackerState& state) { state.authState = AuthState::signedIn(session()); });
    view->requestStartChoice(entry);
    setReadiness([](auto& readiness) { readiness.requiresSignIn = true; });
    EXPECT_FALSE(view->isAuxiliaryPresented());
}

TEST_F(PopoverPromptsTest, ReturnStopsTheSelectedRunningEntryOrContinuesAStoppedOneOfToday)
{
    const TimeEntry running = onWorkDay(runningEntry("run", "2024-03-05T01:30:00Z"), today);
    const TimeEntry stopped = onWorkDay(stoppedEntry("done", "2024-03-05T01:00:00Z", 600), today);
    publish([&](TrackerState& state) { state.currentEntry = running; });
    open({ stopped });

    // Nothing selected: the key goes on.
    EXPECT_FALSE(key(Qt::Key_Return));
    EXPECT_FALSE(key(Qt::Key_Space));

    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(view->viewState().selectedEntryID, QStringLiteral("run"));
    model.holdCommands = true;
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_EQ(callCount("stopTimer"), 1);
    EXPECT_EQ(view->viewState().stoppingEntryID, QStringLiteral("run"));
    model.releaseCommands();
    settle();
    EXPECT_EQ(view->viewState().stoppingEntryID, std::nullopt);
    model.holdCommands = false;

    // While a command runs, or while the running entry's start waits, the toggle refuses.
    setBusy(true);
    EXPECT_FALSE(key(Qt::Key_Return));
    setBusy(false);
    publish([](TrackerState& state) { state.pendingStartActionID = QUuid::createUuid(); });
    EXPECT_FALSE(key(Qt::Key_Return));
    EXPECT_EQ(callCount("stopTimer"), 1);
    publish([](TrackerState& state) { state.pendingStartActionID.reset(); });

    // A stopped entry of today resumes at once, without a card.
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(view->viewState().selectedEntryID, QStringLiteral("done"));
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(view->viewState().selectedEntryID, QStringLiteral("done"));
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(callCount("resumeTimer"), 1);
    EXPECT_EQ(view->startDayPrompt(), nullptr);

    // An empty day clears the selection and still takes the key.
    showDay(yesterday);
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(view->viewState().selectedEntryID, std::nullopt);
}

TEST_F(PopoverPromptsTest, TheBannersReviewOpensTheSavedTimeReviewUntilItIsDoneOrClosed)
{
    publish([](TrackerState& state) { state.offlineReview = QStringLiteral("The clock moved backwards."); });
    open({});
    QPushButton* review = nullptr;
    for (QPushButton* button : view->offlineBanner().findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Review"))
            review = button;
    }
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(review->isVisible());

    const auto openReview = [&] {
        review->click();
        ASSERT_NE(view->savedReview(), nullptr);
        EXPECT_TRUE(view->isAuxiliaryPresented());
    };
    openReview();
    // Hung from the popover's top edge, at its own size.
    EXPECT_EQ(placeIn(*view->savedReview(), *view), QRect(0, 0, 432, 560));
    EXPECT_EQ(auxiliaryReports, std::vector<bool> { true });

    // Its own "Done".
    static_cast<QPushButton*>(view->savedReview())->click();
    EXPECT_EQ(view->savedReview(), nullptr);
    EXPECT_EQ(auxiliaryReports, (std::vector<bool> { true, false }));

    // Escape, without closing the popover.
    openReview();
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(view->savedReview(), nullptr);
    EXPECT_EQ(dismissals, 0);

    // A close request, and the tracker becoming unusable.
    openReview();
    presentation.dismissAuxiliary();
    EXPECT_EQ(view->savedReview(), nullptr);
    openReview();
    setReadiness([](auto& readiness) { readiness.canUseTracker = false; });
    EXPECT_EQ(view->savedReview(), nullptr);
}

TEST_F(PopoverPromptsTest, WithoutAReviewTheBannerOffersNone)
{
    publish([](TrackerState& state) { state.offlineReview = QStringLiteral("The clock moved backwards."); });
    build(TallyfernMenuBarView::Screens {});
    view->show();
    settle();
    for (QPushButton* button : view->offlineBanner().findChildren<QPushButton*>())
        EXPECT_FALSE(button->text() == QStringLiteral("Review") && button->isVisible());
}

TEST_F(PopoverPromptsTest, Screenshots)
{
    // The delete card over a day with entries, and the offline banner above the list.
    FixedAppearance appearance(Appearance::light);
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const TimeEntry first = onWorkDay(stoppedEntry("e1", "2024-03-05T01:00:00Z", 1800), today);
    const TimeEntry second = onWorkDay(stoppedEntry("e2", "2024-03-05T00:00:00Z", 2700), today);
    publish([](TrackerState& state) { state.isOffline = true; });
    open({ first, second });
    ASSERT_TRUE(view->offlineBanner().isVisible());
    EXPECT_TRUE(keepLightAndDark(*view, appearance, folder, QStringLiteral("popover-offline-banner")).kept);

    view->requestDeletion(first);
    ASSERT_NE(view->deletePrompt(), nullptr);
    const auto shots = keepLightAndDark(*view, appearance, folder, QStringLiteral("popover-delete-card"));
    EXPECT_TRUE(shots.kept);
    // The tracker shows through the dimmed layer, darker than without it.
    const QPoint corner(4, 4);
    EXPECT_LT(qGray(shots.light.pixel(corner)), 235);
}

TEST_F(PopoverPromptsTest, TheSavedTimeReviewHangsFromTheTopOverTheDimmedTracker)
{
    FixedAppearance appearance(Appearance::light);
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    publish([](TrackerState& state) {
        state.offlineReview = QStringLiteral("Saved offline time needs review: the computer clock moved backwards.");
    });
    TallyfernMenuBarView::Screens screens = availableScreens();
    screens.savedReview = [this](SecondTicker& ticker, std::function<void()> dismiss, QWidget* parent) {
        return new SavedTimeReviewView(model, ticker, std::move(dismiss), {}, parent);
    };
    build(std::move(screens));
    view->show();
    settle();
    view->updateViewState([](MenuBarViewState& state) { state.showingSavedReview = true; });
    auto* review = qobject_cast<SavedTimeReviewView*>(view->savedReview());
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(placeIn(*review, *view), QRect(0, 0, 432, 560));
    settle();
    EXPECT_TRUE(keepLightAndDark(*view, appearance, folder, QStringLiteral("popover-saved-review")).kept);

    review->doneButton()->click();
    EXPECT_EQ(view->savedReview(), nullptr);
    EXPECT_FALSE(view->isAuxiliaryPresented());
}

} // namespace
