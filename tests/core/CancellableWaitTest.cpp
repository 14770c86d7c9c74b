#include "CancellableWait.h"
#include "ProcessEvents.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <thread>

using namespace tallyfern;

namespace {

enum class Outcome { Pending, Completed, Cancelled };

QCoro::Task<void> awaitAndRecord(CancellableWait& wait, Outcome& outcome)
{
    try {
        co_await wait;
        outcome = Outcome::Completed;
    } catch (const Cancelled&) {
        outcome = Outcome::Cancelled;
    }
}

TEST(CancellableWait, TheFirstOfCompletionAndCancellationWins)
{
    struct Case {
        const char* name;
        bool completeFirst;
        Outcome expected;
    };
    const Case cases[] = {
        { "completed, then cancelled before the waiter ran", true, Outcome::Completed },
        { "cancelled, then completed before the waiter ran", false, Outcome::Cancelled },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto token = CancelToken::create();
        CancellableWait wait(token);
        const auto completer = wait.completer();
        Outcome outcome = Outcome::Pending;
        awaitAndRecord(wait, outcome);
        if (c.completeFirst) {
            completer.complete();
            token.cancel();
        } else {
            token.cancel();
            completer.complete();
        }
        EXPECT_EQ(outcome, Outcome::Pending) << "resumed inside the call that ended the wait";
        EXPECT_FALSE(completer.isPending());
        ASSERT_TRUE(processEventsUntil([&] { return outcome != Outcome::Pending; }));
        EXPECT_EQ(outcome, c.expected);
    }
}

TEST(CancellableWait, ACompletionBeforeTheAwaitDoesNotSuspend)
{
    CancellableWait wait(CancelToken::create());
    wait.completer().complete();
    Outcome outcome = Outcome::Pending;
    awaitAndRecord(wait, outcome);
    EXPECT_EQ(outcome, Outcome::Completed);
}

TEST(CancellableWait, CancelFromAnotherThreadResumesOnTheMainThread)
{
    const auto token = CancelToken::create();
    CancellableWait wait(token);
    Outcome outcome = Outcome::Pending;
    std::thread::id resumedOn;
    // Named, so that the captures outlive the suspended coroutine.
    const auto waiter = [&]() -> QCoro::Task<void> {
        try {
            co_await wait;
        } catch (const Cancelled&) {
            outcome = Outcome::Cancelled;
        }
        resumedOn = std::this_thread::get_id();
    };
    waiter();

    std::thread([token] { token.cancel(); }).join();
    ASSERT_TRUE(processEventsUntil([&] { return outcome != Outcome::Pending; }));
    EXPECT_EQ(outcome, Outcome::Cancelled);
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

} // namespace
