#pragma once

#include "EntryPlacement.h"
#include "Instant.h"
#include "ResponseContext.h"
#include "TimeEntry.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tallyfern {

class Clock;
class IdleMonitor;
class SessionContext;
class TrackerStateWriter;
class UuidSource;
struct QueuedAction;
struct StartTimerRequest;
struct TrackerSnapshot;

// How the results of commands and the server's snapshots enter the published entries: the current
// entry, the day and week lists, and the markers of a start or stop still waiting for the server.
// Main thread only.
class EntryLedger {
public:
    // The id of a pending start's placeholder is this prefix and the saved start's key.
    static inline const QString pendingStartPrefix = QStringLiteral("pending-start-");

    EntryLedger(TrackerStateWriter& writer, const SessionContext& context, const Clock& clock, UuidSource& uuids,
        IdleMonitor& idleMonitor);
    EntryLedger(const EntryLedger&) = delete;
    EntryLedger& operator=(const EntryLedger&) = delete;

    // The current entry as every view shows it: while its stop waits for the server, ended at the
    // moment the user stopped it.
    std::optional<TimeEntry> presentedCurrentEntry() const;

    // The placeholder of a start that waits for the server, and the marker of a stop that does.
    void setPendingStart(const QueuedAction& action, const StartTimerRequest& request);
    void clearPendingStart(const QUuid& actionID);
    // Drops a placeholder of a saved start, whoever's it was (a change of sign-in).
    void dropPendingStartPlaceholder();
    void setPendingStop(const QString& entryID, Instant requestedAt);
    void clearPendingStop(const QString& entryID);
    // Forgets when a stop was asked for, keeping the published marker.
    void forgetPendingStopDate() { m_pendingStopDate.reset(); }
    const std::optional<Instant>& pendingStopDate() const { return m_pendingStopDate; }

    // Puts a command's result into the current entry or the day and week lists; false (and no
    // change) when `context` is stale.
    bool apply(const TimeEntry& entry, const ResponseContext& context);
    // Replaces the published tracker state with the server's; false (and no change) when
    // `context` is stale.
    bool apply(const TrackerSnapshot& snapshot, const ResponseContext& context);
    bool removeEntry(const QString& entryID, const ResponseContext& context);

    // The entry of today on the same project, task, note and billable flag as `entry` (never
    // `entry` itself): the running current entry of today first, else the latest started one.
    std::optional<TimeEntry> todayEntryForSameWork(const TimeEntry& entry) const;
    bool belongsToToday(const TimeEntry& entry) const;
    bool belongsToWeek(const TimeEntry& entry) const;
    QString workDateString(const TimeEntry& entry) const;

    // Drops the idle prompt when it no longer fits the current entry.
    void retireStaleIdlePrompt();

private:
    friend struct TrackerAppModelProbe;

    LoadedDays loadedDays() const;
    void selectOfferedAssignment();

    TrackerStateWriter& m_writer;
    const SessionContext& m_context;
    const Clock& m_clock;
    UuidSource& m_uuids;
    IdleMonitor& m_idleMonitor;
    // When the stop of `pendingStopEntryID` was asked for.
    std::optional<Instant> m_pendingStopDate;
};

} // namespace tallyfern
