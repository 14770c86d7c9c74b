#pragma once

#include <QString>

#include <vector>

namespace tallyfern {

struct IdlePrompt;
struct TimeEntry;

// Finding the entry a saved idle period belongs to, among entries loaded for its review.
namespace SavedIdleReview {

inline const QString entryNotFoundText = QStringLiteral(
    "We couldn\u2019t find the entry for this saved review. It may have changed, been removed, or no longer be "
    "accessible.");
inline const QString timerSpansEntriesText
    = QStringLiteral("This timer spans multiple entries. Your saved review has been kept for support to check.");

// The first entry whose id is the prompt's entry id; failing that, the only entry whose timer id
// is it. Throws APIError::validation with entryNotFoundText when nothing matches, and with
// timerSpansEntriesText when several entries share that timer: a guess could correct the wrong one.
TimeEntry entry(const IdlePrompt& prompt, const std::vector<TimeEntry>& entries);

} // namespace SavedIdleReview

} // namespace tallyfern
