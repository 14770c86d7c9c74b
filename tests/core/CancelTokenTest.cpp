#include "CancelToken.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tallyfern;

namespace {

TEST(CancelToken, ADefaultTokenIsNeverCancelled)
{
    const CancelToken token;
    int calls = 0;
    const auto registration = token.onCancel([&] { ++calls; });
    token.cancel();
    EXPECT_FALSE(token.isCancelled());
    EXPECT_NO_THROW(token.throwIfCancelled());
    EXPECT_EQ(calls, 0);
}

TEST(CancelToken, CopiesShareOneFlagAndEachCallbackRunsOnce)
{
    const auto token = CancelToken::create();
    const CancelToken copy = token;
    int calls = 0;
    int droppedCalls = 0;
    const auto registration = token.onCancel([&] { ++calls; });
    auto dropped = token.onCancel([&] { ++droppedCalls; });
    dropped.reset();

    copy.cancel();
    copy.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_THROW(token.throwIfCancelled(), Cancelled);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(droppedCalls, 0);

    int lateCalls = 0;
    const auto late = token.onCancel([&] { ++lateCalls; });
    EXPECT_EQ(lateCalls, 1) << "a callback registered after cancel() runs at once";
}

TEST(CancelToken, CallbacksRunOnTheCancellingThread)
{
    const auto token = CancelToken::create();
    std::thread::id ranOn;
    const auto registration = token.onCancel([&] { ranOn = std::this_thread::get_id(); });
    std::thread canceller([token] { token.cancel(); });
    const auto cancellerId = canceller.get_id();
    canceller.join();
    EXPECT_EQ(ranOn, cancellerId);
}

} // namespace
