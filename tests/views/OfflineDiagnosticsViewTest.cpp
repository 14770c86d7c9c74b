/*
 * Tests OfflineDiagnosticsView placed in a column above a fixed-height widget. The view is driven
 * only through FakeTrackerModel state changes and button clicks. publish changes the state and
 * drains queued calls, so the view has updated before each check. The tests cover the view taking
 * no room when there is nothing to review, the archive button's enabled rule and its confirmation,
 * and one resolve button per refused action, kept by conflict id.
 */
#include "OfflineDiagnosticsView.h"

#include "FakeTrackerModel.h"
#include "ProcessEvents.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tallyfern;

namespace {

// Each conflict gets a fresh id, so two refusals with the same message are still distinct
// conflicts.
QueueConflict refused(const char* message)
{
    QueueConflict conflict;
    conflict.id = QUuid::createUuid();
    conflict.message = QString::fromUtf8(message);
    return conflict;
}

// The view as the review window places it: one item of a column, above something else.
class OfflineDiagnosticsViewTest : public ::testing::Test {
protected:
    // With zero margins and spacing, the widget below sits at y 0 exactly when the view takes no
    // room.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        view = new OfflineDiagnosticsView(model);
        column->addWidget(view);
        below = new QWidget(window.get());
        below->setFixedHeight(40);
        column->addWidget(below);
        column->addStretch(1);
        window->resize(400, 500);
        window->show();
        finishQueuedCalls();
    }

    void TearDown() override
    {
        window.reset();
        finishQueuedCalls();
    }

    void publish(const std::function<void(TrackerState&)>& change)
    {
        model.changeState(change);
        finishQueuedCalls();
    }

    template <class T> T* find(const char* name) const { return view->findChild<T*>(QString::fromLatin1(name)); }
    bool shows(QWidget* widget) const { return widget->isVisibleTo(window.get()); }

    // Finds a confirmation button by its visible text and returns null when none matches. A
    // confirmation must already be open, since confirmation() is dereferenced without a check.
    QAbstractButton* confirmationButton(const QString& title) const
    {
        for (QAbstractButton* button : view->confirmation()->buttons()) {
            if (button->text() == title)
                return button;
        }
        return nullptr;
    }

    FakeTrackerModel model;
    std::unique_ptr<QWidget> window;
    OfflineDiagnosticsView* view = nullptr;
    QWidget* below = nullptr;
};

// A conflict makes the view show and pushes the widget below down. Clearing the conflicts
// collapses the view back to no height.
TEST_F(OfflineDiagnosticsViewTest, NothingToReviewTakesNoRoom)
{
    EXPECT_FALSE(shows(view));
    EXPECT_EQ(below->y(), 0);
    publish([](TrackerState& state) { state.queueState.conflicts = { refused("The task is closed.") }; });
    EXPECT_TRUE(shows(view));
    EXPECT_GT(below->y(), 0);
    publish([](TrackerState& state) { state.queueState.conflicts.clear(); });
    EXPECT_FALSE(shows(view));
    EXPECT_EQ(below->y(), 0);
}

// Archive stays disabled while offline and while sign-in is needed. It is enabled only once online
// and signed in. Opening the web timesheet works even while offline.
TEST_F(OfflineDiagnosticsViewTest, AHeldBackSessionIsArchivedOnlyOnlineAndAfterConfirmation)
{
    const QString review = QStringLiteral("The computer clock moved backwards. Check 2 saved actions.");
    publish([&](TrackerState& state) {
        state.offlineReview = review;
        state.isOffline = true;
    });
    ASSERT_TRUE(shows(find<QLabel>("review")));
    EXPECT_EQ(find<QLabel>("review")->text(), review);
    auto* archive = find<QPushButton>("archive");
    EXPECT_EQ(archive->text(), QStringLiteral("I've corrected this in the web timesheet\u2026"));
    EXPECT_FALSE(archive->isEnabled());
    find<QPushButton>("openTimesheet")->click();
    EXPECT_EQ(model.calls, QStringList { QStringLiteral("openWebTimesheet") });

    publish([](TrackerState& state) {
        state.isOffline = false;
        state.offlineNeedsSignIn = true;
    });
    EXPECT_FALSE(archive->isEnabled());
    publish([](TrackerState& state) { state.offlineNeedsSignIn = false; });
    ASSERT_TRUE(archive->isEnabled());

    // Cancelled: nothing is archived.
    model.calls.clear();
    // The confirmation is window-modal. After Cancel it is gone, and no model call was made.
    archive->click();
    ASSERT_NE(view->confirmation(), nullptr);
    EXPECT_EQ(view->confirmation()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(view->confirmation()->windowTitle(), QStringLiteral("Archive this saved session?"));
    EXPECT_EQ(view->confirmation()->informativeText(),
        QStringLiteral("Only continue after correcting the web timesheet. These local actions will no longer be "
                       "replayed. An encrypted copy remains on this computer."));
    view->confirmation()->button(QMessageBox::Cancel)->click();
    finishQueuedCalls();
    EXPECT_EQ(view->confirmation(), nullptr);
    EXPECT_TRUE(model.calls.isEmpty());

    archive->click();
    ASSERT_NE(confirmationButton(QStringLiteral("Archive after correction")), nullptr);
    confirmationButton(QStringLiteral("Archive after correction"))->click();
    finishQueuedCalls();
    EXPECT_EQ(model.calls, QStringList { QStringLiteral("archiveOfflineReview") });

    // The review archived: its section and an open confirmation go with it.
    archive->click();
    ASSERT_NE(view->confirmation(), nullptr);
    // Removing the review while its confirmation is open must close the confirmation as well as
    // hide the view.
    publish([](TrackerState& state) { state.offlineReview.reset(); });
    finishQueuedCalls();
    EXPECT_EQ(view->confirmation(), nullptr);
    EXPECT_FALSE(shows(view));
}

// Rows are kept per conflict id. Each button resolves its own conflict, and the first button sits
// above the second. After the second conflict goes, the first button is the same object, so the
// rows are not rebuilt from scratch.
TEST_F(OfflineDiagnosticsViewTest, RefusedActionsWithTheSameMessageAreMarkedEachOnItsOwn)
{
    const QueueConflict first = refused("The task is closed.");
    const QueueConflict second = refused("The task is closed.");
    publish([&](TrackerState& state) { state.queueState.conflicts = { first, second }; });
    const QList<QLabel*> messages = view->findChildren<QLabel*>(QStringLiteral("conflictMessage"));
    ASSERT_EQ(messages.size(), 2);
    QPushButton* firstButton = view->resolveButton(first.id);
    QPushButton* secondButton = view->resolveButton(second.id);
    ASSERT_NE(firstButton, nullptr);
    ASSERT_NE(secondButton, nullptr);
    EXPECT_NE(firstButton, secondButton);
    EXPECT_LT(firstButton->mapTo(window.get(), QPoint()).y(), secondButton->mapTo(window.get(), QPoint()).y());

    secondButton->click();
    finishQueuedCalls();
    // lastConflict records which conflict the click asked to resolve.
    EXPECT_EQ(model.lastConflict, second);
    publish([&](TrackerState& state) { state.queueState.conflicts = { first }; });
    EXPECT_EQ(view->resolveButton(second.id), nullptr);
    // The remaining row is the one it was.
    EXPECT_EQ(view->resolveButton(first.id), firstButton);
    firstButton->click();
    finishQueuedCalls();
    EXPECT_EQ(model.lastConflict, first);
    // Each of the two clicks made exactly one resolveConflict call.
    EXPECT_EQ(model.calls.count(QStringLiteral("resolveConflict")), 2);
}

} // namespace
