/*
 * Turns the tracker's readiness and entries into the tray item's state. currentState gathers the
 * presented entry, the week's entries and the busy flags from the model, and resolve chooses Stop,
 * Resume or no action, plus the seconds to show. When the presented entry is stopped, it is put at
 * the front of the list handed to resolve, and the week's copy with the same id is dropped.
 */
#include "MenuBarStatusState.h"

#include "TrackerModel.h"

namespace tallyfern {

const TimeEntry* MenuBarStatusState::resumeEntry() const
{
    // get_if yields null unless the action holds Resume, so this returns null for Stop and for
    // Unavailable.
    const auto* resume = std::get_if<Resume>(&action);
    return resume ? &resume->entry : nullptr;
}

MenuBarStatusState MenuBarStatusState::resolve(bool canUseTracker, bool isActionBusy,
    const std::optional<TimeEntry>& currentEntry, const std::vector<TimeEntry>& recentEntries, Instant now)
{
    if (!canUseTracker)
        return {};
    // A running entry beats any list entry. Being busy only swaps Stop for Unavailable; the
    // seconds keep counting.
    if (currentEntry && currentEntry->isRunning()) {
        return { .action = isActionBusy ? DirectAction(Unavailable {}) : DirectAction(Stop {}),
            .isRunning = true,
            .displaySeconds = currentEntry->elapsed(now) };
    }
    const TimeEntry* latest = nullptr;
    for (const TimeEntry& entry : recentEntries) {
        // Only a strictly later start replaces the candidate, so the list's order settles ties.
        if (!entry.isRunning() && (!latest || entry.startedAt > latest->startedAt))
            latest = &entry;
    }
    // With no stopped entry in the list, the result is the default: Unavailable, not running, no
    // seconds.
    if (!latest)
        return {};
    return { .action = isActionBusy ? DirectAction(Unavailable {}) : DirectAction(Resume { *latest }),
        .isRunning = false,
        .displaySeconds = latest->elapsed(now) };
}

MenuBarStatusState currentState(const TrackerModel& model, Instant now)
{
    const std::optional<TimeEntry> presented = model.presentedCurrentEntry();
    const bool presentedRunning = presented && presented->isRunning();
    const std::vector<TimeEntry>& weekEntries = model.state().weekEntries;

    // The stopped presented entry leads; the week's own record of it is dropped.
    std::vector<TimeEntry> withPresented;
    if (presented && !presentedRunning) {
        withPresented.reserve(weekEntries.size() + 1);
        withPresented.push_back(*presented);
        for (const TimeEntry& entry : weekEntries) {
            if (entry.id != presented->id)
                withPresented.push_back(entry);
        }
    }
    const std::vector<TimeEntry>& recentEntries = presented && !presentedRunning ? withPresented : weekEntries;

    // Also busy while nothing runs and the model refuses a resume, so resolve then offers
    // Unavailable instead of Resume.
    const bool isActionBusy = model.state().isActionBusy || (!presentedRunning && !model.canResumeTimer());
    return MenuBarStatusState::resolve(
        model.canUseTracker(), isActionBusy, presentedRunning ? presented : std::nullopt, recentEntries, now);
}

} // namespace tallyfern
