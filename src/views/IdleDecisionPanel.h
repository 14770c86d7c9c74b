#pragma once

#include "Assignment.h"
#include "FormPanel.h"
#include "IdleDecisionAction.h"
#include "IdlePrompt.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace tallyfern {

class IdleDecisionRowButton;
class ProgressSpinner;
class ProjectTaskPicker;

// The panel that asks what to do with an idle period of the running timer: keep it ("Ignore"),
// remove it and keep timing, remove it and stop at the last activity, or move it into a new entry
// of another project and task. It knows no model: it shows the values it is given and reports the
// decision through its callback. 432 pixels wide, as tall as what it shows, on the canvas colour.
//
// Its own state, whether the add-entry choice is open and the assignment chosen there, lasts as
// long as the panel; new inputs leave it as it is. Each opening of the choice starts with nothing
// chosen.
class IdleDecisionPanel : public FormPanel {
    Q_OBJECT

public:
    struct Inputs {
        IdlePrompt prompt;
        // The work the idle time belongs to, "Project · Task".
        std::optional<QString> taskName {};
        // The choices for a new entry.
        std::vector<Assignment> assignments {};
        // Decisions are possible now.
        bool canEdit = false;
        // A decision or another command runs.
        bool isBusy = false;
        std::optional<QString> error {};
        // Where the stop row's explanation reads the start of the idle period.
        QLocale locale {};
        QTimeZone timeZone = QTimeZone::systemTimeZone();
    };
    // Only an added entry comes with an assignment.
    using OnDecision = std::function<void(IdleDecisionAction, std::optional<Assignment>)>;

    static constexpr int panelWidth = 432;

    IdleDecisionPanel(Inputs inputs, OnDecision onDecision, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    bool isChoosingAssignment() const { return m_choosingAssignment; }
    const QString& assignmentID() const { return m_assignmentID; }

    // The buttons' actions.
    void ignore();
    void removeAndContinue();
    void removeAndStop();
    void chooseAssignment();
    void cancelChoice();
    void addEntry();

    QLabel* titleLabel() const { return m_title; }
    QPushButton* ignoreButton() const { return m_ignore; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* taskLabel() const { return m_task; }
    QLabel* connectNote() const { return m_connectNote; }
    QLabel* errorLabel() const { return m_error; }
    QWidget* busyRow() const { return m_busyRow; }
    ProgressSpinner* spinner() const { return m_spinner; }
    IdleDecisionRowButton* continueRow() const { return m_continueRow; }
    IdleDecisionRowButton* stopRow() const { return m_stopRow; }
    IdleDecisionRowButton* addEntryRow() const { return m_addEntryRow; }
    QWidget* choicePanel() const { return m_choicePanel; }
    QLabel* choiceTitle() const { return m_choiceTitle; }
    ProjectTaskPicker* picker() const { return m_picker; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* addEntryButton() const { return m_addEntry; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    ProjectTaskPicker* makePicker();
    void render();
    void applyColours();
    void decide(IdleDecisionAction action, std::optional<Assignment> assignment = std::nullopt);

    Inputs m_inputs;
    OnDecision m_onDecision;
    bool m_choosingAssignment = false;
    QString m_assignmentID;

    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_ignore = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_task = nullptr;
    QLabel* m_connectNote = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_busyRow = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    QLabel* m_busyText = nullptr;
    QWidget* m_rows = nullptr;
    IdleDecisionRowButton* m_continueRow = nullptr;
    IdleDecisionRowButton* m_stopRow = nullptr;
    IdleDecisionRowButton* m_addEntryRow = nullptr;
    QWidget* m_choicePanel = nullptr;
    QLabel* m_choiceTitle = nullptr;
    ProjectTaskPicker* m_picker = nullptr;
    QLabel* m_choiceNote = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_addEntry = nullptr;
};

} // namespace tallyfern
