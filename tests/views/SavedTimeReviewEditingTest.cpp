#include "SavedTimeReviewView.h"

#include "../menubar/PresenterTestSupport.h"
#include "DurationTextField.h"
#include "EditManualEntryView.h"
#include "FakeClock.h"
#include "FakeTrackerModel.h"
#include "FormCloseButton.h"
#include "FormFooter.h"
#include "FormHeader.h"
#include "ProcessEvents.h"
#include "SavedIdleReviewCard.h"
#include "SecondTicker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tallyfern;

namespace {

const QString update = QStringLiteral("updateManualEntry");
const QString keep = QStringLiteral("keepReviewedIdle");

// The review window with its own entry editor over a fake model, dismissed as the popover does it:
// the window goes on a later turn. One saved idle period, whose entry loads at once.
class SavedTimeReviewEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setNow(instantAt("2025-01-13T12:00:00Z"));
        TrackerState state;
        state.organizationTimeSettings = OrganizationTimeSettings(QStringLiteral("UTC"), 1);
        state.assignments = { acmeAssignment("p1:t1", "Website", "Design") };
        state.savedIdlePrompts = { prompt };
        model.setState(state);
        model.idleReviewAnswer = makeEntry({ .seconds = 5430, .note = "Sign-up form" });
    }

    void TearDown() override
    {
        delete view;
        model.holdCommands = false;
        model.releaseCommands();
        finishQueuedCalls();
    }

    void open()
    {
        view = new SavedTimeReviewView(model, ticker, [this] { view->deleteLater(); });
        view->show();
        finishQueuedCalls();
    }

    // The card's "Edit this entry": the editor in place of the list.
    EditManualEntryView* edit()
    {
        view->cards().at(0)->findChild<QPushButton*>(QStringLiteral("edit"))->click();
        EditManualEntryView* editor = view->editor();
        EXPECT_NE(editor, nullptr);
        return editor;
    }

    // What closed goes, as it does on the popover's next turn.
    static void takeDownClosed()
    {
        finishQueuedCalls();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void press(QWidget* target, Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    const IdlePrompt prompt { QUuid::createUuid(), QStringLiteral("e1"), 600, instantAt("2025-01-13T10:00:00Z") };
    FakeClock clock;
    FakeTrackerModel model;
    SecondTicker ticker { clock };
    QPointer<SavedTimeReviewView> view;
};

// However the editor or the review goes while the editor's save runs, the save's end still keeps
// the reviewed period; otherwise the edited entry's idle time would come back for review and be
// taken off a second time.
TEST_F(SavedTimeReviewEditingTest, ASaveThatEndsAfterTheEditorOrTheReviewClosedStillKeepsThePeriod)
{
    struct Case {
        const char* name;
        std::function<void(SavedTimeReviewView&, EditManualEntryView&)> close;
        bool reviewStays;
    };
    const std::vector<Case> cases = {
        { "Done", [](SavedTimeReviewView& review, EditManualEntryView&) { review.doneButton()->click(); }, false },
        { "Escape in the editor",
            [](SavedTimeReviewView&, EditManualEntryView& editor) { press(editor.noteField(), Qt::Key_Escape); },
            false },
        { "the host takes the review away", [](SavedTimeReviewView& review, EditManualEntryView&) { delete &review; },
            false },
        { "the editor's close button",
            [](SavedTimeReviewView&, EditManualEntryView& editor) { editor.header()->closeButton()->click(); }, true },
    };
    for (const bool saved : { true, false }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (saved ? ", saved" : ", refused"));
            model.commandAnswer = saved;
            open();
            const QPointer<EditManualEntryView> editor = edit();
            ASSERT_NE(editor, nullptr);
            model.calls.clear();
            model.holdCommands = true;
            editor->footer()->actionButton()->click();
            ASSERT_EQ(model.calls, QStringList { update });

            c.close(*view, *editor);
            takeDownClosed();
            EXPECT_EQ(editor, nullptr);
            EXPECT_EQ(view != nullptr, c.reviewStays);

            model.lastPrompt.reset();
            model.holdCommands = false;
            model.releaseCommands();
            finishQueuedCalls();
            // The list that comes back loads its card again.
            model.calls.removeAll(QStringLiteral("entryForIdleReview"));
            EXPECT_EQ(model.calls, saved ? QStringList({ update, keep }) : QStringList { update });
            EXPECT_EQ(model.lastPrompt, saved ? std::optional<IdlePrompt>(prompt) : std::nullopt);
            if (view) {
                EXPECT_EQ(view->editor(), nullptr);
                EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("list"))->isVisibleTo(view));
            }
            delete view;
        }
    }
}

// Back from the editor, the cards hold what the server holds now: the next "Edit this entry"
// starts from the edited entry, so a save that changes nothing writes nothing old back.
TEST_F(SavedTimeReviewEditingTest, TheListComesBackWithCardsThatLoadTheirEntriesAgain)
{
    const auto loads = [this] { return model.calls.count(QStringLiteral("entryForIdleReview")); };
    open();
    ASSERT_EQ(loads(), 1);
    EditManualEntryView* editor = edit();
    ASSERT_NE(editor, nullptr);
    editor->noteField()->setPlainText(QStringLiteral("Sign-up form, reviewed"));
    editor->durationField()->setText(QStringLiteral("1:20"));
    // What the server holds after the save; the fake's keep leaves the period saved, as a keep the
    // model refuses does.
    model.idleReviewAnswer = makeEntry({ .seconds = 4800, .note = "Sign-up form, reviewed" });
    editor->footer()->actionButton()->click();
    finishQueuedCalls();
    ASSERT_EQ(view->editor(), nullptr);
    EXPECT_EQ(loads(), 2);

    editor = edit();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->noteField()->toPlainText(), QStringLiteral("Sign-up form, reviewed"));
    editor->footer()->actionButton()->click();
    finishQueuedCalls();
    EXPECT_EQ(model.lastEditNote, QStringLiteral("Sign-up form, reviewed"));
    EXPECT_EQ(model.lastDurationSeconds, 4800);

    // Leaving the editor without a save loads them again too.
    edit()->header()->closeButton()->click();
    finishQueuedCalls();
    EXPECT_EQ(loads(), 4);
    ASSERT_EQ(view->cards().size(), 1u);
    EXPECT_EQ(view->cards().front()->prompt(), prompt);
}

} // namespace
