#include "RunCommand.h"
#include "CancelToken.h"
#include "CancellableWait.h"
#include "LogCapture.h"
#include "ProcessEvents.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace tallyfern;

namespace {

// A command that ends when the test completes its wait.
struct HeldCommand {
    CancellableWait wait { CancelToken::create() };
    bool ended = false;

    QCoro::Task<int> answer(int value)
    {
        co_await wait;
        ended = true;
        co_return value;
    }
    QCoro::Task<void> finish()
    {
        co_await wait;
        ended = true;
    }
    QCoro::Task<int> failAnswering()
    {
        co_await wait;
        ended = true;
        throw std::runtime_error("server said: https://user:secret@host.example/");
    }
    QCoro::Task<void> failFinishing()
    {
        co_await wait;
        ended = true;
        throw 7;
    }

    void end()
    {
        wait.completer().complete();
        ASSERT_TRUE(processEventsUntil([this] { return ended; }));
    }
};

TEST(RunCommand, HandsTheResultToTheCallbackWhenTheTaskEnds)
{
    QObject widget;
    HeldCommand valued;
    HeldCommand plain;
    HeldCommand unanswered;
    std::optional<int> received;
    bool finished = false;
    runCommand(&widget, valued.answer(42), [&](int value) { received = value; });
    runCommand(&widget, plain.finish(), [&] { finished = true; });
    runCommand(&widget, unanswered.answer(7));
    EXPECT_FALSE(received);
    EXPECT_FALSE(finished);

    valued.end();
    plain.end();
    unanswered.end();
    EXPECT_EQ(received, 42);
    EXPECT_TRUE(finished);
}

TEST(RunCommand, DropsTheCallbackWhenTheWidgetIsGone)
{
    auto widget = std::make_unique<QObject>();
    HeldCommand valued;
    HeldCommand plain;
    bool called = false;
    runCommand(widget.get(), valued.answer(42), [&](int) { called = true; });
    runCommand(widget.get(), plain.finish(), [&] { called = true; });
    widget.reset();

    valued.end();
    plain.end();
    EXPECT_FALSE(called);
}

TEST(RunCommand, ContainsWhatATaskOrItsCallbackThrowsAndLogsOnlyItsKind)
{
    LogCapture log;
    QObject widget;
    HeldCommand valued;
    HeldCommand plain;
    HeldCommand succeeding;
    bool called = false;
    runCommand(&widget, valued.failAnswering(), [&](int) { called = true; });
    runCommand(&widget, plain.failFinishing(), [&] { called = true; });
    runCommand(&widget, succeeding.answer(1), [](int) { throw std::logic_error("secret"); });

    valued.end();
    plain.end();
    succeeding.end();
    EXPECT_FALSE(called);
    ASSERT_EQ(log.messages().size(), 3u);
    EXPECT_TRUE(log.messages()[0].contains("std::runtime_error")) << log.messages()[0].toStdString();
    EXPECT_TRUE(log.messages()[1].contains("no exception")) << log.messages()[1].toStdString();
    EXPECT_TRUE(log.messages()[2].contains("std::logic_error")) << log.messages()[2].toStdString();
    for (const QString& message : log.messages()) {
        EXPECT_FALSE(message.contains("secret")) << message.toStdString();
        EXPECT_FALSE(message.contains("host.example")) << message.toStdString();
    }
}

} // namespace
