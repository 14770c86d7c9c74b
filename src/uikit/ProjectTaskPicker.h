#pragma once

#include "Assignment.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace tallyfern {

// The two-step chooser of what to track: a project, then one of its tasks. It shows a caption and
// a box with a "Project" and a "Task" selector; a selector opens a results panel (a search field
// and the matching options) as an overlay of the window, under the picker. Picking a project
// selects its first assignment and moves on to its tasks; picking a task closes the panel.
//
// The owner gives the assignments and the chosen assignment's id, and learns of a choice only
// through `selectionChanged`. The picker keeps the last assignment it saw under the chosen id, so
// it goes on showing it when the owner's list no longer holds it.
class ProjectTaskPicker : public QWidget {
    Q_OBJECT

public:
    enum class Field { project, task };

    explicit ProjectTaskPicker(std::vector<Assignment> assignments, QString selectionID, QWidget* parent = nullptr);
    ~ProjectTaskPicker() override;

    // The owner's list, in the owner's order, and the chosen id; either may change at any time.
    void setAssignments(std::vector<Assignment> assignments);
    void setSelectionID(const QString& selectionID);
    const std::vector<Assignment>& assignments() const { return m_assignments; }
    const QString& selectionID() const { return m_selectionID; }

    // The assignment the selectors show: the listed one under the chosen id, else the one kept.
    std::optional<Assignment> selectedAssignment() const;
    // The open results panel, when one is open.
    std::optional<Field> activeField() const { return m_activeField; }

signals:
    // The user picked an option; the picker already shows it.
    void selectionChanged(const QString& selectionID);

private:
    std::vector<Assignment> m_assignments;
    QString m_selectionID;
    std::optional<Assignment> m_retainedSelection;
    std::optional<Field> m_activeField;
};

} // namespace tallyfern
