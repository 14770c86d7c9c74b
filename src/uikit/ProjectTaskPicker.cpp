#include "ProjectTaskPicker.h"

#include <algorithm>

namespace tallyfern {

// Placeholder until the picker's views land: keeps the values and shows nothing.
ProjectTaskPicker::ProjectTaskPicker(std::vector<Assignment> assignments, QString selectionID, QWidget* parent)
    : QWidget(parent)
    , m_assignments(std::move(assignments))
    , m_selectionID(std::move(selectionID))
{ }

ProjectTaskPicker::~ProjectTaskPicker() = default;

void ProjectTaskPicker::setAssignments(std::vector<Assignment> assignments)
{
    m_assignments = std::move(assignments);
}

void ProjectTaskPicker::setSelectionID(const QString& selectionID)
{
    m_selectionID = selectionID;
}

std::optional<Assignment> ProjectTaskPicker::selectedAssignment() const
{
    const auto found = std::find_if(m_assignments.begin(), m_assignments.end(),
        [&](const Assignment& assignment) { return assignment.id == m_selectionID; });
    if (found != m_assignments.end())
        return *found;
    return m_retainedSelection;
}

} // namespace tallyfern
