/*
 * Drives a shown ProjectTaskPicker as a user would, with synthetic clicks and keys sent to
 * whatever widget lies under a point. It checks what the two selectors show, and how each selector
 * opens a panel under the picker whose search field takes the focus one turn later. It checks that
 * picking a project moves on to its tasks and picking a task closes the panel, and what else
 * closes the panel. It also checks that the owner's updates neither count as picks nor reset the
 * scroll position of the list. Shown builds the window, records picks and button clicks, and holds
 * the helpers every test uses.
 */
#include "ProjectTaskPicker.h"

#include "AnchoredOverlay.h"
#include "DesktopAppearance.h"
#include "FixedAppearance.h"
#include "ProcessEvents.h"
#include "ProjectTaskPickerPanel.h"
#include "ProjectTaskPickerSelector.h"
#include "TallyfernColors.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tallyfern;

// Lets gtest print QString values as quoted text in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Field = ProjectTaskPicker::Field;

Assignment assignment(const QString& id, const QString& projectID, const QString& projectName,
    const QString& clientName, const QString& taskName)
{
    // These are built the same way as the assignments in the options test: taskID is task-
    // followed by the id.
    return Assignment { .id = id,
        .projectID = projectID,
        .projectName = projectName,
        .clientName = clientName,
        .taskID = QStringLiteral("task-") + id,
        .taskName = taskName };
}

// Two projects, the first with two tasks that are not next to each other.
const Assignment A = assignment("a", "p1", "Website", "Acme Corp", "Design");
const Assignment B = assignment("b", "p2", "Mobile App", "Bolt Ltd", "Testing");
const Assignment C = assignment("c", "p1", "Website", "Acme Corp", "Build");
// In the order A, B, C, project p1 comes first through A, and C comes after B.
const std::vector<Assignment> ABC { A, B, C };

// The window's own key handling: whatever reaches it, and its shortcuts' chance to act first.
class Window : public QWidget {
public:
    std::vector<int> keysReached;

protected:
    // Any key that gets this far is recorded and accepted, so a test can check that no key leaked
    // out of the picker's panel to the window.
    void keyPressEvent(QKeyEvent* event) override
    {
        keysReached.push_back(event->key());
        event->accept();
    }
};

// A picker at the top of a window the size of the popover's form, with a field that has the
// keyboard focus before the picker is used and a button where the panel does not reach.
struct Shown {
    Window window;
    // before, picker and bottomButton are children of window, which is declared first and deletes
    // them when the Shown goes away.
    QLineEdit* before = new QLineEdit(&window);
    ProjectTaskPicker* picker;
    QPushButton* bottomButton = new QPushButton(QStringLiteral("Below"), &window);
    int bottomClicks = 0;
    // Every id the picker emits through selectionChanged, in order; changes made by the owner
    // should add nothing here.
    std::vector<QString> picked;

    explicit Shown(std::vector<Assignment> assignments, const QString& selectionID = QString())
        : picker(new ProjectTaskPicker(std::move(assignments), selectionID, &window))
    {
        // With 18-pixel margins on both sides, the picker gets 390 − 36 = 354 pixels, which is the
        // width expected of the panel.
        window.resize(390, 460);
        window.setAutoFillBackground(true);
        DesktopAppearance::follow(&window);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(18, 18, 18, 18);
        column->setSpacing(12);
        column->addWidget(before);
        column->addWidget(picker);
        // The stretch pushes the button to the bottom of the window, below where the panel
        // reaches.
        column->addStretch();
        column->addWidget(bottomButton);
        QObject::connect(bottomButton, &QPushButton::clicked, [this] { ++bottomClicks; });
        QObject::connect(
            picker, &ProjectTaskPicker::selectionChanged, [this](const QString& id) { picked.push_back(id); });
        window.show();
        window.activateWindow();
        // Keyboard focus only lands in the active window, so the window must be active before the
        // line edit is given the focus.
        EXPECT_TRUE(processEventsUntil([this] { return window.isActiveWindow(); }));
        // The line edit holds the focus before the picker is used, so a test can see the focus
        // return to it when the panel closes.
        before->setFocus();
    }

    ProjectTaskPickerSelector* selector(Field field) const
    {
        // Selectors are found by object name, project-selector or task-selector, anywhere under
        // the window.
        return window.findChild<ProjectTaskPickerSelector*>(
            field == Field::project ? QStringLiteral("project-selector") : QStringLiteral("task-selector"));
    }
    ProjectTaskPickerPanel* panel() const { return picker->panel(); }
    QLineEdit* search() const { return panel() ? panel()->searchField() : nullptr; }
    // Returns false both when no panel exists and when one exists but is hidden.
    bool panelShown() const { return panel() && panel()->isVisible(); }

    // A press and release at `point` of the window, delivered to what lies there as Qt finds it
    // (overlays and their masks included); unaccepted presses go on to the parents.
    void clickAt(QPoint point)
    {
        QWidget* target = window.childAt(point);
        // When no child lies at the point, the window itself receives the click; local and global
        // positions are then worked out for whichever target was found.
        if (!target)
            target = &window;
        const QPointF local = target->mapFrom(&window, point);
        const QPointF global = target->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        // The release carries no held buttons, as after a real release.
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
    void click(QWidget* widget) { clickAt(widget->mapTo(&window, widget->rect().center())); }
    void clickOption(int row)
    {
        const QRect rect = panel()->optionRect(row);
        // An empty rectangle would send the click to the wrong place, so the test stops there
        // instead.
        ASSERT_FALSE(rect.isEmpty()) << "row " << row;
        clickAt(panel()->mapTo(&window, rect.center()));
    }

    // Typed into the focused widget, one key at a time.
    void type(const QString& text)
    {
        for (const QChar character : text) {
            // The key code is 0 and the character travels as the event's text, which is what a
            // line edit inserts.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        }
    }
    // A key as the window system delivers it: the shortcut check first, then the key itself;
    // whether a shortcut could still act on it.
    bool pressKey(int key)
    {
        QWidget* focused = QApplication::focusWidget();
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::NoModifier);
        // Qt creates events already accepted; ignoring the override first means the key counts as
        // claimed only when a widget accepts the override itself.
        override.ignore();
        QApplication::sendEvent(focused, &override);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(focused, &press);
        // Returns true when nothing claimed the key, meaning that a shortcut of the window could
        // still have taken it.
        return !override.isAccepted();
    }

    // The listed rows: title (and client in the project panel), marked or not.
    std::vector<QString> rows() const
    {
        std::vector<QString> made;
        const QAbstractItemModel* model = panel()->optionList()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            QString line = index.data().toString();
            // Qt::UserRole + 1 holds whether the row is marked as selected, and a marked row gets
            // a check mark appended.
            if (index.data(Qt::UserRole + 1).toBool())
                line += QStringLiteral(" ✓");
            made.push_back(line);
        }
        return made;
    }
    QLabel* noMatch() const
    {
        // The first visible label in the panel is taken to be the no-match text.
        for (QLabel* label : panel()->findChildren<QLabel*>())
            if (label->isVisible())
                return label;
        return nullptr;
    }

    void openAndWaitForFocus(Field field)
    {
        click(selector(field));
        ASSERT_EQ(picker->activeField(), field);
        // The search field takes the focus a turn after the panel opens, so events are processed
        // until it has the focus.
        ASSERT_TRUE(processEventsUntil([this] { return search()->hasFocus(); }));
    }
};

std::vector<QString> texts(std::initializer_list<const char*> list)
{
    std::vector<QString> made;
    for (const char* each : list)
        made.push_back(QString::fromUtf8(each));
    return made;
}

} // namespace

TEST(ProjectTaskPicker, TheSelectorsShowTheChosenAssignmentOrTheirPlaceholders)
{
    const Assignment noClient = assignment("n", "p3", "Internal & Ops", "", "Email <triage>");
    struct Case {
        const char* name;
        std::vector<Assignment> assignments;
        QString selectionID;
        QString projectTitle;
        std::optional<QString> clientLine;
        QString taskTitle;
        bool taskEnabled;
    };
    // Without a chosen assignment, both selectors show their search placeholders and the task
    // selector is disabled. The client line is absent then, but it is an empty text when the
    // chosen assignment has no client.
    const Case cases[] = {
        { "empty list", {}, QString(), "Search projects…", std::nullopt, "Search tasks…", false },
        { "id not listed", ABC, "gone", "Search projects…", std::nullopt, "Search tasks…", false },
        { "chosen", ABC, "c", "Website", QStringLiteral("Acme Corp"), "Build", true },
        // A chosen assignment without a client still has the client's line, empty.
        { "no client, names as typed", { noClient }, "n", "Internal & Ops", QString(""), "Email <triage>", true },
    };
    for (const Case& c : cases) {
        Shown shown(c.assignments, c.selectionID);
        EXPECT_EQ(shown.selector(Field::project)->title(), c.projectTitle) << c.name;
        EXPECT_EQ(shown.selector(Field::project)->subtitle(), c.clientLine) << c.name;
        EXPECT_EQ(shown.selector(Field::task)->title(), c.taskTitle) << c.name;
        EXPECT_EQ(shown.selector(Field::task)->isEnabled(), c.taskEnabled) << c.name;
        EXPECT_EQ(shown.selector(Field::project)->accessibleName(), QStringLiteral("Project"));
        EXPECT_EQ(shown.selector(Field::task)->accessibleName(), QStringLiteral("Task"));
        // The first label under the picker is its heading.
        EXPECT_EQ(shown.picker->findChild<QLabel*>()->text(), QStringLiteral("Project & task"));
    }
    // A taller row carries the client line.
    Shown chosen(ABC, "c");
    Shown none(ABC);
    EXPECT_GE(chosen.selector(Field::project)->height(), 50);
    EXPECT_GE(none.selector(Field::project)->height(), 42);
    // With a choice, the project selector carries the client line and is at least 50 pixels tall;
    // without a choice it is at least 42 pixels and strictly shorter.
    EXPECT_LT(none.selector(Field::project)->height(), chosen.selector(Field::project)->height());
}

TEST(ProjectTaskPicker, KeepsShowingTheLastAssignmentSeenUnderTheChosenID)
{
    const Assignment renamedC = assignment("c", "p1", "Website v2", "Acme Corp", "Build v2");
    Shown shown(ABC, "c");
    ProjectTaskPicker& picker = *shown.picker;

    // The owner's id leaves the list: C stays, and its project's tasks stay on offer.
    picker.setSelectionID(QStringLiteral("gone"));
    // The id gone is not listed, so C, the last assignment seen, stays the selection.
    EXPECT_EQ(picker.selectedAssignment(), C);
    shown.openAndWaitForFocus(Field::task);
    // C's project p1 still offers A's Design and C's Build, with Build marked.
    EXPECT_EQ(shown.rows(), texts({ "Design", "Build ✓" }));

    // The list loses C: what is left of its project is listed, then nothing.
    picker.setSelectionID(QStringLiteral("c"));
    picker.setAssignments({ A, B });
    EXPECT_EQ(shown.selector(Field::task)->title(), QStringLiteral("Build"));
    // With C gone from the list, the selector still names Build, and only Design is left to list
    // from p1, unmarked.
    EXPECT_EQ(shown.rows(), texts({ "Design" }));
    picker.setAssignments({ B });
    // B belongs to another project, so the task panel has nothing left to list and shows its
    // no-match text.
    EXPECT_EQ(shown.noMatch()->text(), QStringLiteral("No matching tasks"));

    // C comes back renamed among other ids: the selectors follow it, and keep the new names when it
    // leaves again.
    picker.setAssignments({ B, renamedC });
    EXPECT_EQ(shown.selector(Field::project)->title(), QStringLiteral("Website v2"));
    picker.setAssignments({ B });
    // The kept copy is now the renamed C, so Build v2 stays after C leaves the list again.
    EXPECT_EQ(shown.selector(Field::task)->title(), QStringLiteral("Build v2"));

    // Nothing was kept and the id is not listed: placeholders, until the list brings the id.
    Shown unknown(ABC, "d");
    EXPECT_EQ(unknown.picker->selectedAssignment(), std::nullopt);
    const Assignment D = assignment("d", "p4", "Research", "Delta", "Reading");
    unknown.picker->setAssignments({ A, D });
    unknown.picker->setAssignments({ A });
    // D was seen once under the chosen id, so it stays the selection after the list drops it, and
    // the task selector becomes enabled.
    EXPECT_EQ(unknown.picker->selectedAssignment(), D);
    EXPECT_TRUE(unknown.selector(Field::task)->isEnabled());
    EXPECT_TRUE(shown.picked.empty()) << "the owner's changes are not picks";
}

TEST(ProjectTaskPicker, ASelectorOpensItsPanelUnderThePickerAndTheSearchFieldTakesTheFocusATurnLater)
{
    Shown shown(ABC, "c");
    ASSERT_TRUE(shown.before->hasFocus());
    shown.click(shown.selector(Field::project));

    ASSERT_EQ(shown.picker->activeField(), Field::project);
    ASSERT_TRUE(shown.panelShown());
    EXPECT_TRUE(shown.selector(Field::project)->isOpen());
    // Both rectangles are mapped to window coordinates so that their edges can be compared.
    const QRect panel(shown.panel()->mapTo(&shown.window, QPoint(0, 0)), shown.panel()->size());
    const QRect picker(shown.picker->mapTo(&shown.window, QPoint(0, 0)), shown.picker->size());
    EXPECT_EQ(panel.left(), picker.left());
    // QRect::bottom is the last row inside the picker, so +1 is the first row under it, and the
    // panel's top lies AnchoredOverlay::gap pixels further down.
    EXPECT_EQ(panel.top(), picker.bottom() + 1 + AnchoredOverlay::gap);
    // 354 is the picker's width: 390 minus the two 18-pixel margins.
    EXPECT_EQ(panel.width(), 354);
    EXPECT_EQ(shown.search()->objectName(), QStringLiteral("project-search-field"));
    EXPECT_EQ(shown.search()->placeholderText(), QStringLiteral("Search projects…"));
    // The project panel lists one row per project and marks Website, the project of the chosen C.
    EXPECT_EQ(shown.rows(), texts({ "Website ✓", "Mobile App" }));
    // Not yet: the field is focused once the panel is in place.
    EXPECT_FALSE(shown.search()->hasFocus());
    EXPECT_EQ(shown.picker->focusedField(), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return shown.search()->hasFocus(); }));
    EXPECT_EQ(shown.picker->focusedField(), Field::project);

    // The other selector, reached through the open panel's overlay, switches panels.
    shown.type(QStringLiteral("web"));
    // The query web typed in the project panel is not carried over, so the task panel opens with
    // an empty search.
    shown.click(shown.selector(Field::task));
    ASSERT_EQ(shown.picker->activeField(), Field::task);
    EXPECT_EQ(shown.search()->objectName(), QStringLiteral("task-search-field"));
    EXPECT_EQ(shown.search()->placeholderText(), QStringLiteral("Search tasks…"));
    EXPECT_EQ(shown.search()->text(), QString());
    EXPECT_EQ(shown.rows(), texts({ "Design", "Build ✓" }));
    ASSERT_TRUE(processEventsUntil([&] { return shown.picker->focusedField() == Field::task; }));

    // Its selector again closes it, and the focus goes back at once.
    shown.click(shown.selector(Field::task));
    EXPECT_EQ(shown.picker->activeField(), std::nullopt);
    EXPECT_EQ(shown.picker->focusedField(), std::nullopt);
    EXPECT_FALSE(shown.panelShown());
    EXPECT_FALSE(shown.selector(Field::task)->isOpen());
    // Closing gives the focus back to the field that held it before the panel opened.
    EXPECT_TRUE(shown.before->hasFocus());
    EXPECT_TRUE(shown.picked.empty());
}

TEST(ProjectTaskPicker, PickingAProjectMovesOnToItsTasksAndPickingATaskChoosesItAndCloses)
{
    Shown shown(ABC);
    shown.openAndWaitForFocus(Field::project);
    EXPECT_EQ(shown.rows(), texts({ "Website", "Mobile App" }));
    shown.type(QStringLiteral("corp w"));
    EXPECT_EQ(shown.picker->query(), QStringLiteral("corp w"));
    // corp w matches Acme Corp Website but not Bolt Ltd Mobile App.
    EXPECT_EQ(shown.rows(), texts({ "Website" }));

    shown.clickOption(0);
    // Picking the Website project picks its first assignment, a, at once and announces it.
    EXPECT_EQ(shown.picked, texts({ "a" }));
    EXPECT_EQ(shown.picker->selectionID(), QStringLiteral("a"));
    ASSERT_EQ(shown.picker->activeField(), Field::task);
    EXPECT_TRUE(shown.panelShown());
    EXPECT_EQ(shown.picker->query(), QString());
    EXPECT_EQ(shown.search()->text(), QString());
    // The task panel opens with a cleared query and marks Design, the task of a.
    EXPECT_EQ(shown.rows(), texts({ "Design ✓", "Build" }));
    ASSERT_TRUE(processEventsUntil([&] { return shown.picker->focusedField() == Field::task; }));
    EXPECT_TRUE(shown.search()->hasFocus());

    shown.type(QStringLiteral("BU"));
    EXPECT_EQ(shown.rows(), texts({ "Build" }));
    shown.clickOption(0);
    EXPECT_EQ(shown.picked, texts({ "a", "c" }));
    // Build is C, so picking it announces c and closes the panel, and the focus returns to the
    // field that held it before.
    EXPECT_EQ(shown.picker->selectionID(), QStringLiteral("c"));
    EXPECT_EQ(shown.picker->activeField(), std::nullopt);
    EXPECT_EQ(shown.picker->focusedField(), std::nullopt);
    EXPECT_FALSE(shown.panelShown());
    EXPECT_TRUE(shown.before->hasFocus());
    EXPECT_EQ(shown.selector(Field::project)->title(), QStringLiteral("Website"));
    EXPECT_EQ(shown.selector(Field::project)->subtitle(), QStringLiteral("Acme Corp"));
    EXPECT_EQ(shown.selector(Field::task)->title(), QStringLiteral("Build"));

    // The project panel marks C's project by its first row.
    shown.click(shown.selector(Field::project));
    // Reopening the project panel starts with an empty query and marks Website through its first
    // row A, although C is the chosen assignment.
    EXPECT_EQ(shown.rows(), texts({ "Website ✓", "Mobile App" }));
    EXPECT_EQ(shown.search()->text(), QString());
}

TEST(ProjectTaskPicker, NoMatchTextForAnEmptyListOrAQueryThatMatchesNothing)
{
    Shown empty({});
    empty.click(empty.selector(Field::project));
    ASSERT_NE(empty.noMatch(), nullptr);
    EXPECT_EQ(empty.noMatch()->text(), QStringLiteral("No matching projects"));
    // With no options, the list itself is hidden and only the no-match text is left.
    EXPECT_FALSE(empty.panel()->optionList()->isVisible());
    // A click on the text is a click inside the panel.
    empty.click(empty.noMatch());
    // The label lies inside the panel, so clicking it does not count as a click outside.
    EXPECT_TRUE(empty.panelShown());

    Shown shown(ABC, "a");
    shown.openAndWaitForFocus(Field::task);
    shown.type(QStringLiteral("acme"));
    ASSERT_NE(shown.noMatch(), nullptr);
    // acme names a client, and the task panel matches task names only.
    EXPECT_EQ(shown.noMatch()->text(), QStringLiteral("No matching tasks"));
    // Clearing the query lists them again.
    shown.search()->selectAll();
    // selectAll followed by Backspace empties the query, which lists every task of a's project
    // again.
    shown.pressKey(Qt::Key_Backspace);
    EXPECT_EQ(shown.rows(), texts({ "Design ✓", "Build" }));
    EXPECT_TRUE(shown.panel()->optionList()->isVisible());
}

TEST(ProjectTaskPicker, AClickOutsideEscapeDisablingOrHidingThePickerClosesThePanel)
{
    const char* const closers[] = { "click outside", "escape", "disable", "disable the form", "hide" };
    // Each closer gets a fresh picker with the project panel open and focused, so one closer
    // cannot affect the next.
    for (const char* closer : closers) {
        Shown shown(ABC, "a");
        shown.openAndWaitForFocus(Field::project);
        const std::string how = closer;
        if (how == "click outside")
            shown.click(shown.bottomButton);
        else if (how == "escape")
            shown.pressKey(Qt::Key_Escape);
        else if (how == "disable")
            shown.picker->setEnabled(false);
        else if (how == "disable the form")
            shown.window.setEnabled(false);
        else
            shown.picker->hide();
        EXPECT_EQ(shown.picker->activeField(), std::nullopt) << closer;
        EXPECT_EQ(shown.picker->focusedField(), std::nullopt) << closer;
        EXPECT_FALSE(shown.panelShown()) << closer;
        EXPECT_FALSE(shown.search()->hasFocus()) << closer;
        EXPECT_TRUE(shown.picked.empty()) << closer;
        // The click that closed the panel does not reach what lies under it.
        EXPECT_EQ(shown.bottomClicks, 0) << closer;
        // Escape in particular is taken by the panel and never reaches the window's key handler.
        EXPECT_TRUE(shown.window.keysReached.empty()) << closer;
    }
}

TEST(ProjectTaskPicker, ReturnInTheSearchFieldDoesNothingAndTabStaysInThePanel)
{
    Shown shown(ABC, "a");
    shown.openAndWaitForFocus(Field::project);
    shown.type(QStringLiteral("mob"));
    for (const int key : { Qt::Key_Return, Qt::Key_Enter }) {
        // pressKey returns false, so a widget in the panel accepted the shortcut override and no
        // window shortcut could act on the key.
        EXPECT_FALSE(shown.pressKey(key)) << "a window shortcut could take it";
        EXPECT_TRUE(shown.window.keysReached.empty()) << "it reached the window";
    }
    shown.pressKey(Qt::Key_Tab);
    // Tab leaves the focus in the search field, and the panel stays open with its filtered rows.
    EXPECT_TRUE(shown.search()->hasFocus());
    EXPECT_EQ(shown.picker->activeField(), Field::project);
    EXPECT_EQ(shown.rows(), texts({ "Mobile App" }));
    EXPECT_TRUE(shown.picked.empty());
    // Neither Return, Enter nor Tab picks anything, so the selection is still a.
    EXPECT_EQ(shown.picker->selectionID(), QStringLiteral("a"));
}

TEST(ProjectTaskPicker, TheRowUnderThePointerIsHighlightedByItsKey)
{
    Shown shown(ABC);
    shown.click(shown.selector(Field::project));
    QWidget* viewport = shown.panel()->optionList()->viewport();
    const auto moveTo = [&](int row) {
        // The move goes to the list's viewport, which receives the view's mouse events, at the
        // centre of the row's rectangle.
        const QPointF local = viewport->mapFrom(shown.panel(), shown.panel()->optionRect(row).center());
        QMouseEvent move(
            QEvent::MouseMove, local, viewport->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    moveTo(0);
    // The hovered row is reported by its row key, project:p1 for the Website row.
    EXPECT_EQ(shown.panel()->hoveredOptionID(), QStringLiteral("project:p1"));
    moveTo(1);
    EXPECT_EQ(shown.panel()->hoveredOptionID(), QStringLiteral("project:p2"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    // Leaving the viewport clears the hover.
    EXPECT_EQ(shown.panel()->hoveredOptionID(), std::nullopt);
}

TEST(ProjectTaskPicker, TheOwnersRendersKeepTheListWhereTheUserScrolledIt)
{
    std::vector<Assignment> tasks;
    // Thirty tasks of one project, with ids 0 to 29, are enough to make the task list scroll.
    for (int index = 0; index < 30; ++index)
        tasks.push_back(
            assignment(QString::number(index), "p1", "Website", "Acme Corp", QStringLiteral("Task %1").arg(index)));
    Shown shown(tasks, "0");
    shown.click(shown.selector(Field::task));
    QScrollBar* bar = shown.panel()->optionList()->verticalScrollBar();
    // The scroll range is known only once the list is laid out, so events are processed until the
    // range passes 100.
    ASSERT_TRUE(processEventsUntil([&] { return bar->maximum() > 100; }));
    bar->setValue(100);

    shown.picker->setAssignments(tasks);
    // The owner renders an unchanged list and id, and then a list with one more task.
    shown.picker->setSelectionID(QStringLiteral("0"));
    tasks.push_back(assignment("30", "p1", "Website", "Acme Corp", "Task 30"));
    shown.picker->setAssignments(tasks);
    finishQueuedCalls();
    EXPECT_EQ(shown.rows().size(), 31u);
    // The list now has 31 rows, and the scroll position is still where the user left it.
    EXPECT_EQ(bar->value(), 100);
}

// Screenshots for people to look at, under screenshots/ in the build folder.
TEST(ProjectTaskPicker, ScreenshotsOfTheOpenPanelInLightAndDark)
{
    // TALLYFERN_BUILD_DIR names the build folder, and mkpath creates the screenshots folder under
    // it if needed.
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    // FixedAppearance pins the appearance, and set switches it before each shot.
    FixedAppearance appearance(Appearance::light);
    std::vector<Assignment> assignments = ABC;
    // A long project and client name, and a project without a client, show how such rows are
    // drawn.
    assignments.push_back(assignment("d", "p3", "Internal operations & long project names that do not fit",
        "Northwind Traders International", "Email triage"));
    assignments.push_back(assignment("e", "p4", "Research", "", "Reading"));
    for (const Appearance shown : { Appearance::light, Appearance::dark }) {
        appearance.set(shown);
        Shown picker(assignments, "c");
        picker.openAndWaitForFocus(Field::project);
        QWidget* viewport = picker.panel()->optionList()->viewport();
        // The pointer rests on the second row, so the hover highlight appears in the shot.
        const QPointF local = viewport->mapFrom(picker.panel(), picker.panel()->optionRect(1).center());
        QMouseEvent move(
            QEvent::MouseMove, local, viewport->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        const QImage shot = picker.window.grab().toImage();
        const QString name = shown == Appearance::dark ? QStringLiteral("project-task-picker-dark.png")
                                                       : QStringLiteral("project-task-picker-light.png");
        // A failed save fails only this expectation, and the other appearance is still shot.
        EXPECT_TRUE(shot.save(folder.filePath(name))) << name.toStdString();
    }
}
