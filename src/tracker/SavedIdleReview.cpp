/*
 * Finds the loaded entry a saved idle prompt belongs to, matching its entry id exactly first, then
 * falling back to a single entry with that timer id.
 */
#include "SavedIdleReview.h"

#include "APIError.h"
#include "IdlePrompt.h"
#include "TimeEntry.h"

#include <algorithm>

namespace tallyfern {

TimeEntry SavedIdleReview::entry(const IdlePrompt& prompt, const std::vector<TimeEntry>& entries)
{
    const auto byID = std::ranges::find(entries, prompt.entryID, &TimeEntry::id);
    if (byID != entries.end())
        return *byID;

    // Keeping the first timer match lets a second match be detected in the same pass, before
    // anything is returned.
    const TimeEntry* match = nullptr;
    for (const TimeEntry& candidate : entries) {
        if (candidate.timerID != prompt.entryID)
            continue;
        if (match)
            throw APIError::validation(timerSpansEntriesText);
        match = &candidate;
    }
    if (!match)
        throw APIError::validation(entryNotFoundText);
    return *match;
}

} // namespace tallyfern
