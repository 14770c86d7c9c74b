/*
 * Checks the list-level presentation of the saved time review, and the archive rule of the offline
 * diagnostics, both as pure functions of their inputs.
 */
#include "SavedTimeReviewPresentation.h"

#include "OfflineDiagnosticsPresentation.h"

#include "../model/ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

IdlePrompt prompt(const char* entryID)
{
    return IdlePrompt(QUuid::createUuid(), QString::fromLatin1(entryID), 600, instantAt("2025-01-13T10:00:00Z"));
}

TEST(SavedTimeReviewPresentationTest, CardsLeaveOutTheLiveIdlePeriodAndTheClosingLineNeedsNothingPending)
{
    const IdlePrompt a = prompt("a");
    const IdlePrompt b = prompt("b");
    struct Case {
        const char* name;
        SavedTimeReviewInputs inputs;
        std::vector<IdlePrompt> cards;
        bool idleWaiting;
        bool allReviewed;
    };
    // The live prompt B loses its card and turns on the waiting line only when it is both
    // idlePrompt and active. The closing line needs no saved prompt, no idle prompt, no offline
    // review and no conflict. An error does not block it and is passed through unchanged.
    const Case cases[] = {
        { "saved A and B, B live", { .savedIdlePrompts = { a, b }, .idlePrompt = b, .hasActiveIdlePrompt = true },
            { a }, true, false },
        { "saved A and B, none live", { .savedIdlePrompts = { a, b } }, { a, b }, false, false },
        { "nothing pending", {}, {}, false, true },
        { "nothing pending, an error", { .lastError = QStringLiteral("Couldn't keep the time.") }, {}, false, true },
        { "a live idle prompt only", { .idlePrompt = a }, {}, false, false },
        { "a review text only", { .hasOfflineReview = true }, {}, false, false },
        { "a refused action only", { .hasConflicts = true }, {}, false, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const SavedTimeReviewPresentation shown = SavedTimeReviewPresentation::present(test.inputs);
        EXPECT_EQ(shown.cards, test.cards);
        EXPECT_EQ(shown.showsIdleWaiting, test.idleWaiting);
        EXPECT_EQ(shown.showsAllReviewed, test.allReviewed);
        EXPECT_EQ(shown.error, test.inputs.lastError);
    }
}

TEST(SavedTimeReviewPresentationTest, ArchivingWaitsForAConnectionAndAnOpenStore)
{
    // Archiving is allowed only when both arguments are false.
    EXPECT_TRUE(OfflineDiagnosticsPresentation::canArchive(false, false));
    EXPECT_FALSE(OfflineDiagnosticsPresentation::canArchive(true, false));
    EXPECT_FALSE(OfflineDiagnosticsPresentation::canArchive(false, true));
    EXPECT_FALSE(OfflineDiagnosticsPresentation::canArchive(true, true));
}

} // namespace
