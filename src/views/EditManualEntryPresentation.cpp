/*
 * Turns the editor's inputs into what the editor shows: present derives the assignment list, the
 * selection, the duration a save sends and the enabled states at each redraw, while seed fills the
 * fields once from the entry. Durations reach the screen as short clock texts from
 * DurationFormatter.
 */
#include "EditManualEntryPresentation.h"

#include "DurationFormatter.h"
#include "DurationInput.h"

#include <algorithm>

namespace tallyfern {

namespace {

bool isPositive(const std::optional<qint64>& seconds)
{
    return seconds && *seconds > 0;
}

} // namespace

EditManualEntryPresentation EditManualEntryPresentation::present(const EditManualEntryInputs& inputs)
{
    const TimeEntry& entry = inputs.entry;
    EditManualEntryPresentation shown;
    const Assignment own = entry.assignment();
    shown.assignmentOptions = inputs.assignments;
    const auto listedWithID = [&](const QString& id) {
        return std::find_if(shown.assignmentOptions.begin(), shown.assignmentOptions.end(),
            [&](const Assignment& assignment) { return assignment.id == id; });
    };
    // The entry's own assignment goes in front when no listed assignment has its id, so its choice
    // can always be shown.
    if (listedWithID(own.id) == shown.assignmentOptions.end())
        shown.assignmentOptions.insert(shown.assignmentOptions.begin(), own);
    // Looked up by id in the extended list; an id that matches nothing leaves no selection, which
    // disables Save.
    if (const auto found = listedWithID(inputs.assignmentID); found != shown.assignmentOptions.end())
        shown.selectedAssignment = *found;

    const std::optional<qint64> edited
        = DurationInput::edited(inputs.durationText, inputs.initialDurationText, entry.durationSeconds);
    // Zero or a negative duration counts as none, so a stopped entry cannot then be saved.
    shown.durationSeconds = isPositive(edited) ? edited : std::nullopt;
    shown.inputsDisabled = !inputs.canEditTime || inputs.isActionBusy;
    shown.saveDisabled = inputs.isActionBusy || entry.hasUnresolvedSourceTimestamps || !shown.selectedAssignment
        || (!entry.isRunning() && !shown.durationSeconds);
    shown.showsDurationField = !entry.isRunning();
    // The warning checks only what is typed, never the recorded seconds.
    shown.showsDurationWarning = !entry.isRunning() && !isPositive(DurationInput::parse(inputs.durationText));
    shown.saveTitle = inputs.isActionBusy ? QStringLiteral("Saving\u2026") : QStringLiteral("Save changes");
    shown.errorText = inputs.lastError;
    return shown;
}

EditManualEntryPresentation::Seed EditManualEntryPresentation::seed(const TimeEntry& entry, bool showSeconds)
{
    return Seed {
        .assignmentID = entry.assignment().id,
        .durationText = seededDurationText(entry.durationSeconds, showSeconds),
        .note = entry.note,
        .isBillable = entry.isBillable,
        .workDate = entry.workDate,
    };
}

QString EditManualEntryPresentation::seededDurationText(qint64 seconds, bool showSeconds)
{
    // Less than a minute would read "0:00", which is no duration at all, while Save would send the
    // recorded seconds; longer part-minutes read as their minutes, and an untouched field sends
    // the recorded seconds anyway.
    return DurationFormatter::shortClock(seconds, showSeconds || (seconds > 0 && seconds < 60));
}

QString EditManualEntryPresentation::runningDurationText(const TimeEntry& entry, Instant now, bool showSeconds)
{
    return DurationFormatter::shortClock(entry.elapsed(now), showSeconds);
}

} // namespace tallyfern
