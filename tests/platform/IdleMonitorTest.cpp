#include "IdleMonitor.h"

#include "FakeClock.h"
#include "FakeIdleTimeSource.h"
#include "LogCapture.h"
#include "ProcessEvents.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

class IdleMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { make(300, 30); }

    void TearDown() override
    {
        monitor.reset();
        // Cancelled waits end on a later turn.
        processEventsFor(2ms);
        EXPECT_EQ(clock.pendingSleepCount(), 0);
    }

    void make(qint64 threshold, qint64 interval)
    {
        monitor = std::make_unique<IdleMonitor>(threshold, interval, source, clock);
        QObject::connect(
            monitor.get(), &IdleMonitor::idleSecondsChanged, [this](qint64 seconds) { published.push_back(seconds); });
        QObject::connect(monitor.get(), &IdleMonitor::isMonitoringChanged,
            [this](bool monitoring) { monitoringChanges.push_back(monitoring); });
        monitor->setOnThresholdReached([this](qint64 seconds) { thresholdCalls.push_back(seconds); });
    }

    // Waits until the monitor's next poll has been armed and gives its delay.
    std::chrono::nanoseconds armed()
    {
        const bool requested = processEventsUntil([&] { return clock.requestedDelays().size() > m_delaysSeen; }, 30s);
        if (!requested) {
            ADD_FAILURE() << "no poll was armed";
            return -1ns;
        }
        m_delaysSeen = clock.requestedDelays().size();
        EXPECT_EQ(clock.pendingSleepCount(), 1);
        return clock.requestedDelays().back();
    }

    // Gives a spawned wait the moment it needs to reach the clock; true when none was asked for.
    bool nothingArmed()
    {
        processEventsFor(2ms);
        return clock.requestedDelays().size() == m_delaysSeen;
    }

    // Moves time to the pending poll and lets it run.
    void fire()
    {
        ASSERT_TRUE(clock.advanceToNextSleep());
        processEventsFor(1ms);
    }

    FakeClock clock;
    std::shared_ptr<FakeIdleTimeSource> source = std::make_shared<FakeIdleTimeSource>();
    std::unique_ptr<IdleMonitor> monitor;
    std::vector<qint64> published;
    std::vector<bool> monitoringChanges;
    std::vector<qint64> thresholdCalls;

private:
    size_t m_delaysSeen = 0;
};

TEST_F(IdleMonitorTest, RaisesThresholdAndIntervalToTheirFloors)
{
    struct Case {
        qint64 threshold, interval, storedThreshold, storedInterval;
    };
    const Case cases[] = {
        { 0, 0, 60, 10 },
        { 59, 9, 60, 10 },
        { -300, -30, 60, 10 },
        { std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min(), 60, 10 },
        { 60, 10, 60, 10 },
        { 301, 31, 301, 31 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << ", " << c.interval);
        make(c.threshold, c.interval);
        EXPECT_EQ(monitor->thresholdSeconds(), c.storedThreshold);
        EXPECT_EQ(monitor->intervalSeconds(), c.storedInterval);
        EXPECT_FALSE(monitor->isMonitoring());

        make(500, 50);
        monitor->configure(c.threshold, c.interval);
        EXPECT_EQ(monitor->thresholdSeconds(), c.storedThreshold);
        EXPECT_EQ(monitor->intervalSeconds(), c.storedInterval);
    }
    EXPECT_EQ(source->queries, 0);
    EXPECT_TRUE(nothingArmed());
}

TEST_F(IdleMonitorTest, PublishesTruncatedSecondsAndArmsTheNextPoll)
{
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> reading;
        qint64 published;
        bool calls;
        std::chrono::nanoseconds delay;
    };
    const Case cases[] = {
        { "just below the threshold", 299'900ms, 299, false, 30s },
        { "at the threshold", 300'000ms, 300, true, 1s },
        { "beyond the threshold", 4'000'999ms, 4000, true, 1s },
        { "fresh input", 0ms, 0, false, 30s },
        { "no source can tell", std::nullopt, 0, false, 30s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        published.clear();
        thresholdCalls.clear();
        source->reading = c.reading;
        monitor->start();
        EXPECT_EQ(monitor->idleSeconds(), c.published);
        EXPECT_EQ(published, std::vector<qint64> { c.published });
        EXPECT_EQ(thresholdCalls, c.calls ? std::vector<qint64> { c.published } : std::vector<qint64> {});
        EXPECT_EQ(armed(), c.delay);
    }
}

TEST_F(IdleMonitorTest, PollsEverySecondWhileIdleAndReturnsToTheIntervalWhenTheUserIsBack)
{
    source->reading = 10s;
    monitor->start();
    EXPECT_EQ(armed(), 30s);

    source->reading = 300s;
    fire();
    EXPECT_EQ(armed(), 1s);
    source->reading = 301s;
    fire();
    EXPECT_EQ(armed(), 1s);
    source->reading = 2s;
    fire();
    EXPECT_EQ(armed(), 30s);

    EXPECT_EQ(published, (std::vector<qint64> { 10, 300, 301, 2 }));
    EXPECT_EQ(thresholdCalls, (std::vector<qint64> { 300, 301 }));
    EXPECT_EQ(source->queries, 4);
    EXPECT_EQ(clock.requestedDelays(), (std::vector<std::chrono::nanoseconds> { 30s, 1s, 1s, 30s }));
}

TEST_F(IdleMonitorTest, AThrowingCallbackDoesNotEndThePollingAndOnlyItsKindIsLogged)
{
    // The model's failure may carry text from the server.
    const QString marker = QStringLiteral("server said: token abc123 is invalid");
    const LogCapture log;
    monitor->setOnThresholdReached([&](qint64) { throw std::runtime_error(marker.toStdString()); });
    source->reading = 300s;
    monitor->start();
    EXPECT_EQ(armed(), 1s);
    fire();
    EXPECT_EQ(armed(), 1s);
    EXPECT_EQ(source->queries, 2);

    ASSERT_EQ(log.messages().size(), 2U);
    for (const QString& message : log.messages()) {
        EXPECT_FALSE(message.contains(marker)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("std::runtime_error"))) << message.toStdString();
    }
}

TEST_F(IdleMonitorTest, PublishesEveryPollAlsoWhenTheValueIsUnchanged)
{
    source->reading = 5s;
    monitor->start();
    armed();
    fire();
    armed();
    EXPECT_EQ(published, (std::vector<qint64> { 5, 5 }));
}

TEST_F(IdleMonitorTest, ClampsTheArmedDelayOfACorruptIntervalButKeepsTheStoredValue)
{
    struct Case {
        qint64 interval;
        std::chrono::nanoseconds delay;
    };
    const Case cases[] = {
        { 3'600, 1h },
        { 86'400, 24h },
        { 86'401, 24h },
        { 1'000'000'000'000, 24h },
        { std::numeric_limits<qint64>::max(), 24h },
    };
    source->reading = 0s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        monitor->configure(300, c.interval);
        monitor->start();
        EXPECT_EQ(monitor->intervalSeconds(), c.interval);
        EXPECT_EQ(armed(), c.delay);
    }
    // The longest wait ends in exactly one poll, not in a burst of them.
    const int queries = source->queries;
    clock.advance(24h);
    processEventsFor(1ms);
    EXPECT_EQ(source->queries, queries + 1);
    EXPECT_EQ(armed(), 24h);
}

TEST_F(IdleMonitorTest, ConfigureRestartsARunningMonitorOnlyOnAChange)
{
    make(60, 10);
    source->reading = 400s;
    monitor->start();
    armed();
    ASSERT_TRUE(monitor->shouldPrompt("A"));
    monitoringChanges.clear();

    // Equal after the floors: the running poll and the prompted entry stay.
    const int queries = source->queries;
    monitor->configure(30, 9);
    EXPECT_EQ(source->queries, queries);
    EXPECT_EQ(monitor->lastPromptEntryID(), QString("A"));
    EXPECT_TRUE(monitoringChanges.empty());
    EXPECT_TRUE(nothingArmed());
    EXPECT_EQ(clock.pendingSleepCount(), 1);

    // A change: polls at once with the new values and forgets the prompted entry.
    source->reading = 100s;
    monitor->configure(120, 45);
    EXPECT_EQ(source->queries, queries + 1);
    EXPECT_EQ(monitor->idleSeconds(), 100);
    EXPECT_FALSE(monitor->lastPromptEntryID());
    ASSERT_FALSE(monitoringChanges.empty());
    EXPECT_FALSE(monitoringChanges.front());
    EXPECT_TRUE(monitoringChanges.back());
    EXPECT_TRUE(monitor->isMonitoring());
    EXPECT_EQ(armed(), 45s);
}

TEST_F(IdleMonitorTest, ConfigureWhileStoppedOnlyStoresTheValues)
{
    monitor->configure(600, 60);
    EXPECT_EQ(monitor->thresholdSeconds(), 600);
    EXPECT_EQ(monitor->intervalSeconds(), 60);
    EXPECT_EQ(source->queries, 0);
    EXPECT_TRUE(nothingArmed());

    source->reading = 0s;
    monitor->start();
    EXPECT_EQ(armed(), 60s);
}

TEST_F(IdleMonitorTest, AllowsOnePromptPerEntryWhileIdle)
{
    source->reading = 299s;
    monitor->start();
    armed();
    EXPECT_FALSE(monitor->shouldPrompt("A"));
    EXPECT_FALSE(monitor->lastPromptEntryID());

    source->reading = 300s;
    fire();
    armed();
    EXPECT_TRUE(monitor->shouldPrompt("A"));
    EXPECT_FALSE(monitor->shouldPrompt("A"));
    EXPECT_FALSE(monitor->shouldPrompt("A"));
    EXPECT_TRUE(monitor->shouldPrompt("B"));
    EXPECT_FALSE(monitor->shouldPrompt("B"));

    monitor->resetPrompt(QString("B"));
    EXPECT_TRUE(monitor->shouldPrompt("B"));
    monitor->resetPrompt(QString("A"));
    EXPECT_EQ(monitor->lastPromptEntryID(), QString("B"));
    monitor->resetPrompt();
    EXPECT_FALSE(monitor->lastPromptEntryID());
    EXPECT_TRUE(monitor->shouldPrompt("B"));
}

TEST_F(IdleMonitorTest, StopEndsPollingAndForgetsThePromptedEntry)
{
    source->reading = 300s;
    monitor->start();
    armed();
    ASSERT_TRUE(monitor->shouldPrompt("A"));

    monitor->stop();
    monitor->stop();
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_FALSE(monitor->lastPromptEntryID());
    processEventsFor(2ms);
    EXPECT_EQ(clock.pendingSleepCount(), 0);
    clock.advance(1h);
    processEventsFor(1ms);
    EXPECT_EQ(source->queries, 1);

    monitor->start();
    EXPECT_EQ(source->queries, 2);
    EXPECT_TRUE(monitor->shouldPrompt("A"));
    armed();
}

TEST_F(IdleMonitorTest, StartWhileRunningReplacesThePendingPoll)
{
    source->reading = 0s;
    monitor->start();
    armed();
    monitor->start();
    EXPECT_EQ(monitoringChanges, (std::vector<bool> { false, true, false, true }));
    armed();
    processEventsFor(2ms);
    EXPECT_EQ(clock.pendingSleepCount(), 1);

    clock.advance(30s);
    processEventsFor(1ms);
    EXPECT_EQ(source->queries, 3);
    armed();
}

TEST_F(IdleMonitorTest, AReleasedMonitorIgnoresItsPendingPollAndLateAnswers)
{
    source->reading = 0s;
    monitor->start();
    armed();
    monitor.reset();
    clock.advance(1h);
    processEventsFor(2ms);
    EXPECT_EQ(source->queries, 1);

    make(300, 30);
    source->holdAnswers = true;
    monitor->start();
    ASSERT_EQ(source->heldCount(), 1);
    monitor.reset();
    source->answerOldest(500s);
    EXPECT_TRUE(thresholdCalls.empty());
    EXPECT_TRUE(nothingArmed());
}

TEST_F(IdleMonitorTest, AnAnswerThatArrivesAfterStopPublishesButArmsNothing)
{
    source->holdAnswers = true;
    monitor->start();
    monitor->stop();
    source->answerOldest(310s);
    EXPECT_EQ(monitor->idleSeconds(), 310);
    EXPECT_EQ(thresholdCalls, std::vector<qint64> { 310 });
    EXPECT_TRUE(nothingArmed());
}

TEST_F(IdleMonitorTest, AnAnswerOvertakenByANewerPollIsDropped)
{
    source->holdAnswers = true;
    monitor->start();
    monitor->start();
    ASSERT_EQ(source->heldCount(), 2);
    source->answerNewest(40s);
    EXPECT_EQ(armed(), 30s);
    source->answerOldest(400s);
    EXPECT_EQ(published, std::vector<qint64> { 40 });
    EXPECT_EQ(monitor->idleSeconds(), 40);
    EXPECT_TRUE(thresholdCalls.empty());
    EXPECT_TRUE(nothingArmed());

    // In order, both are published, but only the newer one arms.
    published.clear();
    monitor->start();
    monitor->start();
    source->answerOldest(20s);
    EXPECT_TRUE(nothingArmed());
    source->answerOldest(50s);
    EXPECT_EQ(published, (std::vector<qint64> { 20, 50 }));
    EXPECT_EQ(armed(), 30s);
}

} // namespace
