#pragma once

#include "Instant.h"
#include "ServerReference.h"
#include "ServerSegment.h"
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

    friend bool operator==(const ServerTimer&, const ServerTimer&) = default;
};

} // namespace tallyfern
