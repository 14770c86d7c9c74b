/*
 * Decides from the model's state what the review list shows: the last error, the idle note, one
 * card per saved prompt except the live one, and the closing line.
 */
#include "SavedTimeReviewPresentation.h"

namespace tallyfern {

const QString SavedTimeReviewPresentation::idleWaitingText
    = QStringLiteral("An idle period is waiting. Close this review to handle it.");
const QString SavedTimeReviewPresentation::allReviewedText = QStringLiteral("All saved time reviewed");

SavedTimeReviewPresentation SavedTimeReviewPresentation::present(const SavedTimeReviewInputs& inputs)
{
    SavedTimeReviewPresentation shown;
    shown.error = inputs.lastError;
    shown.showsIdleWaiting = inputs.hasActiveIdlePrompt;
    // The live idle period belongs to the idle decision panel, not to a card.
    for (const IdlePrompt& prompt : inputs.savedIdlePrompts) {
        if (!inputs.idlePrompt || prompt.id != inputs.idlePrompt->id)
            shown.cards.push_back(prompt);
    }
    // Shown only when nothing is left. A single saved prompt that is also the live one gives no
    // card, and it still hides this line.
    shown.showsAllReviewed
        = inputs.savedIdlePrompts.empty() && !inputs.idlePrompt && !inputs.hasOfflineReview && !inputs.hasConflicts;
    return shown;
}

} // namespace tallyfern
