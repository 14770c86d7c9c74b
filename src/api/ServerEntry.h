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

// A time entry as the service describes it. Only read, never written.
struct ServerEntry {
    QString id {};
    std::optional<QString> timerID {};
    QString projectID {};
    std::optional<QString> taskID {};
    Instant workDate {};
    std::optional<Instant> startedAt {};
    std::optional<Instant> endedAt {};
    qint64 durationSeconds = 0;
    std::optional<QString> title {};
    std::optional<QString> note {};
    bool billable = true;
    std::optional<ServerReference> project {};
    std::optional<ServerReference> client {};
    std::optional<ServerReference> task {};
    std::vector<ServerSegment> segments {};
    // The times as the source system wrote them, unparsed.
    std::optional<QString> sourceStartedAt {};
    std::optional<QString> sourceEndedAt {};
    // A source time is present that does not read, in the organisation's zone.
    bool hasUnresolvedSourceTimestamps = false;
    std::optional<WorkItem> workItem {};

    // camelCase first, then the snake_case spelling. The start and end come from "startedAt",
    // "started_at" or the source time (and likewise for the end), passing over values that do not
    // read as dates; segments from "timing", else "timerSegments", else "segments". A work item
    // that does not read is dropped.
    static ServerEntry fromJson(const JsonReader& reader);

    // The domain's entry. Missing names take fixed defaults; without a start time the entry starts
    // its duration before its end, or at its work day; without an end it ends its duration after
    // the start unless it belongs to a timer (then it runs).
    TimeEntry domainEntry() const;

    friend bool operator==(const ServerEntry&, const ServerEntry&) = default;
};

} // namespace tallyfern
