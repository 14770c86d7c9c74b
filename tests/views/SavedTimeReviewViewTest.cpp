/*
 * Exercises the whole SavedTimeReviewView window over FakeTrackerModel with a fake clock. State
 * changes are published through the model, the view rebuilds its card list from the saved idle
 * prompts, and each card loads its entry through the model. The dismiss callback only counts, so
 * the view stays open after Done or Escape and later steps can still inspect it. Tests reach cards
 * through cards() and their children by object name.
 */
#include "SavedTimeReviewView.h"

#include "../menubar/PresenterTestSupport.h"
#include "EditManualEntryView.h"
#include "FakeClock.h"
#include "FakeTrackerModel.h"
#include "FixedAppearance.h"
#include "OfflineDiagnosticsView.h"
#include "ProcessEvents.h"
#include "SavedIdleReviewCard.h"
#include "SecondTicker.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tallyfern;

namespace {

// A saved prompt detected at 10:00 UTC whose idle period was observed from 9:50 UTC.
IdlePrompt savedPrompt(const char* entryID)
{
    IdlePrompt prompt(QUuid::createUuid(), QString::fromLatin1(entryID), 600, instantAt("2025-01-13T10:00:00Z"));
    prompt.observedFrom = instantAt("2025-01-13T09:50:00Z");
    return prompt;
}

// The review window over a fake model whose entries load at once, on the UTC calendar with the
// assignment the entries are tracked on.
class SavedTimeReviewViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed now, a UTC organization calendar and the one assignment the entries use; every
        // load answers a 5430-second entry with a note.
        clock.setNow(instantAt("2025-01-13T12:00:00Z"));
        TrackerState state;
        state.organizationTimeSettings = OrganizationTimeSettings(QStringLiteral("UTC"), 1);
        state.assignments = { acmeAssignment("p1:t1", "Website", "Design") };
        model.setState(state);
        model.idleReviewAnswer = makeEntry({ .seconds = 5430, .note = "Sign-up form" });
    }

    void TearDown() override
    {
        view.reset();
        model.releaseCommands();
        finishQueuedCalls();
    }

    void open()
    {
        // The dismiss callback only counts closes; the view is not deleted.
        view = std::make_unique<SavedTimeReviewView>(model, ticker, [this] { ++dismissals; });
        view->show();
        finishQueuedCalls();
    }

    // Changes the fake's state through the callback, then drains the queue so the view has reacted
    // before the test checks it.
    void publish(const std::function<void(TrackerState&)>& change)
    {
        model.changeState(change);
        finishQueuedCalls();
    }

    bool shows(const char* name) const
    {
        return view->findChild<QWidget*>(QString::fromLatin1(name))->isVisibleTo(view.get());
    }
    QPushButton* cardButton(int card, const char* name) const
    {
        return view->cards().at(card)->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    int loads() const { return static_cast<int>(model.calls.count(QStringLiteral("entryForIdleReview"))); }

    static void press(QWidget* target, Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    FakeClock clock;
    FakeTrackerModel model;
    SecondTicker ticker { clock };
    std::unique_ptr<SavedTimeReviewView> view;
    int dismissals = 0;
};

TEST_F(SavedTimeReviewViewTest, ListsTheSavedPeriodsButTheLiveOneAndKeepsCardsWhileTheirPeriodsAreSaved)
{
    const IdlePrompt a = savedPrompt("e1");
    const IdlePrompt b = savedPrompt("e2");
    FakeTrackerModel::Readiness readiness;
    // Readiness names B active while the state's idlePrompt is B, so B gets no card and the
    // waiting line shows.
    readiness.activeIdlePrompt = b;
    model.setReadiness(readiness);
    publish([&](TrackerState& state) {
        state.savedIdlePrompts = { a, b };
        state.idlePrompt = b;
    });
    open();
    EXPECT_EQ(view->size(), QSize(432, 560));
    ASSERT_EQ(view->cards().size(), 1u);
    EXPECT_EQ(view->cards().front()->prompt(), a);
    EXPECT_TRUE(shows("idleWaiting"));
    EXPECT_FALSE(shows("allReviewed"));
    EXPECT_FALSE(shows("error"));
    EXPECT_EQ(loads(), 1);

    // Other changes keep the card and its loaded entry; the error shows above it.
    SavedIdleReviewCard* card = view->cards().front();
    publish([](TrackerState& state) { state.lastError = QStringLiteral("Couldn't keep the reviewed time."); });
    // Clearing the state's idlePrompt alone gives B a card, even though readiness still names B
    // active.
    publish([&](TrackerState& state) { state.idlePrompt.reset(); });
    ASSERT_EQ(view->cards().size(), 2u);
    // A's card is the same object, not rebuilt, so its entry is not loaded again; the second load
    // is B's.
    EXPECT_EQ(view->cards().front(), card);
    EXPECT_EQ(view->cards().back()->prompt(), b);
    EXPECT_LT(view->cards().front()->y(), view->cards().back()->y());
    EXPECT_EQ(loads(), 2);
    ASSERT_TRUE(shows("error"));
    EXPECT_EQ(
        view->findChild<QLabel*>(QStringLiteral("error"))->text(), QStringLiteral("Couldn't keep the reviewed time."));

    // Kept periods leave; with nothing left, the closing line shows.
    publish([&](TrackerState& state) { state.savedIdlePrompts = { b }; });
    ASSERT_EQ(view->cards().size(), 1u);
    EXPECT_EQ(view->cards().front()->prompt(), b);
    publish([&](TrackerState& state) {
        state.savedIdlePrompts.clear();
        state.lastError.reset();
    });
    EXPECT_TRUE(view->cards().empty());
    EXPECT_TRUE(shows("allReviewed"));
    EXPECT_FALSE(shows("error"));
    EXPECT_FALSE(view->diagnostics()->isVisibleTo(view.get()));
    // With no card and no error, the closing line shows and the diagnostics do not; removing cards
    // loads nothing.
    EXPECT_EQ(loads(), 2);
}

TEST_F(SavedTimeReviewViewTest, SavingTheEditorKeepsTheReviewedPeriodAndReturnsToTheList)
{
    const IdlePrompt a = savedPrompt("e1");
    publish([&](TrackerState& state) { state.savedIdlePrompts = { a }; });
    open();
    ASSERT_EQ(view->cards().size(), 1u);
    cardButton(0, "edit")->click();
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_TRUE(view->editor()->isVisible());
    EXPECT_FALSE(shows("list"));
    EXPECT_EQ(view->editor()->entry().id, QStringLiteral("e1"));

    model.calls.clear();
    // The edit is saved, the reviewed period is kept, and only then does the card that returns
    // with the list load its entry again, in that order.
    view->editor()->saveChanges();
    finishQueuedCalls();
    // The list comes back with its card loading the entry again.
    EXPECT_EQ(model.calls,
        (QStringList { QStringLiteral("updateManualEntry"), QStringLiteral("keepReviewedIdle"),
            QStringLiteral("entryForIdleReview") }));
    EXPECT_EQ(model.lastPrompt, a);
    EXPECT_EQ(view->editor(), nullptr);
    EXPECT_TRUE(shows("list"));

    // The model drops the kept period: its card goes.
    publish([](TrackerState& state) { state.savedIdlePrompts.clear(); });
    EXPECT_TRUE(view->cards().empty());
    // An emptied list does not close the window.
    EXPECT_EQ(dismissals, 0);
}

TEST_F(SavedTimeReviewViewTest, DoneAndEscapeAnywhereCloseTheWindowAndTheEditorsCloseReturnsToTheList)
{
    publish([&](TrackerState& state) { state.savedIdlePrompts = { savedPrompt("e1") }; });
    open();
    // Done is not auto-default, so Return does not close the window by accident.
    EXPECT_FALSE(view->doneButton()->autoDefault());
    view->doneButton()->click();
    EXPECT_EQ(dismissals, 1);
    // Escape on the window dismisses it as Done does. The view is still there because the callback
    // only counts.
    press(view.get(), Qt::Key_Escape);
    EXPECT_EQ(dismissals, 2);
    // Return presses no button by accident.
    press(cardButton(0, "keep"), Qt::Key_Return);
    EXPECT_EQ(dismissals, 2);
    EXPECT_FALSE(model.calls.contains(QStringLiteral("keepReviewedIdle")));

    cardButton(0, "edit")->click();
    ASSERT_NE(view->editor(), nullptr);
    // Escape inside the editor's note field dismisses the whole window, not just the editor.
    press(view->editor()->noteField(), Qt::Key_Escape);
    EXPECT_EQ(dismissals, 3);

    // Leaving the editor brings the list back with its card, loaded again.
    view->editor()->closeEditor();
    finishQueuedCalls();
    EXPECT_EQ(view->editor(), nullptr);
    EXPECT_TRUE(shows("list"));
    ASSERT_EQ(view->cards().size(), 1u);
    EXPECT_EQ(loads(), 2);
}

// Screenshots for people to look at, under screenshots/ in the build folder: the window with one
// loaded card, a held-back session and a refused action, and with that card's entry in the editor,
// light and dark.
TEST_F(SavedTimeReviewViewTest, Screenshot)
{
    // Output goes under the build folder's screenshots directory, which is created if missing.
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    FixedAppearance appearance(Appearance::light);
    publish([](TrackerState& state) {
        state.savedIdlePrompts = { savedPrompt("e1") };
        state.offlineReview = QStringLiteral("Saved offline time needs review: the computer clock moved backwards "
                                             "while a timer ran.");
        QueueConflict conflict;
        conflict.id = QUuid::createUuid();
        conflict.message = QStringLiteral("The server refused a saved stop: the task \u201cDesign\u201d is closed.");
        state.queueState.conflicts = { conflict };
    });
    open();
    // keepLightAndDark returns the light and dark images and whether they were kept.
    const auto [light, dark, kept] = keepLightAndDark(*view, appearance, folder, QStringLiteral("saved-time-review"));
    EXPECT_TRUE(kept);
    EXPECT_EQ(light.size(), QSize(432, 560));

    // The card's entry open in the editor, in place of the list.
    appearance.set(Appearance::light);
    cardButton(0, "edit")->click();
    finishQueuedCalls();
    EXPECT_TRUE(keepLightAndDark(*view, appearance, folder, QStringLiteral("saved-time-review-editor")).kept);
}

} // namespace
