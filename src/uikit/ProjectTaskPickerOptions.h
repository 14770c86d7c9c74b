#pragma once

#include "Assignment.h"

#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

// What the project-and-task picker lists and marks, worked out from the owner's assignments, the
// chosen id and the assignment the picker kept under it. Every list keeps the owner's order and is
// worked out again on each call.
struct ProjectTaskPickerOptions {
    // The two results panels, in this order.
    enum class Field { project, task };

    // The listed assignment under `selectionID` (the first when ids repeat), else `retained`.
    static std::optional<Assignment> selectedAssignment(const std::vector<Assignment>& assignments,
        const QString& selectionID, const std::optional<Assignment>& retained);

    // One assignment per project, the first of each.
    static std::vector<Assignment> projectOptions(const std::vector<Assignment>& assignments);
    // The assignments of the selected assignment's project; none without a selection.
    static std::vector<Assignment> taskOptions(
        const std::vector<Assignment>& assignments, const std::optional<Assignment>& selected);
    // The options of `field`'s panel that match `query`: trimmed and compared without case against
    // "client project" in the project panel and the task name in the task panel. A query of only
    // white space lists them all; no open panel lists nothing.
    static std::vector<Assignment> filteredOptions(const std::vector<Assignment>& assignments,
        const std::optional<Assignment>& selected, std::optional<Field> field, const QString& query);

    // Whether `option`'s row in `field`'s panel is marked: the selected task, or any project row of
    // the selected assignment's project.
    static bool isSelected(Field field, const Assignment& option, const std::optional<Assignment>& selected);
    // The key of `option`'s row, for the pointer highlight: "project:" and its project id, or
    // "task:" and its id.
    static QString rowKey(Field field, const Assignment& option);

    // The assignment to keep after the chosen id or the owner's list changed: the first listed one
    // under `selectionID`, else the one kept so far.
    static std::optional<Assignment> retainedSelection(const std::vector<Assignment>& assignments,
        const QString& selectionID, const std::optional<Assignment>& retained);
    // Picking a project chooses its first assignment in the owner's list.
    static std::optional<Assignment> firstOfProject(
        const std::vector<Assignment>& assignments, const QString& projectID);

    // Whether two lists hold the same ids in the same order.
    static bool sameIDs(const std::vector<Assignment>& a, const std::vector<Assignment>& b);

    // The panel's texts.
    static QString searchPlaceholder(Field field);
    static QString noMatchText(Field field);
};

} // namespace tallyfern
