/*
 * Turns a saved idle card's inputs into the texts and enabled states it shows, with no widgets, so
 * the card can compare two results and skip a render that would change nothing. present always
 * fills the start text, the error and the dismiss state. It adds an entry block only after loading
 * has ended with an entry, and entryBlock derives that block's texts and its keep and edit
 * switches.
 */
#include "SavedIdleReviewCardPresentation.h"

#include "DurationFormatter.h"
#include "LocaleDateFormat.h"

namespace tallyfern {

const QString SavedIdleReviewCardPresentation::title = QStringLiteral("Saved idle period");
const QString SavedIdleReviewCardPresentation::loadingText = QStringLiteral("Loading the affected entry\u2026");
const QString SavedIdleReviewCardPresentation::instruction
    = QStringLiteral("Check the recorded duration. Keep it if it is correct, or edit this entry here.");
const QString SavedIdleReviewCardPresentation::runningExplanation
    = QStringLiteral("Stop this timer before reviewing its saved duration.");
const QString SavedIdleReviewCardPresentation::offlineExplanation
    = QStringLiteral("Reconnect and finish syncing before correcting this entry.");

namespace {

SavedIdleReviewEntryBlock entryBlock(const TimeEntry& entry, const SavedIdleReviewCardInputs& inputs)
{
    const bool running = entry.isRunning();
    // The same conditions the model checks again before it keeps or edits anything.
    const bool rowEnabled = inputs.canEditTime && !inputs.isActionBusy && !running;
    std::optional<QString> explanation;
    // A running timer takes precedence: a running entry with canEditTime false shows only the
    // running explanation.
    if (running)
        explanation = SavedIdleReviewCardPresentation::runningExplanation;
    else if (!inputs.canEditTime)
        explanation = SavedIdleReviewCardPresentation::offlineExplanation;
    // editEnabled also needs resolved source timestamps, which keep does not need. A stopped,
    // editable entry with unresolved timestamps gets keep on, edit off and no explanation.
    return SavedIdleReviewEntryBlock {
        .title = entry.projectName + QStringLiteral(" \u00b7 ") + entry.taskName,
        .note = entry.note.isEmpty() ? std::nullopt : std::optional<QString>(entry.note),
        .durations = QStringLiteral("Recorded: ")
            + DurationFormatter::shortClock(entry.durationSeconds, inputs.showTimerSeconds)
            + QStringLiteral(" \u00b7 Idle detected: ")
            + DurationFormatter::shortClock(inputs.prompt.idleSeconds, inputs.showTimerSeconds),
        .keepEnabled = rowEnabled,
        .editEnabled = rowEnabled && !entry.hasUnresolvedSourceTimestamps,
        .explanation = explanation,
    };
}

} // namespace

SavedIdleReviewCardPresentation SavedIdleReviewCardPresentation::present(const SavedIdleReviewCardInputs& inputs)
{
    // A prompt without observedFrom shows detectedAt instead.
    const Instant start = inputs.prompt.observedFrom.value_or(inputs.prompt.detectedAt);
    SavedIdleReviewCardPresentation shown;
    // An abbreviated date and the time of day in hours and minutes, as the locale arranges them.
    shown.startText
        = LocaleDateFormat::shared(QStringLiteral("yMMMdjmm"), inputs.locale, inputs.timeZone).format(start);
    shown.showsProgress = inputs.loading;
    if (!inputs.loading && inputs.entry)
        shown.entry = entryBlock(*inputs.entry, inputs);
    shown.error = inputs.error;
    // Dismissing checks canUseTracker, not canEditTime, so it can stay enabled while keep and edit
    // are off.
    shown.showsDismiss = !inputs.loading;
    shown.dismissEnabled = inputs.canUseTracker && !inputs.isActionBusy;
    return shown;
}

} // namespace tallyfern
