#include "QuickTimeEntryPresentation.h"

#include "DurationInput.h"

#include <algorithm>

namespace tallyfern {

namespace {

std::optional<Assignment> listed(const std::vector<Assignment>& assignments, const QString& id)
{
    const auto found = std::find_if(
        assignments.begin(), assignments.end(), [&](const Assignment& assignment) { return assignment.id == id; });
    if (found == assignments.end())
        return std::nullopt;
    return *found;
}

// The chosen assignment: the listed one with the chosen id, else the model's selected one, which
// a newly shown composer chose even when the model no longer lists it. Only under the chosen id:
// when the user's pick leaves the list, the model's older selection is not what the picker shows,
// and starting it would track time on another project than the one on screen.
std::optional<Assignment> chosen(const QuickTimeEntryInputs& inputs)
{
    if (std::optional<Assignment> found = listed(inputs.assignments, inputs.assignmentID))
        return found;
    if (inputs.selectedAssignment && inputs.selectedAssignment->id == inputs.assignmentID)
        return inputs.selectedAssignment;
    return std::nullopt;
}

bool mayAct(const QuickTimeEntryInputs& inputs, bool hasDuration, const std::optional<Assignment>& assignment)
{
    if (inputs.isActionBusy || !assignment)
        return false;
    if (hasDuration)
        return QuickTimeEntryPresentation::manualDurationSeconds(inputs.durationText) && inputs.canEditTime;
    return !inputs.isPendingStart && !inputs.isPendingStop;
}

} // namespace

QuickTimeEntryPresentation QuickTimeEntryPresentation::present(const QuickTimeEntryInputs& inputs)
{
    const bool hasDuration = hasDurationInput(inputs.durationText);
    const std::optional<qint64> seconds = manualDurationSeconds(inputs.durationText);
    QuickTimeEntryPresentation shown;
    shown.title = hasDuration ? QStringLiteral("Add time") : QStringLiteral("Start timer");
    if (inputs.isActionBusy)
        shown.actionTitle = hasDuration ? QStringLiteral("Saving\u2026") : QStringLiteral("Starting\u2026");
    else
        shown.actionTitle = hasDuration ? QStringLiteral("Save") : QStringLiteral("Start timer");
    shown.assignment = chosen(inputs);
    shown.actionEnabled = mayAct(inputs, hasDuration, shown.assignment);
    shown.inputsEnabled = !inputs.isActionBusy;
    shown.showsDurationWarning = hasDuration && !seconds;
    shown.workDateHelp
        = hasDuration ? QStringLiteral("Date for this time entry") : QStringLiteral("Date to assign this timer");
    shown.assignmentOptions = inputs.assignments;
    if (shown.assignment && !listed(inputs.assignments, shown.assignment->id))
        shown.assignmentOptions.insert(shown.assignmentOptions.begin(), *shown.assignment);
    shown.initialDurationSeconds = hasDuration ? seconds : std::nullopt;
    return shown;
}

bool QuickTimeEntryPresentation::hasDurationInput(const QString& durationText)
{
    return !durationText.trimmed().isEmpty();
}

std::optional<qint64> QuickTimeEntryPresentation::manualDurationSeconds(const QString& durationText)
{
    const std::optional<qint64> seconds = DurationInput::parse(durationText);
    if (seconds && *seconds > 0)
        return seconds;
    return std::nullopt;
}

QString QuickTimeEntryPresentation::initialAssignmentID(
    const std::optional<Assignment>& selectedAssignment, const std::vector<Assignment>& assignments)
{
    if (selectedAssignment)
        return selectedAssignment->id;
    if (!assignments.empty())
        return assignments.front().id;
    return {};
}

} // namespace tallyfern
