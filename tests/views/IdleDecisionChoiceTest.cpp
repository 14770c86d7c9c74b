/*
 * Drives the idle decision panel with synthetic mouse presses at window positions, the way a user
 * would. The panel's callback appends each action and keeps the last assignment it received. The
 * test opens the add-entry choice, picks a project and then a task from the picker's result list,
 * cancels, and reopens the choice. It then checks that the reopened picker starts empty and that
 * only the later choice reaches the callback. `choose` relies on the picker moving its active
 * field from project to task, and then to none.
 */
#include "../model/ModelTestSupport.h"
#include "DesktopAppearance.h"
#include "IdleDecisionPanel.h"
#include "IdleDecisionRowButton.h"
#include "ProcessEvents.h"
#include "ProjectTaskPicker.h"
#include "ProjectTaskPickerOptions.h"
#include "ProjectTaskPickerPanel.h"
#include "ProjectTaskPickerSelector.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

using namespace tallyfern;

// gtest calls this when it prints a QString in a failed assertion, so values appear as quoted
// text.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Field = ProjectTaskPicker::Field;

// In the picker's project results, row 0 gives website and row 1 gives mobile, as the assertions
// after each `choose` show.
const Assignment website = acmeAssignment("p1:t1", "Website", "Design");
const Assignment mobile = acmeAssignment("p2:t2", "Mobile", "Testing");

// The panel at the top of a window tall enough for the picker's results under it, chosen from
// with the pointer as a user does.
class IdleDecisionChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The panel is parented to `window`, so the window owns and deletes it.
        panel = new IdleDecisionPanel(
            IdleDecisionPanel::Inputs {
                .prompt = IdlePrompt(QUuid::createUuid(), QStringLiteral("e1"), 600, instantAt("2025-01-13T10:00:00Z")),
                .assignments = { website, mobile },
                .canEdit = true,
            },
            [this](IdleDecisionAction action, std::optional<Assignment> assignment) {
                decisions.push_back(action);
                sent = std::move(assignment);
            },
            &window);
        // The zero-margin column with a stretch below pins the panel to the top, leaving the rest
        // of the 720-pixel height for the picker's results, so their option rows fall inside the
        // window where `childAt` can reach them.
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(panel);
        column->addStretch();
        window.resize(IdleDecisionPanel::panelWidth, 720);
        DesktopAppearance::follow(&window);
        window.show();
    }

    void TearDown() override { finishQueuedCalls(); }

    // A press and release at `point` of the window, delivered to what lies there as Qt finds it.
    void clickAt(QPoint point)
    {
        // `childAt` finds the deepest visible child under the point; the window itself takes the
        // click when no child is there.
        QWidget* target = window.childAt(point);
        if (!target)
            target = &window;
        // The event position must be in the target's own coordinates, and the global position is
        // derived from that.
        const QPointF local = target->mapFrom(&window, point);
        const QPointF global = target->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        // A release reports `Qt::NoButton` as the held buttons because nothing is pressed after
        // it, as in a real click.
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
    void click(QWidget* widget) { clickAt(widget->mapTo(&window, widget->rect().center())); }

    ProjectTaskPickerSelector* selector(Field field) const
    {
        // Selectors are looked up by object name, so renaming them in the picker breaks this
        // lookup with a null result.
        return panel->picker()->findChild<ProjectTaskPickerSelector*>(
            field == Field::project ? QStringLiteral("project-selector") : QStringLiteral("task-selector"));
    }

    void clickOption(int row)
    {
        ProjectTaskPickerPanel* results = panel->picker()->panel();
        // An ASSERT inside a void helper only leaves the helper; callers wrap `choose` in
        // ASSERT_NO_FATAL_FAILURE to stop the test.
        ASSERT_TRUE(results && results->isVisible());
        const QRect option = results->optionRect(row);
        // An empty rectangle means the row has no place in the results, for example a row past the
        // end.
        ASSERT_FALSE(option.isEmpty()) << "row " << row;
        clickAt(results->mapTo(&window, option.center()));
    }

    // Picks the project in `row` of the project results, then its first task.
    void choose(int projectRow)
    {
        click(selector(Field::project));
        clickOption(projectRow);
        // Clicking a project option moves the picker on to the task field; clicking a task ends
        // the choice with no active field.
        ASSERT_EQ(panel->picker()->activeField(), Field::task);
        clickOption(0);
        ASSERT_EQ(panel->picker()->activeField(), std::nullopt);
    }

    QWidget window;
    IdleDecisionPanel* panel = nullptr;
    std::vector<IdleDecisionAction> decisions;
    std::optional<Assignment> sent;
};

TEST_F(IdleDecisionChoiceTest, EachOpeningOfTheChoiceStartsWithNothingChosen)
{
    click(panel->addEntryRow());
    ASSERT_TRUE(panel->choicePanel()->isVisible());
    ASSERT_NO_FATAL_FAILURE(choose(1));
    ASSERT_EQ(panel->picker()->selectedAssignment(), mobile);
    // A chosen assignment is enough to enable the add-entry button.
    EXPECT_TRUE(panel->addEntryButton()->isEnabled());

    // Cancel forgets the choice, also in what the picker shows when the choice opens again.
    click(panel->cancelButton());
    ASSERT_FALSE(panel->choicePanel()->isVisible());
    click(panel->addEntryRow());
    ASSERT_TRUE(panel->choicePanel()->isVisible());
    EXPECT_EQ(panel->picker()->selectedAssignment(), std::nullopt);
    EXPECT_EQ(selector(Field::project)->title(), ProjectTaskPickerOptions::searchPlaceholder(Field::project));
    EXPECT_EQ(selector(Field::task)->title(), ProjectTaskPickerOptions::searchPlaceholder(Field::task));
    EXPECT_FALSE(selector(Field::task)->isEnabled());
    EXPECT_FALSE(panel->addEntryButton()->isEnabled());
    // Neither the cancel nor the choices made so far sent any decision through the callback.
    EXPECT_TRUE(decisions.empty());

    // A new choice there is the one sent.
    ASSERT_NO_FATAL_FAILURE(choose(0));
    EXPECT_EQ(panel->picker()->selectedAssignment(), website);
    click(panel->addEntryButton());
    // Only the add-entry press reaches the callback, exactly once.
    EXPECT_EQ(decisions, std::vector<IdleDecisionAction> { IdleDecisionAction::addEntry });
    EXPECT_EQ(sent, website);
}

} // namespace
