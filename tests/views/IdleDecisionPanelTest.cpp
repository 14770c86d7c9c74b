/*
 * Tests ContextualIdleReview over a fake tracker model. Each test checks what the panel shows and
 * which resolveIdle command each decision sends. The fixture sets the model's state before
 * building the view around one idle prompt. Every state or readiness change is followed by
 * `finishQueuedCalls`, so the view has handled it before the test asserts. Enabling depends on the
 * readiness flag `canEditTime` and on the busy flags in TrackerState. ObservedModel lets a test
 * capture the panel at the instant a command starts. The panel's own action error is kept
 * separately from the model's `lastError`.
 */
#include "ContextualIdleReview.h"

#include "../menubar/PresenterTestSupport.h"
#include "../model/ModelTestSupport.h"
#include "DesktopAppearance.h"
#include "FakeTrackerModel.h"
#include "FixedAppearance.h"
#include "IdleDecisionPanel.h"
#include "IdleDecisionRowButton.h"
#include "ProcessEvents.h"
#include "ProgressSpinner.h"
#include "ProjectTaskPicker.h"
#include "TallyfernColors.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tallyfern;

namespace {

const Assignment website = acmeAssignment("p1:t1", "Website", "Design");
const Assignment mobile = acmeAssignment("p2:t2", "Mobile", "Testing");

// A model that notes what the panel shows at the moment a decision's command starts.
class ObservedModel : public FakeTrackerModel {
public:
    // When set, this is called before the call is passed to the fake, so it sees the panel as it
    // was when the decision started.
    std::function<void()> onResolve;
    QCoro::Task<void> resolveIdle(
        IdleResolution resolution, bool stopTimer, std::optional<Assignment> replacement) override
    {
        if (onResolve)
            onResolve();
        // The call is passed on so the fake still records its name and arguments for the
        // assertions.
        return FakeTrackerModel::resolveIdle(resolution, stopTimer, std::move(replacement));
    }
};

// The review of 125 minutes of idle time in a running Website · Design entry, over a model that
// lists two assignments and allows editing.
class IdleDecisionPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TrackerState state;
        // A running entry that began three hours before the prompt's instant, so there is a
        // current task line to show.
        state.currentEntry = makeEntry({ .start = "2025-01-13T07:00:00Z", .running = true });
        state.assignments = { website, mobile };
        model.setState(state);
        // The state is set before the view exists, so its first render already has the entry and
        // both assignments.
        view = std::make_unique<ContextualIdleReview>(model, prompt);
        view->resize(view->sizeHint());
        view->show();
        finishQueuedCalls();
    }

    void TearDown() override
    {
        // The view is destroyed before the final drain, and while the model still exists.
        view.reset();
        finishQueuedCalls();
    }

    void publish(const std::function<void(TrackerState&)>& change)
    {
        model.changeState(change);
        finishQueuedCalls();
    }

    void setCanEdit(bool canEdit)
    {
        FakeTrackerModel::Readiness readiness;
        readiness.canEditTime = canEdit;
        model.setReadiness(readiness);
        finishQueuedCalls();
    }

    IdleDecisionPanel& panel() const { return *view->panel(); }

    // The decision controls, for what enables them all alike.
    std::vector<QWidget*> decisionControls() const
    {
        // These four controls share one enabled state; the picker and the choice buttons are
        // checked on their own.
        return { panel().ignoreButton(), panel().continueRow(), panel().stopRow(), panel().addEntryRow() };
    }

    // 7500 idle seconds is 125 minutes, the figure in every title below.
    IdlePrompt prompt { QUuid::createUuid(), QStringLiteral("e1"), 7500, instantAt("2025-01-13T10:00:00Z") };
    ObservedModel model;
    std::unique_ptr<ContextualIdleReview> view;
};

TEST_F(IdleDecisionPanelTest, ShowsTheIdleTimeTheTaskAndTheThreeDecisions)
{
    EXPECT_EQ(panel().titleLabel()->text(), QStringLiteral("You've been idle for 125 minutes"));
    EXPECT_EQ(panel().ignoreButton()->toolTip(), QStringLiteral("Keep the recorded time and continue timing"));
    EXPECT_EQ(panel().taskLabel()->text(), QStringLiteral("Website \u00b7 Design"));
    EXPECT_TRUE(panel().taskLabel()->isVisible());
    EXPECT_FALSE(panel().connectNote()->isVisible());
    EXPECT_FALSE(panel().errorLabel()->isVisible());
    EXPECT_FALSE(panel().busyRow()->isVisible());
    EXPECT_FALSE(panel().choicePanel()->isVisible());
    EXPECT_EQ(panel().continueRow()->title(), QStringLiteral("Continue Timing and Remove 125 minutes"));
    EXPECT_TRUE(panel().continueRow()->detail().isEmpty());
    EXPECT_EQ(panel().stopRow()->title(), QStringLiteral("Stop Timer at Last Activity"));
    EXPECT_TRUE(panel().stopRow()->detail().startsWith(QStringLiteral("Removes all time since ")));
    EXPECT_EQ(panel().addEntryRow()->title(), QStringLiteral("Add 125 minutes as a New Entry"));
    for (QWidget* control : decisionControls())
        EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
    // The view takes the panel's fixed width and exactly the panel's height.
    EXPECT_EQ(view->width(), IdleDecisionPanel::panelWidth);
    EXPECT_EQ(view->sizeHint().height(), panel().sizeHint().height());

    // Without a current entry the task line goes; a name from outside stays plain text.
    publish([](TrackerState& state) { state.currentEntry.reset(); });
    EXPECT_FALSE(panel().taskLabel()->isVisible());
    // The markup in the task name must show literally, which the plain-text format ensures.
    publish([](TrackerState& state) { state.currentEntry = makeEntry({ .running = true, .taskName = "<b>Ops</b>" }); });
    EXPECT_EQ(panel().taskLabel()->text(), QStringLiteral("Website \u00b7 <b>Ops</b>"));
    EXPECT_EQ(panel().taskLabel()->textFormat(), Qt::PlainText);
}

TEST_F(IdleDecisionPanelTest, TheIdleTimeReadsUpToTheUsersReturnOnceTheModelHasIt)
{
    // The user came back five minutes after the detection: the idle time runs until then.
    IdlePrompt returned = prompt;
    returned.returnedAt = instantAt("2025-01-13T10:05:00Z");
    FakeTrackerModel::Readiness readiness;
    readiness.activeIdlePrompt = returned;
    model.setReadiness(readiness);
    finishQueuedCalls();
    EXPECT_EQ(panel().titleLabel()->text(), QStringLiteral("You've been idle for 130 minutes"));

    // Another idle period is not this panel's.
    IdlePrompt other = returned;
    // A different id marks another idle period, so its 60 seconds are ignored and the title stays
    // at 130.
    other.id = QUuid::createUuid();
    other.idleSeconds = 60;
    readiness.activeIdlePrompt = other;
    model.setReadiness(readiness);
    finishQueuedCalls();
    EXPECT_EQ(panel().titleLabel()->text(), QStringLiteral("You've been idle for 130 minutes"));
}

TEST_F(IdleDecisionPanelTest, EachDecisionSendsItsIdleCommand)
{
    struct Case {
        const char* name;
        std::function<void(IdleDecisionPanel&)> press;
        IdleResolution resolution;
        bool stop;
    };
    const Case cases[] = {
        { "ignore", [](IdleDecisionPanel& p) { p.ignoreButton()->click(); }, IdleResolution::keep, false },
        { "continue", [](IdleDecisionPanel& p) { p.continueRow()->click(); }, IdleResolution::remove, false },
        { "stop", [](IdleDecisionPanel& p) { p.stopRow()->click(); }, IdleResolution::remove, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.calls.clear();
        // Each recorded value is preset to the opposite of what is expected, so each expectation
        // proves the press wrote it.
        model.lastStopTimer = !c.stop;
        model.lastAssignment = website;
        c.press(panel());
        EXPECT_EQ(model.calls, QStringList { QStringLiteral("resolveIdle") });
        EXPECT_EQ(model.lastResolution, c.resolution);
        EXPECT_EQ(model.lastStopTimer, c.stop);
        // None of these three decisions carries an assignment.
        EXPECT_EQ(model.lastAssignment, std::nullopt);
    }
}

TEST_F(IdleDecisionPanelTest, AddEntryNeedsAChosenAssignmentAndCancelForgetsIt)
{
    // The add-entry row only opens the choice; it sends nothing yet.
    panel().addEntryRow()->click();
    EXPECT_TRUE(model.calls.isEmpty());
    ASSERT_TRUE(panel().choicePanel()->isVisible());
    EXPECT_FALSE(panel().continueRow()->isVisible());
    EXPECT_EQ(panel().choiceTitle()->text(), QStringLiteral("Add 125 minutes as a new entry"));
    EXPECT_EQ(panel().picker()->assignments(), (std::vector<Assignment> { website, mobile }));
    EXPECT_FALSE(panel().addEntryButton()->isEnabled());
    panel().addEntryButton()->click();
    // Neither the disabled button nor a direct `addEntry` call sends anything while no assignment
    // is chosen.
    panel().addEntry();
    EXPECT_TRUE(model.calls.isEmpty());

    // Emitting the picker's signal selects mobile without going through the picker's list.
    emit panel().picker()->selectionChanged(mobile.id);
    EXPECT_TRUE(panel().addEntryButton()->isEnabled());
    // The model's re-renders keep the panel's own choice.
    publish([](TrackerState& state) { state.note = QStringLiteral("typed elsewhere"); });
    ASSERT_TRUE(panel().choicePanel()->isVisible());
    EXPECT_EQ(panel().picker()->selectionID(), mobile.id);

    // A choice the model no longer lists cannot be sent.
    publish([](TrackerState& state) { state.assignments = { website }; });
    EXPECT_FALSE(panel().addEntryButton()->isEnabled());
    publish([](TrackerState& state) { state.assignments = { website, mobile }; });

    panel().cancelButton()->click();
    EXPECT_FALSE(panel().choicePanel()->isVisible());
    EXPECT_TRUE(panel().continueRow()->isVisible());
    EXPECT_TRUE(panel().assignmentID().isEmpty());
    panel().addEntryRow()->click();
    EXPECT_TRUE(panel().picker()->selectionID().isEmpty());
    EXPECT_FALSE(panel().addEntryButton()->isEnabled());

    emit panel().picker()->selectionChanged(mobile.id);
    panel().addEntryButton()->click();
    EXPECT_EQ(model.calls, QStringList { QStringLiteral("resolveIdle") });
    // Adding an entry reassigns the idle time to the chosen assignment and leaves the timer
    // running.
    EXPECT_EQ(model.lastResolution, IdleResolution::reassign);
    EXPECT_FALSE(model.lastStopTimer);
    EXPECT_EQ(model.lastAssignment, mobile);
    // The choice stays open until the host takes the panel away.
    EXPECT_TRUE(panel().choicePanel()->isVisible());
}

TEST_F(IdleDecisionPanelTest, WithoutEditingDecisionsAreOffAndTheNoteSaysWhyButCancelWorks)
{
    panel().addEntryRow()->click();
    emit panel().picker()->selectionChanged(mobile.id);
    // Editing is turned off while the choice is open and something is chosen.
    setCanEdit(false);

    EXPECT_TRUE(panel().connectNote()->isVisible());
    EXPECT_EQ(panel().connectNote()->text(),
        QStringLiteral("Connect and finish syncing to resolve this idle period. You can close this panel and "
                       "return later."));
    EXPECT_FALSE(panel().picker()->isEnabled());
    EXPECT_FALSE(panel().addEntryButton()->isEnabled());
    EXPECT_FALSE(panel().ignoreButton()->isEnabled());
    panel().addEntry();
    // Direct calls are refused too, not just the disabled buttons.
    panel().ignore();
    EXPECT_TRUE(model.calls.isEmpty());

    EXPECT_TRUE(panel().cancelButton()->isEnabled());
    panel().cancelButton()->click();
    EXPECT_FALSE(panel().choicePanel()->isVisible());
    for (QWidget* control : decisionControls())
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    panel().chooseAssignment();
    // Opening the choice is refused while editing is off.
    EXPECT_FALSE(panel().isChoosingAssignment());

    setCanEdit(true);
    EXPECT_FALSE(panel().connectNote()->isVisible());
    for (QWidget* control : decisionControls())
        EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();
}

TEST_F(IdleDecisionPanelTest, WhileBusyItShowsTheSavingRowAndTakesNoDecision)
{
    struct Case {
        const char* name;
        bool actionBusy;
        bool resolving;
    };
    // Either busy flag on its own is enough to show the saving row.
    for (const Case& c : { Case { "action busy", true, false }, Case { "resolving", false, true } }) {
        SCOPED_TRACE(c.name);
        publish([&](TrackerState& state) {
            state.isActionBusy = c.actionBusy;
            state.isResolvingIdle = c.resolving;
        });
        EXPECT_TRUE(panel().busyRow()->isVisible());
        EXPECT_TRUE(panel().spinner()->isSpinning());
        EXPECT_EQ(panel().busyRow()->findChild<QLabel*>()->text(), QStringLiteral("Saving your decision\u2026"));
        for (QWidget* control : decisionControls())
            EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
        // A direct call is refused while busy.
        panel().removeAndStop();
        EXPECT_TRUE(model.calls.isEmpty());
        publish([](TrackerState& state) {
            state.isActionBusy = false;
            state.isResolvingIdle = false;
        });
        EXPECT_FALSE(panel().busyRow()->isVisible());
    }

    // Busy with the choice open: nothing leaves it.
    panel().addEntryRow()->click();
    emit panel().picker()->selectionChanged(mobile.id);
    publish([](TrackerState& state) { state.isResolvingIdle = true; });
    EXPECT_FALSE(panel().cancelButton()->isEnabled());
    EXPECT_FALSE(panel().addEntryButton()->isEnabled());
    EXPECT_FALSE(panel().picker()->isEnabled());
    // While a resolve is running, even cancel is refused, so the choice stays open.
    panel().cancelChoice();
    EXPECT_TRUE(panel().isChoosingAssignment());
}

TEST_F(IdleDecisionPanelTest, AFailedDecisionKeepsItsErrorUntilTheNextDecisionStarts)
{
    const QString refusal = QStringLiteral("This idle period is too short to correct. Refresh and review again.");
    // With commands held, the stop command stays in progress until `releaseCommands`, leaving time
    // to publish an error and clear it.
    model.holdCommands = true;
    panel().stopRow()->click();
    // The model fails the command and the user dismisses its error before the command ends.
    publish([&](TrackerState& state) { state.lastError = refusal; });
    model.releaseCommands();
    finishQueuedCalls();
    model.clearError();
    finishQueuedCalls();

    // The view keeps the error reported during its own command even after the model's `lastError`
    // was cleared.
    EXPECT_EQ(view->actionError(), refusal);
    ASSERT_TRUE(panel().errorLabel()->isVisible());
    EXPECT_EQ(panel().errorLabel()->text(), refusal);
    EXPECT_EQ(panel().errorLabel()->accessibleName(), QStringLiteral("Idle review error: ") + refusal);
    EXPECT_EQ(panel().errorLabel()->palette().color(QPalette::WindowText), systemRed());

    // The flag starts true so that a `resolveIdle` that never runs also fails the expectation.
    bool errorShownAtStart = true;
    model.onResolve = [&] { errorShownAtStart = panel().errorLabel()->isVisible(); };
    panel().continueRow()->click();
    EXPECT_FALSE(errorShownAtStart);
    // A decision that ends without an error leaves none.
    model.releaseCommands();
    finishQueuedCalls();
    EXPECT_EQ(view->actionError(), std::nullopt);
    EXPECT_FALSE(panel().errorLabel()->isVisible());

    // Without an error of its own the panel shows the model's, as plain text.
    publish(
        [](TrackerState& state) { state.lastError = QStringLiteral("<i>Sign in before resolving idle time.</i>"); });
    EXPECT_EQ(panel().errorLabel()->text(), QStringLiteral("<i>Sign in before resolving idle time.</i>"));
    EXPECT_EQ(panel().errorLabel()->textFormat(), Qt::PlainText);
}

TEST_F(IdleDecisionPanelTest, APageLongErrorIsCutSoTheDecisionsStayInReach)
{
    // This is the height with no error, kept as a baseline.
    const int plainHeight = view->sizeHint().height();
    QString page;
    // Sixty paragraphs of HTML, far taller than the panel.
    for (int line = 0; line < 60; ++line)
        page += QStringLiteral("<p>The proxy server received an invalid response from an upstream server.</p>\n");
    publish([&](TrackerState& state) { state.lastError = page; });
    // The shortened label keeps the view within 200 pixels of the baseline and ends in an
    // ellipsis.
    EXPECT_LT(view->sizeHint().height(), plainHeight + 200);
    EXPECT_TRUE(panel().errorLabel()->text().endsWith(QStringLiteral("\u2026")));
    // The whole text, escaped, in the tooltip.
    EXPECT_EQ(panel().errorLabel()->toolTip(), page.toHtmlEscaped());
    // The accessible name carries the full raw text, unlike the shortened label.
    EXPECT_EQ(panel().errorLabel()->accessibleName(), QStringLiteral("Idle review error: ") + page);
}

TEST_F(IdleDecisionPanelTest, ACommandEndingAfterTheViewIsGoneChangesNothing)
{
    // The ignore command is still pending when the view is destroyed; an error is published and
    // the command released afterwards. The only check is that the one recorded call is still
    // there.
    model.holdCommands = true;
    panel().ignoreButton()->click();
    view.reset();
    publish([](TrackerState& state) { state.lastError = QStringLiteral("Refresh to load the current timer."); });
    model.releaseCommands();
    finishQueuedCalls();
    EXPECT_EQ(model.calls, QStringList { QStringLiteral("resolveIdle") });
}

// Screenshots for people to look at, under screenshots/ in the build folder.
TEST_F(IdleDecisionPanelTest, Screenshots)
{
    // TALLYFERN_BUILD_DIR comes from the build as a string literal joined to the folder name.
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    FixedAppearance appearance(Appearance::light);
    publish([](TrackerState& state) {
        state.lastError = QStringLiteral("The timer changed elsewhere. Review the updated task before correcting idle "
                                         "time.");
    });
    view->resize(view->sizeHint());
    const auto rows = keepLightAndDark(*view, appearance, folder, QStringLiteral("idle-decision-rows"));
    EXPECT_TRUE(rows.kept);
    EXPECT_EQ(rows.light.width(), IdleDecisionPanel::panelWidth);
    // A pixel near the bottom-left corner must match the panel colour in each appearance.
    EXPECT_EQ(QColor(rows.light.pixel(2, rows.light.height() - 2)).rgb(), tallyfernPanelColors().light.rgb());
    EXPECT_EQ(QColor(rows.dark.pixel(2, rows.dark.height() - 2)).rgb(), tallyfernPanelColors().dark.rgb());

    publish([](TrackerState& state) {
        state.lastError.reset();
        state.isResolvingIdle = true;
    });
    // Offline and busy at once, for one picture of both states.
    setCanEdit(false);
    view->resize(view->sizeHint());
    EXPECT_TRUE(keepLightAndDark(*view, appearance, folder, QStringLiteral("idle-decision-offline-busy")).kept);

    setCanEdit(true);
    publish([](TrackerState& state) { state.isResolvingIdle = false; });
    panel().addEntryRow()->click();
    emit panel().picker()->selectionChanged(mobile.id);
    finishQueuedCalls();
    view->resize(view->sizeHint());
    const auto choice = keepLightAndDark(*view, appearance, folder, QStringLiteral("idle-decision-add-entry"));
    EXPECT_TRUE(choice.kept);
    // With the choice open, that corner pixel shows the canvas colour rather than the panel's.
    EXPECT_EQ(QColor(choice.dark.pixel(2, choice.dark.height() - 2)).rgb(), tallyfernCanvasColors().dark.rgb());
}

} // namespace
