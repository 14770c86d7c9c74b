#include "Spawn.h"
#include "FakeClock.h"
#include "LogCapture.h"
#include "ProcessEvents.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

bool finishes(const TaskHandle& handle)
{
    return processEventsUntil([&] { return handle.isFinished(); }, 30s);
}

// An error as the API layer throws it, its message holding text from the server.
class ServerTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TEST(Spawn, StartsOnALaterTurn)
{
    bool started = false;
    const TaskHandle handle = spawn([&](CancelToken) -> QCoro::Task<void> {
        started = true;
        co_return;
    });
    EXPECT_FALSE(started);
    EXPECT_FALSE(handle.isFinished());
    ASSERT_TRUE(finishes(handle));
    EXPECT_TRUE(started);
    EXPECT_FALSE(handle.isCancelled());
}

TEST(Spawn, KeepsTheCapturesOfTheBodyAliveUntilTheTaskEnds)
{
    FakeClock clock;
    std::string seen;
    const TaskHandle handle = spawn(
        [&clock, &seen, text = std::make_shared<std::string>("still here")](CancelToken token) -> QCoro::Task<void> {
            co_await clock.sleep(1s, token);
            seen = *text;
        });
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingSleepCount() == 1; }, 30s));
    clock.advance(1s);
    ASSERT_TRUE(finishes(handle));
    EXPECT_EQ(seen, "still here");
}

TEST(Spawn, ContainsWhateverTheTaskThrows)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool afterSleep;
    };
    const Case cases[] = {
        { "std::exception before the first suspension", [] { throw std::runtime_error("boom"); }, false },
        { "std::exception after a sleep", [] { throw std::runtime_error("boom"); }, true },
        { "Cancelled of its own", [] { throw Cancelled(); }, true },
        { "not an exception class", [] { throw 42; }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        bool ranOn = false;
        const TaskHandle handle = spawn([&](CancelToken) -> QCoro::Task<void> {
            if (c.afterSleep)
                co_await clock.sleep(1s);
            c.fail();
            ranOn = true;
        });
        if (c.afterSleep) {
            ASSERT_TRUE(processEventsUntil([&] { return clock.pendingSleepCount() == 1; }, 30s));
        }
        clock.advance(1s);
        ASSERT_TRUE(finishes(handle));
        EXPECT_FALSE(ranOn);
        EXPECT_FALSE(handle.isCancelled());
    }
}

TEST(Spawn, LogsOnlyTheKindOfAFailureNeverItsText)
{
    const std::string marker = "server said: token abc123 is invalid";
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* logged;
    };
    const Case cases[] = {
        { "an error carrying server text", [&] { throw ServerTextError(marker); }, "ServerTextError" },
        { "a standard error", [&] { throw std::runtime_error(marker); }, "std::runtime_error" },
        { "a thrown text", [&] { throw marker; }, "no exception" },
        { "a cancellation", [] { throw Cancelled(); }, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LogCapture log;
        const TaskHandle handle = spawn([&](CancelToken) -> QCoro::Task<void> {
            c.fail();
            co_return;
        });
        ASSERT_TRUE(finishes(handle));
        for (const QString& message : log.messages())
            EXPECT_FALSE(message.contains(QString::fromStdString(marker))) << message.toStdString();
        if (c.logged) {
            ASSERT_EQ(log.messages().size(), 1U);
            EXPECT_TRUE(log.messages().front().contains(QString::fromLatin1(c.logged)))
                << log.messages().front().toStdString();
        } else {
            EXPECT_TRUE(log.messages().empty());
        }
    }
}

TEST(Spawn, CancelWakesAPendingSleepOnALaterTurn)
{
    FakeClock clock;
    bool pastSleep = false;
    const TaskHandle handle = spawn([&](CancelToken token) -> QCoro::Task<void> {
        co_await clock.sleep(1h, token);
        pastSleep = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingSleepCount() == 1; }, 30s));

    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_FALSE(handle.isFinished()) << "resumed inside cancel()";
    ASSERT_TRUE(finishes(handle));
    EXPECT_FALSE(pastSleep);
    EXPECT_TRUE(handle.isCancelled()) << "readable after the task ended";
}

TEST(Spawn, ACancelledTaskPastItsSleepRunsOnUntilItChecks)
{
    FakeClock clock;
    bool pastSleep = false;
    bool workDone = false;
    bool pastCheck = false;
    const TaskHandle handle = spawn([&](CancelToken token) -> QCoro::Task<void> {
        co_await clock.sleep(1s, token);
        pastSleep = true;
        co_await clock.sleep(1s); // work that does not watch the token
        workDone = true;
        if (token.isCancelled())
            co_return;
        pastCheck = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingSleepCount() == 1; }, 30s));
    clock.advance(1s);
    ASSERT_TRUE(pastSleep);

    handle.cancel();
    processEventsFor(2ms);
    EXPECT_FALSE(handle.isFinished());
    EXPECT_FALSE(workDone);

    clock.advance(1s);
    ASSERT_TRUE(finishes(handle));
    EXPECT_TRUE(workDone);
    EXPECT_FALSE(pastCheck);
}

TEST(Spawn, ATaskCancelledBeforeItStartsStillStartsAndSeesIt)
{
    bool sawCancelled = false;
    const TaskHandle handle = spawn([&](CancelToken token) -> QCoro::Task<void> {
        sawCancelled = token.isCancelled();
        co_return;
    });
    handle.cancel();
    ASSERT_TRUE(finishes(handle));
    EXPECT_TRUE(sawCancelled);
}

TEST(Spawn, AnEmptyHandleIsFinishedAndNeverCancelled)
{
    const TaskHandle handle;
    handle.cancel();
    EXPECT_TRUE(handle.isFinished());
    EXPECT_FALSE(handle.isCancelled());
    EXPECT_FALSE(handle.token().isCancelled());
}

} // namespace
