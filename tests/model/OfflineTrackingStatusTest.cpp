#include "OfflineTrackingStatus.h"
#include "ModelTestSupport.h"
#include "OfflineTrackingState.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

OfflineEvent event(const char* id)
{
    return OfflineEvent { .id = id, .kind = "stop", .at = instantAt("2024-03-05T09:00:00Z"), .entryId = "t1" };
}

const QString kLoadError
    = QStringLiteral("Saved time could not be opened. Unlock the computer and retry; the saved file has been kept.");

} // namespace

TEST(OfflineTrackingStatus, WithoutAStateNothingIsPending)
{
    const OfflineTrackingStatus plain = OfflineTrackingStatus::summarizing(nullptr, {});
    EXPECT_FALSE(plain.offline);
    EXPECT_EQ(plain.pending, 0);
    EXPECT_EQ(plain.idleCount, 0);
    EXPECT_TRUE(plain.events.empty());
    EXPECT_TRUE(plain.idlePrompts.empty());
    EXPECT_EQ(plain.review, std::nullopt);
    EXPECT_EQ(plain.syncMessage, std::nullopt);

    const OfflineTrackingStatus failed = OfflineTrackingStatus::summarizing(
        nullptr, { .offline = true, .needsSignIn = true, .loadError = kLoadError, .syncMessage = "Retrying" });
    EXPECT_TRUE(failed.offline);
    EXPECT_TRUE(failed.needsSignIn);
    EXPECT_EQ(failed.pending, 0);
    EXPECT_EQ(failed.review, kLoadError);
    EXPECT_EQ(failed.syncMessage, "Retrying");
}

TEST(OfflineTrackingStatus, CountsTheBatchThenTheFollowingEventsAndTheIdlePrompts)
{
    OfflineTrackingState state;
    state.batch = OfflineBatch { .id = "B", .revision = "r", .events = { event("E1"), event("E2"), event("E3") } };
    state.following = { event("E4"), event("E5") };
    state.sent = true;
    state.review = "Review me";
    state.idlePrompts = { IdlePrompt(QUuid::createUuid(), "e1", 60, instantAt("2024-03-05T09:00:00Z")),
        IdlePrompt(QUuid::createUuid(), "e1", 90, instantAt("2024-03-05T09:30:00Z")) };

    const OfflineTrackingStatus status = OfflineTrackingStatus::summarizing(&state, {});
    EXPECT_EQ(status.pending, 5);
    EXPECT_EQ(status.events, (std::vector { event("E1"), event("E2"), event("E3"), event("E4"), event("E5") }));
    EXPECT_EQ(status.idleCount, 2);
    EXPECT_EQ(status.idlePrompts, state.idlePrompts);
    EXPECT_EQ(status.review, "Review me");

    state.batch.reset();
    EXPECT_EQ(OfflineTrackingStatus::summarizing(&state, {}).events, (std::vector { event("E4"), event("E5") }));
    EXPECT_EQ(OfflineTrackingStatus::summarizing(&state, { .loadError = kLoadError }).review, kLoadError);
}
