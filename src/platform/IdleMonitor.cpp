#include "IdleMonitor.h"

#include "LogCategories.h"

#include <QPointer>
#include <QtDebug>

#include <algorithm>
#include <exception>

namespace tallyfern {

IdleMonitor::IdleMonitor(qint64 thresholdSeconds, qint64 intervalSeconds, std::shared_ptr<IdleTimeSource> source,
    Clock& clock, QObject* parent)
    : QObject(parent)
    , m_thresholdSeconds(std::max(thresholdSeconds, kMinimumThresholdSeconds))
    , m_intervalSeconds(std::max(intervalSeconds, kMinimumIntervalSeconds))
    , m_source(std::move(source))
    , m_clock(clock)
{ }

IdleMonitor::~IdleMonitor()
{
    cancelTimer();
}

void IdleMonitor::configure(qint64 thresholdSeconds, qint64 intervalSeconds)
{
    const qint64 threshold = std::max(thresholdSeconds, kMinimumThresholdSeconds);
    const qint64 interval = std::max(intervalSeconds, kMinimumIntervalSeconds);
    if (threshold == m_thresholdSeconds && interval == m_intervalSeconds)
        return;
    m_thresholdSeconds = threshold;
    m_intervalSeconds = interval;
    if (m_isMonitoring) {
        stop();
        start();
    }
}

void IdleMonitor::start()
{
    stop();
    m_isMonitoring = true;
    emit isMonitoringChanged(true);
    // The poll runs on without its task object; it checks that the monitor exists after each wait.
    poll();
}

void IdleMonitor::stop()
{
    cancelTimer();
    m_isMonitoring = false;
    m_lastPromptEntryID.reset();
    emit isMonitoringChanged(false);
}

bool IdleMonitor::shouldPrompt(const QString& entryID)
{
    if (m_idleSeconds < m_thresholdSeconds)
        return false;
    if (m_lastPromptEntryID == entryID)
        return false;
    m_lastPromptEntryID = entryID;
    return true;
}

void IdleMonitor::resetPrompt(const std::optional<QString>& entryID)
{
    if (!entryID || m_lastPromptEntryID == entryID)
        m_lastPromptEntryID.reset();
}

std::chrono::seconds IdleMonitor::nextPollDelay(qint64 idleSeconds, qint64 thresholdSeconds, qint64 intervalSeconds)
{
    if (idleSeconds >= thresholdSeconds)
        return std::chrono::seconds(1);
    // A stored interval comes from preferences that may be corrupt; an unclamped one could overflow
    // the timer and poll in a busy loop.
    return std::clamp(std::chrono::seconds(intervalSeconds), kShortestDelay, kLongestDelay);
}

QCoro::Task<void> IdleMonitor::poll()
{
    const quint64 sequence = ++m_pollsStarted;
    const QPointer<IdleMonitor> self(this);
    const std::shared_ptr<IdleTimeSource> source = m_source;
    std::optional<std::chrono::milliseconds> reading;
    try {
        reading = co_await source->idleTime();
    } catch (...) {
        reading.reset();
    }
    if (!self)
        co_return;
    finishPoll(sequence, reading);
}

void IdleMonitor::finishPoll(quint64 sequence, std::optional<std::chrono::milliseconds> reading)
{
    if (sequence < m_lastPublishedPoll)
        return;
    m_lastPublishedPoll = sequence;

    const QPointer<IdleMonitor> self(this);
    const qint64 idle
        = reading ? std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(*reading).count()) : 0;
    m_idleSeconds = idle;
    emit idleSecondsChanged(idle);
    if (!self)
        return;
    if (idle >= m_thresholdSeconds && m_onThresholdReached) {
        const auto callback = m_onThresholdReached;
        // A failing callback must not end the polling. Its message may carry text from the server,
        // so only the kind of failure is logged.
        try {
            callback(idle);
        } catch (...) {
            if (const auto kind = loggableFailureKind(std::current_exception()))
                qCWarning(lcIdle, "Idle monitor: the threshold callback failed with %s", kind->constData());
        }
        if (!self)
            return;
    }
    if (!m_isMonitoring || sequence != m_pollsStarted)
        return;
    cancelTimer();
    arm(nextPollDelay(m_idleSeconds, m_thresholdSeconds, m_intervalSeconds));
}

void IdleMonitor::cancelTimer()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

void IdleMonitor::arm(std::chrono::seconds delay)
{
    m_timer = spawn([self = QPointer<IdleMonitor>(this), delay](CancelToken token) -> QCoro::Task<void> {
        // A timer invalidated before it fires never polls, and never touches a clock that may be gone
        // with the monitor.
        if (!self || token.isCancelled())
            co_return;
        co_await self->m_clock.sleep(delay, token);
        if (!self || token.isCancelled())
            co_return;
        co_await self->poll();
    });
}

} // namespace tallyfern
