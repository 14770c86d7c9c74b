#include "ContextualIdleReview.h"
#include "FixedAppearance.h"
#include "IdleDecisionPanel.h"
#include "IdleDecisionRowButton.h"
#include "MenuBarController.h"
#include "PopoverControllerTestFixture.h"
#include "PopoverWindow.h"
#include "PresenterTestSupport.h"
#include "ProcessEvents.h"
#include "ProjectTaskPicker.h"
#include "ProjectTaskPickerSelector.h"
#include "StatusTestSupport.h"
#include "TallyfernMenuBarView.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

using namespace tallyfern;

namespace {

// The popover as the tray item's controller opens it for a returned idle period, with the
// popover's own root view and the real idle decision panel over a fake model.
class PopoverIdleDecisionSizeTest : public PopoverControllerTest {
protected:
    void SetUp() override
    {
        PopoverControllerTest::SetUp();
        startSignedIn([](TrackerState& state) {
            state.currentEntry = runningEntry("e-run", "2024-03-05T00:00:00Z");
            state.assignments
                = { acmeAssignment("p1:t1", "Website", "Design"), acmeAssignment("p2:t2", "Mobile", "Testing") };
        });
        prompt.returnedAt = instantAt("2024-03-05T01:55:00Z");
        setCanEdit(true);
    }

    void setCanEdit(bool canEdit)
    {
        FakeTrackerModel::Readiness readiness;
        readiness.activeIdlePrompt = prompt;
        readiness.canEditTime = canEdit;
        model.setReadiness(readiness);
    }

    PopoverWindow& popover() const { return controller->popover(); }
    IdleDecisionPanel* panel() const { return controller->popoverView().findChild<IdleDecisionPanel*>(); }

    // The popover window, the root and the panel all have the panel's natural height, once `shown`
    // (what the last change shows) holds.
    bool fitsOnce(const std::function<bool(IdleDecisionPanel&)>& shown) const
    {
        IdleDecisionPanel* current = panel();
        if (!current || !popover().isVisible() || !shown(*current))
            return false;
        const int natural = current->sizeHint().height();
        return popover().height() == natural && controller->popoverView().height() == natural
            && current->height() == natural;
    }

    IdlePrompt prompt { QUuid::createUuid(), QStringLiteral("e-run"), 1200, instantAt("2024-03-05T01:40:00Z") };
};

// The panel changes its height by itself (the add-entry choice swaps its rows for the picker), or
// one model change after the root has measured (the busy row, the connect note): the popover
// follows each.
TEST_F(PopoverIdleDecisionSizeTest, ThePopoverFollowsEveryHeightTheIdlePanelTakes)
{
    ASSERT_TRUE(processEventsUntil([&] { return fitsOnce([](IdleDecisionPanel&) { return true; }); }));
    EXPECT_EQ(controller->popoverView().currentScreen(), MenuBarScreen::idleDecision);
    const int rowsHeight = popover().height();

    struct Step {
        const char* name;
        std::function<void()> change;
        std::function<bool(IdleDecisionPanel&)> shown;
    };
    const Step steps[] = {
        { "the add-entry choice opens", [&] { panel()->addEntryRow()->click(); },
            [](IdleDecisionPanel& panel) { return panel.choicePanel()->isVisible(); } },
        { "a decision runs", [&] { model.changeState([](TrackerState& state) { state.isResolvingIdle = true; }); },
            [](IdleDecisionPanel& panel) { return panel.busyRow()->isVisible(); } },
        { "time cannot be edited", [&] { setCanEdit(false); },
            [](IdleDecisionPanel& panel) { return panel.connectNote()->isVisible(); } },
        { "the decision ended and time can be edited again",
            [&] {
                model.changeState([](TrackerState& state) { state.isResolvingIdle = false; });
                setCanEdit(true);
            },
            [](IdleDecisionPanel& panel) {
                return !panel.busyRow()->isVisible() && !panel.connectNote()->isVisible();
            } },
        { "the choice is cancelled", [&] { panel()->cancelButton()->click(); },
            [](IdleDecisionPanel& panel) { return panel.continueRow()->isVisible(); } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_TRUE(processEventsUntil([&] { return fitsOnce(step.shown); }))
            << "popover " << popover().height() << ", panel wants " << panel()->sizeHint().height();
        // Nothing of the choice is squeezed.
        for (const auto* selector : panel()->picker()->findChildren<ProjectTaskPickerSelector*>()) {
            if (selector->isVisible()) {
                EXPECT_EQ(selector->height(), selector->sizeHint().height());
            }
        }
    }
    EXPECT_EQ(popover().height(), rowsHeight);
}

// Screenshots for people to look at, under screenshots/ in the build folder: the popover with the
// add-entry choice open, and with it while a decision runs offline.
TEST_F(PopoverIdleDecisionSizeTest, Screenshots)
{
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    FixedAppearance appearance(Appearance::light);
    ASSERT_TRUE(processEventsUntil([&] { return fitsOnce([](IdleDecisionPanel&) { return true; }); }));

    panel()->addEntryRow()->click();
    ASSERT_TRUE(processEventsUntil(
        [&] { return fitsOnce([](IdleDecisionPanel& panel) { return panel.choicePanel()->isVisible(); }); }));
    EXPECT_TRUE(keepLightAndDark(popover(), appearance, folder, QStringLiteral("popover-idle-add-entry")).kept);

    model.changeState([](TrackerState& state) { state.isResolvingIdle = true; });
    setCanEdit(false);
    ASSERT_TRUE(processEventsUntil([&] {
        return fitsOnce(
            [](IdleDecisionPanel& panel) { return panel.busyRow()->isVisible() && panel.connectNote()->isVisible(); });
    }));
    EXPECT_TRUE(
        keepLightAndDark(popover(), appearance, folder, QStringLiteral("popover-idle-add-entry-offline-busy")).kept);
}

} // namespace
