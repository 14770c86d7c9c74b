/*
 * Turns footer inputs into what the bar shows: whether start and refresh are enabled, the selected
 * day's total as hours text, and whether that total must count each second.
 */
#include "FooterPresentation.h"

#include "DurationFormatter.h"
#include "MenuBarDerivations.h"

#include <algorithm>

namespace tallyfern {

FooterPresentation FooterPresentation::present(const FooterInputs& inputs)
{
    return FooterPresentation {
        .startEnabled
        = inputs.canUseTracker && !inputs.isActionBusy && !inputs.isEditingEntry && !inputs.isDeletionPending,
        .refreshEnabled = !inputs.isActionBusy && !inputs.isSyncing,
        .totalText = dayTotalText(inputs.selectedEntries, inputs.now),
        .totalCounts = std::any_of(inputs.selectedEntries.begin(), inputs.selectedEntries.end(),
            [](const TimeEntry& entry) { return entry.isRunning(); }),
    };
}

// Shared by present and the footer's per-second tick, so both format the total the same way.
QString FooterPresentation::dayTotalText(const std::vector<TimeEntry>& selectedEntries, Instant now)
{
    return DurationFormatter::hoursText(menuBarTotalSeconds(selectedEntries, now));
}

} // namespace tallyfern
