#pragma once

#include "Assignment.h"
#include "Instant.h"
#include "TimeEntry.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tallyfern {

// What the model and the editor's own fields say at one redraw.
struct EditManualEntryInputs {
    const TimeEntry& entry;
    std::vector<Assignment> assignments {};
    // The editor's own choice, typed duration, and the duration text it was seeded with.
    QString assignmentID {};
    QString durationText {};
    QString initialDurationText {};
    bool isActionBusy = false;
    bool canEditTime = false;
    std::optional<QString> lastError {};
};

// The entry editor as it shows now. Compares equal when nothing visible changed.
struct EditManualEntryPresentation {
    // What the editor starts with, taken from the entry once.
    struct Seed {
        QString assignmentID {};
        QString durationText {};
        QString note {};
        bool isBillable = false;
        Instant workDate {};
        friend bool operator==(const Seed&, const Seed&) = default;
    };

    // The model's assignments, with the entry's own in front when the model no longer lists it.
    std::vector<Assignment> assignmentOptions {};
    std::optional<Assignment> selectedAssignment {};
    // What a save sends for a stopped entry: the recorded seconds while the field is untouched,
    // else the typed duration when positive.
    std::optional<qint64> durationSeconds {};
    bool inputsDisabled = false;
    bool saveDisabled = true;
    bool showsDurationWarning = false;
    // A stopped entry's duration is typed; a running one's is shown counting.
    bool showsDurationField = true;
    // "Save changes", or "Saving…" while a command runs.
    QString saveTitle {};
    std::optional<QString> errorText {};

    static EditManualEntryPresentation present(const EditManualEntryInputs& inputs);
    static Seed seed(const TimeEntry& entry, bool showSeconds);
    // The duration text an entry of `seconds` starts with: clock form, with seconds when the user
    // asks for them and for less than a minute, so the text always reads as a duration when one
    // was recorded.
    static QString seededDurationText(qint64 seconds, bool showSeconds);
    // The running entry's duration as of `now`.
    static QString runningDurationText(const TimeEntry& entry, Instant now, bool showSeconds);

    friend bool operator==(const EditManualEntryPresentation&, const EditManualEntryPresentation&) = default;
};

} // namespace tallyfern
