#pragma once

#include "IdlePrompt.h"

#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

struct SavedTimeReviewInputs {
    std::optional<QString> lastError {};
    std::vector<IdlePrompt> savedIdlePrompts {};
    // The idle period decided live, and whether it may be acted on now.
    std::optional<IdlePrompt> idlePrompt {};
    bool hasActiveIdlePrompt = false;
    bool hasOfflineReview = false;
    bool hasConflicts = false;
};

// What the review window's list holds, top to bottom (the offline diagnostics between the cards
// and the closing line decide for themselves).
struct SavedTimeReviewPresentation {
    static const QString idleWaitingText;
    static const QString allReviewedText;

    std::optional<QString> error {};
    bool showsIdleWaiting = false;
    // The saved idle periods that get a card, in stored order: all but the one decided live.
    std::vector<IdlePrompt> cards {};
    bool showsAllReviewed = false;

    friend bool operator==(const SavedTimeReviewPresentation&, const SavedTimeReviewPresentation&) = default;

    static SavedTimeReviewPresentation present(const SavedTimeReviewInputs& inputs);
};

} // namespace tallyfern
