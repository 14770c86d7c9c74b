#pragma once

#include "Assignment.h"
#include "IdleDecisionAction.h"
#include "IdlePrompt.h"
#include "IdleResolution.h"
#include "TimeEntry.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tallyfern {

// The texts and rules of the idle decision panel, computed from plain values.
struct IdleDecisionPresentation {
    // The model command a decision becomes.
    struct Command {
        IdleResolution resolution = IdleResolution::keep;
        bool stopTimer = false;
        std::optional<Assignment> replacement {};
        friend bool operator==(const Command&, const Command&) = default;
    };

    // The idle span in whole seconds, truncated: from where the period began (observed, else
    // `idleSeconds` before detection) to the return (else the detection).
    static qint64 idleSpanSeconds(const IdlePrompt& prompt);
    // The span in seconds, or in whole minutes from one minute on; never less than "1 second" and
    // never in hours, so that it reads the same in the header and in the rows.
    static QString decisionDuration(const IdlePrompt& prompt);
    // What stopping at the last activity removes: everything since the span's start, shown as an
    // abbreviated date and a short time of `locale` in `zone`.
    static QString stopDecisionExplanation(const IdlePrompt& prompt, const QLocale& locale, const QTimeZone& zone);

    // Only an added entry carries an assignment; the other decisions drop any given with them.
    static Command command(IdleDecisionAction action, const std::optional<Assignment>& assignment);

    // "Ignore", the three decision rows and the add-entry picker.
    static bool decisionsDisabled(bool canEdit, bool isBusy) { return !canEdit || isBusy; }
    // Leaving the add-entry choice changes nothing recorded: only a running command holds it.
    static bool cancelEnabled(bool isBusy) { return !isBusy; }
    // The first listed assignment under `assignmentID`.
    static std::optional<Assignment> chosenAssignment(
        const std::vector<Assignment>& assignments, const QString& assignmentID);
    static bool addEntryEnabled(
        bool canEdit, bool isBusy, const std::vector<Assignment>& assignments, const QString& assignmentID);

    // "Project · Task" of the entry the idle time belongs to; none without an entry.
    static std::optional<QString> taskName(const std::optional<TimeEntry>& currentEntry);
};

} // namespace tallyfern
