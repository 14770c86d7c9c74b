/*
 * Pure functions over the owner's assignment list. They find the chosen assignment, derive the
 * project rows (one per project) and the task rows (the selected project's assignments), filter
 * both by a typed query, and mark selected rows. Every result keeps the input list's order.
 */
#include "ProjectTaskPickerOptions.h"

#include <QSet>

#include <algorithm>

namespace tallyfern {

namespace {

// A linear search; the first match wins when ids repeat, and null means no assignment has the id.
const Assignment* findByID(const std::vector<Assignment>& assignments, const QString& id)
{
    const auto found = std::find_if(
        assignments.begin(), assignments.end(), [&](const Assignment& assignment) { return assignment.id == id; });
    return found == assignments.end() ? nullptr : &*found;
}

} // namespace

std::optional<Assignment> ProjectTaskPickerOptions::selectedAssignment(
    const std::vector<Assignment>& assignments, const QString& selectionID, const std::optional<Assignment>& retained)
{
    // The listed assignment wins over the kept one, so current names show; otherwise the kept
    // value comes back as it is, possibly empty.
    if (const Assignment* listed = findByID(assignments, selectionID))
        return *listed;
    return retained;
}

// The first assignment of each project stands for it, in list order: [A of p1, B of p2, C of p1]
// gives [A, B].
std::vector<Assignment> ProjectTaskPickerOptions::projectOptions(const std::vector<Assignment>& assignments)
{
    std::vector<Assignment> options;
    QSet<QString> seen;
    for (const Assignment& assignment : assignments) {
        if (seen.contains(assignment.projectID))
            continue;
        seen.insert(assignment.projectID);
        options.push_back(assignment);
    }
    return options;
}

std::vector<Assignment> ProjectTaskPickerOptions::taskOptions(
    const std::vector<Assignment>& assignments, const std::optional<Assignment>& selected)
{
    std::vector<Assignment> options;
    // Without a selection there is no project to list tasks for, so the result is empty.
    if (!selected)
        return options;
    std::copy_if(assignments.begin(), assignments.end(), std::back_inserter(options),
        [&](const Assignment& assignment) { return assignment.projectID == selected->projectID; });
    return options;
}

std::vector<Assignment> ProjectTaskPickerOptions::filteredOptions(const std::vector<Assignment>& assignments,
    const std::optional<Assignment>& selected, std::optional<Field> field, const QString& query)
{
    if (!field)
        return {};
    std::vector<Assignment> options
        = *field == Field::project ? projectOptions(assignments) : taskOptions(assignments, selected);
    // The query is trimmed and lowercased, and candidates are lowercased too, so matching ignores
    // case; a blank query keeps every option.
    const QString wanted = query.trimmed().toLower();
    if (wanted.isEmpty())
        return options;
    const auto misses = [&](const Assignment& option) {
        // Projects match on client and project name joined by a space, so "acme web" matches
        // client "Acme" with project "Website"; tasks match on the task name only.
        const QString candidate
            = *field == Field::project ? option.clientName + QLatin1Char(' ') + option.projectName : option.taskName;
        return !candidate.toLower().contains(wanted);
    };
    options.erase(std::remove_if(options.begin(), options.end(), misses), options.end());
    return options;
}

bool ProjectTaskPickerOptions::isSelected(
    Field field, const Assignment& option, const std::optional<Assignment>& selected)
{
    if (!selected)
        return false;
    // A task row matches by assignment id; a project row, by project id.
    return field == Field::task ? selected->id == option.id : selected->projectID == option.projectID;
}

QString ProjectTaskPickerOptions::rowKey(Field field, const Assignment& option)
{
    // The prefixes keep a project key and a task key apart even when the two ids are equal.
    return field == Field::task ? QStringLiteral("task:") + option.id : QStringLiteral("project:") + option.projectID;
}

std::optional<Assignment> ProjectTaskPickerOptions::retainedSelection(
    const std::vector<Assignment>& assignments, const QString& selectionID, const std::optional<Assignment>& retained)
{
    // Same rule as selectedAssignment: the listed assignment under the id, else the previous kept
    // value.
    return selectedAssignment(assignments, selectionID, retained);
}

std::optional<Assignment> ProjectTaskPickerOptions::firstOfProject(
    const std::vector<Assignment>& assignments, const QString& projectID)
{
    // Takes the first in list order, the same assignment that projectOptions uses to stand for the
    // project.
    const auto found = std::find_if(assignments.begin(), assignments.end(),
        [&](const Assignment& assignment) { return assignment.projectID == projectID; });
    if (found == assignments.end())
        return std::nullopt;
    return *found;
}

bool ProjectTaskPickerOptions::sameIDs(const std::vector<Assignment>& a, const std::vector<Assignment>& b)
{
    // The four-iterator form also compares lengths, and order matters: ids [a, b] and [b, a] are
    // not the same.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const Assignment& left, const Assignment& right) { return left.id == right.id; });
}

QString ProjectTaskPickerOptions::searchPlaceholder(Field field)
{
    return field == Field::task ? QStringLiteral("Search tasks…") : QStringLiteral("Search projects…");
}

QString ProjectTaskPickerOptions::noMatchText(Field field)
{
    // For example, "No matching tasks".
    return QStringLiteral("No matching ")
        + (field == Field::task ? QStringLiteral("tasks") : QStringLiteral("projects"));
}

} // namespace tallyfern
