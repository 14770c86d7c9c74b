#pragma once

#include "Clock.h"
#include "IdleTimeSource.h"
#include "Spawn.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tallyfern {

// Measures how long the user has been away from the input devices by polling `source`, publishes
// the whole seconds, and calls `onThresholdReached` on every poll that finds the absence at least
// the threshold long. Between polls exactly one one-shot wait on `clock` is pending while
// monitoring: the interval while the user is active, one second while idle. Main thread only; the
// clock outlives the monitor. A pending wait or an answer still on its way finds a released
// monitor gone and does nothing.
class IdleMonitor : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMinimumThresholdSeconds = 60;
    static constexpr qint64 kMinimumIntervalSeconds = 10;
    // Bounds of the delay actually armed, whatever interval is stored.
    static constexpr std::chrono::seconds kShortestDelay = std::chrono::seconds(1);
    static constexpr std::chrono::seconds kLongestDelay = std::chrono::hours(24);

    IdleMonitor(qint64 thresholdSeconds, qint64 intervalSeconds, std::shared_ptr<IdleTimeSource> source, Clock& clock,
        QObject* parent = nullptr);
    ~IdleMonitor() override;

    // Applies new values with the same floors as the constructor; a running monitor restarts (and
    // polls at once) only when one of them changed.
    void configure(qint64 thresholdSeconds, qint64 intervalSeconds);
    // Restarts polling with an immediate poll.
    void start();
    // Ends polling and forgets the last prompted entry.
    void stop();

    // Allows one idle prompt per entry while the last poll found the user idle.
    bool shouldPrompt(const QString& entryID);
    // Forgets the last prompted entry: any one without an argument, else only that one.
    void resetPrompt(const std::optional<QString>& entryID = std::nullopt);

    qint64 idleSeconds() const { return m_idleSeconds; }
    bool isMonitoring() const { return m_isMonitoring; }
    qint64 thresholdSeconds() const { return m_thresholdSeconds; }
    qint64 intervalSeconds() const { return m_intervalSeconds; }
    const std::optional<QString>& lastPromptEntryID() const { return m_lastPromptEntryID; }

    // Called with the idle seconds from inside a poll.
    const std::function<void(qint64)>& onThresholdReached() const { return m_onThresholdReached; }
    void setOnThresholdReached(std::function<void(qint64)> callback) { m_onThresholdReached = std::move(callback); }

    // The wait before the next poll.
    static std::chrono::seconds nextPollDelay(qint64 idleSeconds, qint64 thresholdSeconds, qint64 intervalSeconds);

signals:
    // Emitted on every write, also of an equal value.
    void idleSecondsChanged(qint64 idleSeconds);
    void isMonitoringChanged(bool isMonitoring);

private:
    QCoro::Task<void> poll();
    void finishPoll(quint64 sequence, std::optional<std::chrono::milliseconds> reading);
    void cancelTimer();
    void arm(std::chrono::seconds delay);

    qint64 m_idleSeconds = 0;
    bool m_isMonitoring = false;
    std::optional<TaskHandle> m_timer;
    qint64 m_thresholdSeconds;
    qint64 m_intervalSeconds;
    std::optional<QString> m_lastPromptEntryID;
    std::function<void(qint64)> m_onThresholdReached;

    std::shared_ptr<IdleTimeSource> m_source;
    Clock& m_clock;
    // Polls are numbered as they start. A source that answers over the bus may answer out of
    // order: an answer older than one already published is dropped, and only the latest poll arms.
    quint64 m_pollsStarted = 0;
    quint64 m_lastPublishedPoll = 0;
};

} // namespace tallyfern
