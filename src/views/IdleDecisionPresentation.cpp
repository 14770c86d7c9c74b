/*
 * Turns an idle prompt and the panel's choices into display text and a model command, keeping no
 * state of its own. idleSpanSeconds feeds decisionDuration, and chosenAssignment feeds
 * addEntryEnabled. command receives an assignment from its caller and keeps it only for an added
 * entry.
 */
#include "IdleDecisionPresentation.h"

#include "LocaleDateFormat.h"

#include <algorithm>

namespace tallyfern {

qint64 IdleDecisionPresentation::idleSpanSeconds(const IdlePrompt& prompt)
{
    const Instant start = prompt.idleStart();
    const Instant end = prompt.idleEnd();
    // Whole seconds toward zero: rounding down a negative span would make it longer.
    return end >= start ? end.wholeSecondsSince(start) : -start.wholeSecondsSince(end);
}

QString IdleDecisionPresentation::decisionDuration(const IdlePrompt& prompt)
{
    const qint64 seconds = idleSpanSeconds(prompt);
    // A span under one second still reads as "1 second", including a negative span when the return
    // comes before the start; for example, -3 gives "1 second".
    if (seconds < 1)
        return QStringLiteral("1 second");
    if (seconds < 60)
        return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    // Integer division drops the remainder, so 119 seconds reads "1 minute" and 7200 reads "120
    // minutes".
    const qint64 minutes = seconds / 60;
    return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
}

QString IdleDecisionPresentation::stopDecisionExplanation(
    const IdlePrompt& prompt, const QLocale& locale, const QTimeZone& zone)
{
    const QString since = LocaleDateFormat::shared(QStringLiteral("yMMMdjmm"), locale, zone).format(prompt.idleStart());
    return QStringLiteral("Removes all time since ") + since + QStringLiteral(", including time after you returned.");
}

IdleDecisionPresentation::Command IdleDecisionPresentation::command(
    IdleDecisionAction action, const std::optional<Assignment>& assignment)
{
    switch (action) {
    case IdleDecisionAction::ignore:
        return { .resolution = IdleResolution::keep, .stopTimer = false };
    case IdleDecisionAction::removeAndContinue:
        return { .resolution = IdleResolution::remove, .stopTimer = false };
    case IdleDecisionAction::removeAndStop:
        return { .resolution = IdleResolution::remove, .stopTimer = true };
    case IdleDecisionAction::addEntry:
        // An empty optional passes through unchanged, so a reassign command can carry no
        // replacement; the shown guard against that is addEntryEnabled.
        return { .resolution = IdleResolution::reassign, .stopTimer = false, .replacement = assignment };
    }
    // Reached only for a value outside the four listed actions; the default Command keeps the idle
    // time and leaves the timer running.
    return {};
}

std::optional<Assignment> IdleDecisionPresentation::chosenAssignment(
    const std::vector<Assignment>& assignments, const QString& assignmentID)
{
    // Nothing chosen matches nothing, even a listed assignment without an id.
    if (assignmentID.isEmpty())
        return std::nullopt;
    const auto found = std::find_if(assignments.begin(), assignments.end(),
        [&](const Assignment& assignment) { return assignment.id == assignmentID; });
    if (found == assignments.end())
        return std::nullopt;
    return *found;
}

bool IdleDecisionPresentation::addEntryEnabled(
    bool canEdit, bool isBusy, const std::vector<Assignment>& assignments, const QString& assignmentID)
{
    return canEdit && !isBusy && chosenAssignment(assignments, assignmentID).has_value();
}

std::optional<QString> IdleDecisionPresentation::taskName(const std::optional<TimeEntry>& currentEntry)
{
    if (!currentEntry)
        return std::nullopt;
    // Joined with a spaced middle dot, so project "Web" and task "Design" give "Web · Design"; an
    // empty part still leaves the separator.
    return currentEntry->projectName + QStringLiteral(" \u00b7 ") + currentEntry->taskName;
}

} // namespace tallyfern
