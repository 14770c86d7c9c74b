/*
 * Checks the pure helpers behind the project and task picker: which assignments each panel lists
 * for a query, which rows are marked as selected, and how rows are keyed. It also checks which
 * assignment stands for the selection when the list changes, the first assignment of a project,
 * and comparison of lists by id. A, B and C form two projects, and C shares A's project but is
 * listed after B.
 */
#include "ProjectTaskPickerOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tallyfern;

// Lets gtest print QString values as quoted text in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Options = ProjectTaskPickerOptions;
using Field = Options::Field;

Assignment assignment(
    const char* id, const char* projectID, const char* projectName, const char* clientName, const char* taskName)
{
    // The task id is derived from the assignment id, so A's task id is task-a.
    return Assignment { .id = QString::fromUtf8(id),
        .projectID = QString::fromUtf8(projectID),
        .projectName = QString::fromUtf8(projectName),
        .clientName = QString::fromUtf8(clientName),
        .taskID = QStringLiteral("task-") + QString::fromUtf8(id),
        .taskName = QString::fromUtf8(taskName) };
}

// Two projects, the first with two tasks that are not next to each other.
const Assignment A = assignment("a", "p1", "Website", "Acme Corp", "Design");
const Assignment B = assignment("b", "p2", "Mobile App", "Bolt Ltd", "Testing");
const Assignment C = assignment("c", "p1", "Website", "Acme Corp", "Build");
// The list order A, B, C is the order that the expected ids below rely on.
const std::vector<Assignment> ABC { A, B, C };

std::vector<QString> ids(const std::vector<Assignment>& assignments)
{
    std::vector<QString> made;
    for (const Assignment& each : assignments)
        made.push_back(each.id);
    return made;
}

std::vector<QString> idList(std::initializer_list<const char*> list)
{
    std::vector<QString> made;
    for (const char* each : list)
        made.push_back(QString::fromUtf8(each));
    return made;
}

} // namespace

TEST(ProjectTaskPickerOptions, ListsOneRowPerProjectAndTheSelectedProjectsTasksFilteredByTheQuery)
{
    struct Case {
        const char* name;
        std::optional<Field> field;
        std::optional<Assignment> selected;
        QString query;
        std::vector<QString> listed;
    };
    // With no panel open, nothing is listed; the project panel lists the first assignment of each
    // project, and the task panel lists the selected project's assignments, or none without a
    // selection. A query is trimmed and matched without case against the client and project names
    // joined by one space, so "corp web" matches Acme Corp Website. The task panel matches task
    // names only.
    const Case cases[] = {
        { "no panel open", std::nullopt, A, QString(), {} },
        { "first assignment of each project, in order", Field::project, std::nullopt, QString(), idList({ "a", "b" }) },
        { "tasks of the selected project, in order", Field::task, A, QString(), idList({ "a", "c" }) },
        { "the same tasks from the other task", Field::task, C, QString(), idList({ "a", "c" }) },
        { "no selection, no tasks", Field::task, std::nullopt, QString(), {} },
        { "spaces and line breaks list all", Field::project, std::nullopt, QStringLiteral(" \n\t "),
            idList({ "a", "b" }) },
        { "the end of a client, a space, the start of a project", Field::project, std::nullopt,
            QStringLiteral("corp web"), idList({ "a" }) },
        { "client and project are joined by one space", Field::project, std::nullopt, QStringLiteral("corpweb"), {} },
        { "case ignored in the query and the names", Field::project, std::nullopt, QStringLiteral("  MoBILE a "),
            idList({ "b" }) },
        { "the task panel searches task names", Field::task, A, QStringLiteral("BUI"), idList({ "c" }) },
        { "a client typed in the task panel matches nothing", Field::task, A, QStringLiteral("acme"), {} },
        { "no match", Field::project, std::nullopt, QStringLiteral("zzz"), {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(Options::filteredOptions(ABC, c.selected, c.field, c.query)), c.listed) << c.name;
}

TEST(ProjectTaskPickerOptions, MarksTheSelectedTaskAndEveryRowOfItsProject)
{
    struct Case {
        Field field;
        Assignment option;
        std::optional<Assignment> selected;
        bool marked;
    };
    // A project row is marked when its option shares the selected assignment's project, and a task
    // row only when it is that assignment; nothing is marked without a selection.
    const Case cases[] = {
        // With C selected, the project row shows A, the first of C's project.
        { Field::project, A, C, true },
        { Field::project, B, C, false },
        { Field::task, C, C, true },
        { Field::task, A, C, false },
        { Field::project, A, std::nullopt, false },
        { Field::task, A, std::nullopt, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Options::isSelected(c.field, c.option, c.selected), c.marked)
            << int(c.field) << " " << c.option.id.toStdString();
    // A row key is the field name followed by the project id for a project row, or by the
    // assignment id for a task row.
    EXPECT_EQ(Options::rowKey(Field::project, C), QStringLiteral("project:p1"));
    EXPECT_EQ(Options::rowKey(Field::task, C), QStringLiteral("task:c"));
}

TEST(ProjectTaskPickerOptions, TheListedAssignmentWinsOverTheKeptOneAndAProjectPickTakesItsFirst)
{
    const Assignment renamedC = assignment("c", "p1", "Website v2", "Acme Corp", "Build");
    // The listed one under the id, the first when ids repeat.
    EXPECT_EQ(Options::selectedAssignment({ A, renamedC, C }, QStringLiteral("c"), C), renamedC);
    // Not listed: the kept one, or none.
    EXPECT_EQ(Options::selectedAssignment({ A, B }, QStringLiteral("c"), C), C);
    // With neither a listed nor a kept assignment there is no selection; an empty id on an empty
    // list gives the same result.
    EXPECT_EQ(Options::selectedAssignment({ A, B }, QStringLiteral("c"), std::nullopt), std::nullopt);
    EXPECT_EQ(Options::selectedAssignment({}, QString(), std::nullopt), std::nullopt);

    // firstOfProject follows the list order, not the id order: with C listed before A, the first
    // of p1 is C.
    EXPECT_EQ(Options::firstOfProject(ABC, QStringLiteral("p1")), A);
    EXPECT_EQ(Options::firstOfProject({ B, C, A }, QStringLiteral("p1")), C);
    EXPECT_EQ(Options::firstOfProject(ABC, QStringLiteral("gone")), std::nullopt);

    // sameIDs compares only the ids, position by position, so a differently named a still counts
    // as the same. A swapped order or a shorter list does not count as the same.
    EXPECT_TRUE(Options::sameIDs({ A, B }, { assignment("a", "x", "X", "", ""), B }));
    EXPECT_FALSE(Options::sameIDs({ A, B }, { B, A }));
    EXPECT_FALSE(Options::sameIDs({ A, B }, { A }));
}
