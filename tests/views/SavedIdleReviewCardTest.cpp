/*
 * Drives the real SavedIdleReviewCard widget over FakeTrackerModel. Each test sets the fake's
 * answer for the entry load, opens a card for one prompt, then inspects named child widgets and
 * the calls the model recorded. The fake can hold commands and release them later, so tests can
 * see the card in the middle of a load or after the card is destroyed. Each action is followed by
 * finishQueuedCalls so that queued work settles before the assertions.
 */
#include "SavedIdleReviewCard.h"

#include "../menubar/PresenterTestSupport.h"
#include "FakeTrackerModel.h"
#include "ProcessEvents.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace tallyfern;

namespace {

const QString reconnect = QStringLiteral("Reconnect to load this saved entry.");

class SavedIdleReviewCardTest : public ::testing::Test {
protected:
    // The card goes first so that held commands released afterwards reach no card, then the queue
    // is drained so nothing carries into the next test.
    void TearDown() override
    {
        card.reset();
        model.releaseCommands();
        finishQueuedCalls();
    }

    // Replaces any previous card and records edits in edited instead of opening an editor. The
    // drain lets the first load finish unless the model holds commands.
    void open()
    {
        card = std::make_unique<SavedIdleReviewCard>(
            model, prompt, [this](const TimeEntry& entry) { edited.push_back(entry); });
        card->resize(400, card->sizeHint().height());
        card->show();
        finishQueuedCalls();
    }

    // Only canEditTime is set; every other readiness field keeps its default-constructed value.
    void setReadiness(bool canEditTime)
    {
        FakeTrackerModel::Readiness readiness;
        readiness.canEditTime = canEditTime;
        model.setReadiness(readiness);
        finishQueuedCalls();
    }

    template <class T> T* find(const char* name) const { return card->findChild<T*>(QString::fromLatin1(name)); }
    // Uses visibility relative to the card, so the answer does not depend on the top-level window.
    bool shows(const char* name) const { return find<QWidget>(name)->isVisibleTo(card.get()); }
    // Counts the entry loads the card has asked the model for.
    int loads() const { return static_cast<int>(model.calls.count(QStringLiteral("entryForIdleReview"))); }

    // Finds a button of the open confirmation box by its visible text, or nullptr when none
    // matches.
    QAbstractButton* confirmationButton(const QString& title) const
    {
        for (QAbstractButton* button : card->confirmation()->buttons()) {
            if (button->text() == title)
                return button;
        }
        return nullptr;
    }

    FakeTrackerModel model;
    IdlePrompt prompt { QUuid::createUuid(), QStringLiteral("e1"), 600, instantAt("2025-01-13T10:00:00Z") };
    std::unique_ptr<SavedIdleReviewCard> card;
    std::vector<TimeEntry> edited;
};

TEST_F(SavedIdleReviewCardTest, TheRowAndItsExplanationFollowTheEntryAndTheModel)
{
    struct Case {
        const char* name;
        EntryShape entry;
        bool canEditTime;
        bool keep;
        bool edit;
        const char* explanation; // none: hidden
    };
    // A running entry blocks both actions whatever the readiness. A stopped entry with edits
    // waiting blocks both and gives the sync explanation. Unresolved source times block only Edit
    // and hide the explanation.
    const Case cases[] = {
        { "running", { .running = true }, true, false, false, "Stop this timer before reviewing its saved duration." },
        { "stopped while edits wait", {}, false, false, false,
            "Reconnect and finish syncing before correcting this entry." },
        { "unresolved source times", { .unresolved = true }, true, true, false, nullptr },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        setReadiness(test.canEditTime);
        model.idleReviewAnswer = makeEntry(test.entry);
        open();
        ASSERT_TRUE(shows("entryTitle"));
        EXPECT_EQ(find<QPushButton>("keep")->isEnabled(), test.keep);
        EXPECT_EQ(find<QPushButton>("edit")->isEnabled(), test.edit);
        EXPECT_EQ(shows("explanation"), test.explanation != nullptr);
        if (test.explanation) {
            EXPECT_EQ(find<QLabel>("explanation")->text(), QString::fromUtf8(test.explanation));
        }
        // The load was asked for this card's own prompt.
        EXPECT_EQ(model.lastPrompt, prompt);
    }
}

TEST_F(SavedIdleReviewCardTest, AFailedLoadOffersARetryAndSupportAndARetryThatWorksShowsTheEntry)
{
    // A string answer makes the fake's load fail with that message.
    model.idleReviewAnswer = reconnect;
    open();
    EXPECT_FALSE(shows("entryTitle"));
    ASSERT_TRUE(shows("error"));
    EXPECT_EQ(find<QLabel>("error")->text(), reconnect);
    // Plain text keeps the message from being read as rich text.
    EXPECT_EQ(find<QLabel>("error")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shows("retry"));
    ASSERT_TRUE(shows("share"));
    EXPECT_TRUE(shows("dismiss"));

    find<QPushButton>("share")->click();
    finishQueuedCalls();
    EXPECT_TRUE(model.calls.contains(QStringLiteral("exportOfflineDetails")));
    EXPECT_EQ(model.lastFlag, true);

    // The retry is held: the card is loading again and shows neither the error nor the dismissal.
    model.holdCommands = true;
    model.idleReviewAnswer = makeEntry({ .note = "Sign-up form" });
    find<QPushButton>("retry")->click();
    // Progress shows at once on the click, before any queued work runs.
    EXPECT_TRUE(shows("progress"));
    EXPECT_FALSE(shows("error"));
    EXPECT_FALSE(shows("retry"));
    EXPECT_FALSE(shows("dismiss"));
    model.releaseCommands();
    finishQueuedCalls();
    // Two loads: the failed one and the retry.
    EXPECT_EQ(loads(), 2);
    EXPECT_FALSE(shows("progress"));
    EXPECT_FALSE(shows("error"));
    EXPECT_FALSE(shows("share"));
    ASSERT_TRUE(shows("entryTitle"));
    EXPECT_EQ(find<QLabel>("entryTitle")->text(), QStringLiteral("Website \u00b7 Design"));
    EXPECT_EQ(find<QLabel>("note")->text(), QStringLiteral("Sign-up form"));
}

TEST_F(SavedIdleReviewCardTest, ALoadThatEndsAfterItsCardIsGoneIsDropped)
{
    model.holdCommands = true;
    model.idleReviewAnswer = makeEntry({});
    open();
    EXPECT_TRUE(shows("progress"));
    EXPECT_FALSE(shows("dismiss"));
    // The card is destroyed while its load is held; releasing it afterwards starts no further
    // load, so the count stays at 1.
    card.reset();
    model.releaseCommands();
    finishQueuedCalls();
    EXPECT_EQ(loads(), 1);

    // The same held load reaches a card that is still there.
    open();
    model.releaseCommands();
    finishQueuedCalls();
    EXPECT_TRUE(shows("entryTitle"));
}

TEST_F(SavedIdleReviewCardTest, KeepEditAndADismissalThatMustBeConfirmed)
{
    const TimeEntry entry = makeEntry({});
    model.idleReviewAnswer = entry;
    open();
    find<QPushButton>("keep")->click();
    finishQueuedCalls();
    EXPECT_EQ(model.calls.last(), QStringLiteral("keepReviewedIdle"));
    EXPECT_EQ(model.lastPrompt, prompt);
    find<QPushButton>("edit")->click();
    // Edit hands over the loaded entry at once, with no queued calls drained first.
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited.front(), entry);
    // None of the card's buttons is auto-default, so Return inside the card triggers none of them.
    for (const char* name : { "keep", "edit", "dismiss", "retry", "share" })
        EXPECT_FALSE(find<QPushButton>(name)->autoDefault()) << name;

    // Cancelled: nothing is dismissed.
    model.calls.clear();
    find<QPushButton>("dismiss")->click();
    ASSERT_NE(card->confirmation(), nullptr);
    EXPECT_EQ(card->confirmation()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(card->confirmation()->isVisible());
    EXPECT_EQ(card->confirmation()->windowTitle(), QStringLiteral("Dismiss this saved review?"));
    EXPECT_EQ(card->confirmation()->informativeText(),
        QStringLiteral(
            "This removes only this reminder from this computer. It does not delete or change recorded time."));
    ASSERT_NE(confirmationButton(QStringLiteral("Cancel")), nullptr);
    confirmationButton(QStringLiteral("Cancel"))->click();
    finishQueuedCalls();
    // After Cancel the confirmation is cleared and no call reaches the model.
    EXPECT_EQ(card->confirmation(), nullptr);
    EXPECT_TRUE(model.calls.isEmpty());

    find<QPushButton>("dismiss")->click();
    ASSERT_NE(confirmationButton(QStringLiteral("Dismiss review")), nullptr);
    confirmationButton(QStringLiteral("Dismiss review"))->click();
    finishQueuedCalls();
    EXPECT_EQ(model.calls, QStringList { QStringLiteral("dismissSavedIdleReview") });
    EXPECT_EQ(model.lastPrompt, prompt);
    EXPECT_EQ(card->confirmation(), nullptr);

    // While a command runs, the dismissal and the row wait.
    TrackerState busy;
    busy.isActionBusy = true;
    model.setState(busy);
    finishQueuedCalls();
    EXPECT_FALSE(find<QPushButton>("dismiss")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("keep")->isEnabled());
}

} // namespace
