#pragma once

#include "Instant.h"
#include "ServerReference.h"
#include "ServerSegment.h"
#include "TimeEntry.h"
#include "WorkItem.h"

#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

class JsonReader;

// A timer, running or stopped, as the service describes it. Only read, never written.
struct ServerTimer {
    // The server's version of the timer, the base of offline synchronisation.
    std::optional<QString> offlineVersion {};
    QString id {};
    // The time entry the timer belongs to.
    std::optional<QString> entryID {};
    QString projectID {};
    std::optional<QString> taskID {};
    // As the server names it; "running" when it gives none.
    QString status {};
    std::optional<QString> title {};
    std::optional<QString> note {};
    bool billable = true;
    Instant startedAt {};
    std::optional<Instant> stoppedAt {};
    // All the time the server has counted for the timer, earlier stretches included.
    qint64 totalDurationSeconds = 0;
    Instant workDate {};
    std::optional<ServerReference> project {};
    std::optional<ServerReference> client {};
    std::optional<ServerReference> task {};
    std::vector<ServerSegment> segments {};
    std::optional<WorkItem> workItem {};

    // camelCase first, then the snake_case spelling. "id", a project id, "startedAt" (no other
    // spelling) and a work date are required, and every date must read; a work item that does not
    // read is dropped.
    static ServerTimer fromJson(const JsonReader& reader);

    // The domain's entry of the timer: its id is the entry id when there is one, its timer id the
    // timer's. `including` (the stretch a resume returns beside the timer) is added at the end
    // unless a segment has its id. Unless the status is exactly "stopped" the entry runs, and
    // the time the server counted beyond the ended segments comes first as a segment of its own
    // ("<id>-completed", from the timer's start).
    TimeEntry domainEntry(const std::optional<ServerSegment>& including = std::nullopt) const;

    friend bool operator==(const ServerTimer&, const ServerTimer&) = default;
};

} // namespace tallyfern
