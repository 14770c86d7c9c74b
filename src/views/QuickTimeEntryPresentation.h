#pragma once

#include "Assignment.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tallyfern {

// What the model and the composer's own fields say at one redraw.
struct QuickTimeEntryInputs {
    std::vector<Assignment> assignments {};
    std::optional<Assignment> selectedAssignment {};
    // The composer's own choice and typed duration.
    QString assignmentID {};
    QString durationText {};
    bool isActionBusy = false;
    bool canEditTime = false;
    bool isPendingStart = false;
    bool isPendingStop = false;
};

// The composer as it shows now. Compares equal when nothing visible changed.
struct QuickTimeEntryPresentation {
    // "Add time" while a duration is typed, else "Start timer".
    QString title {};
    // "Save" or "Start timer"; "Saving…" or "Starting…" while a command runs.
    QString actionTitle {};
    bool actionEnabled = false;
    // Every input but the close button takes input while no command runs.
    bool inputsEnabled = true;
    bool showsDurationWarning = false;
    QString workDateHelp {};
    // The chosen assignment, and the list the picker offers: the model's, with the choice in
    // front when the model no longer lists it.
    std::optional<Assignment> assignment {};
    std::vector<Assignment> assignmentOptions {};
    // What the start sends as its initial duration: none without a typed duration.
    std::optional<qint64> initialDurationSeconds {};

    static QuickTimeEntryPresentation present(const QuickTimeEntryInputs& inputs);

    // A duration is typed: the text is more than blanks and line breaks.
    static bool hasDurationInput(const QString& durationText);
    // The typed duration when it reads as a positive number of seconds.
    static std::optional<qint64> manualDurationSeconds(const QString& durationText);
    // The choice a newly shown composer starts with: the model's selected assignment, else the
    // first listed one, else none (empty).
    static QString initialAssignmentID(
        const std::optional<Assignment>& selectedAssignment, const std::vector<Assignment>& assignments);

    friend bool operator==(const QuickTimeEntryPresentation&, const QuickTimeEntryPresentation&) = default;
};

} // namespace tallyfern
