#pragma once

#include "Assignment.h"
#include "ProjectTaskPickerOptions.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace tallyfern {

class AnchoredOverlay;
class ProjectTaskPickerPanel;
class ProjectTaskPickerSelector;

// The two-step chooser of what to track: a project, then one of its tasks. It shows a caption and
// a box with a "Project" and a "Task" selector; a selector opens a results panel (a search field
// and the matching options) as an overlay of the window, under the picker. Picking a project
// selects its first assignment and moves on to its tasks; picking a task closes the panel.
//
// The owner gives the assignments and the chosen assignment's id, and learns of a choice only
// through `selectionChanged`. The picker keeps the last assignment it saw under the chosen id, so
// it goes on showing it when the owner's list no longer holds it.
//
// The panel closes on a click outside it, on Escape, and when the picker is disabled or hidden.
// The search field takes the keyboard focus one event-loop turn after its panel opens; on close
// the focus goes back where it was before.
class ProjectTaskPicker : public QWidget {
    Q_OBJECT

public:
    using Field = ProjectTaskPickerOptions::Field;

    explicit ProjectTaskPicker(std::vector<Assignment> assignments, QString selectionID, QWidget* parent = nullptr);
    ~ProjectTaskPicker() override;

    // The owner's list, in the owner's order, and the chosen id; either may change at any time.
    // Giving the same values again changes nothing.
    void setAssignments(std::vector<Assignment> assignments);
    void setSelectionID(const QString& selectionID);
    const std::vector<Assignment>& assignments() const { return m_assignments; }
    const QString& selectionID() const { return m_selectionID; }

    // The assignment the selectors show: the listed one under the chosen id, else the one kept.
    std::optional<Assignment> selectedAssignment() const;
    // The open results panel, when one is open.
    std::optional<Field> activeField() const { return m_activeField; }
    // The panel whose search field has (or is about to take) the keyboard focus.
    std::optional<Field> focusedField() const { return m_focusedField; }
    // The text typed into the open panel's search field.
    const QString& query() const { return m_query; }
    // The open panel's content; null before a panel was first opened.
    ProjectTaskPickerPanel* panel() const;

signals:
    // The user picked an option; the picker already shows it.
    void selectionChanged(const QString& selectionID);

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A click on `field`'s selector: opens its panel, or closes it when it is the open one.
    void toggle(Field field);
    void pick(const Assignment& option);
    // Closes the panel, as a click outside it does.
    void dismiss();
    // Sets the focus target: none at once, a panel's search field one event-loop turn later.
    void moveFocus(std::optional<Field> target);
    void applyFocus();
    void render();
    void ensureOverlay();

    std::vector<Assignment> m_assignments;
    QString m_selectionID;
    std::optional<Assignment> m_retainedSelection;
    std::optional<Field> m_activeField;
    std::optional<Field> m_focusedField;
    QString m_query;

    QLabel* m_caption = nullptr;
    QWidget* m_box = nullptr;
    ProjectTaskPickerSelector* m_projectSelector = nullptr;
    ProjectTaskPickerSelector* m_taskSelector = nullptr;
    // Both live in the window, over its content; made when a panel first opens.
    QPointer<AnchoredOverlay> m_overlay;
    QPointer<ProjectTaskPickerPanel> m_panel;
    // Where the keyboard focus was when the panel opened.
    QPointer<QWidget> m_focusBeforeOpen;
};

} // namespace tallyfern
