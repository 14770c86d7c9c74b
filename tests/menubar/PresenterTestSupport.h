#pragma once

#include "../model/ModelTestSupport.h"
#include "OrganizationTimeSettings.h"
#include "TimeEntry.h"

#include <optional>

namespace tallyfern {

inline OrganizationCalendar calendarIn(const char* zone, qint64 weekStartsOn = 1)
{
    return OrganizationTimeSettings(QString::fromLatin1(zone), weekStartsOn).calendar();
}

// What a test says about an entry; the rest takes plain defaults.
struct EntryShape {
    const char* id = "e1";
    const char* timerID = nullptr;
    const char* start = "2025-01-13T09:00:00Z";
    // The start of the work day; by default that of the start's day in UTC.
    const char* workDate = nullptr;
    qint64 seconds = 600;
    bool running = false;
    // Imported without resolved times: no end, yet not running.
    bool unresolved = false;
    const char* clientName = "Acme";
    const char* taskName = "Design";
    const char* note = "";
    std::optional<WorkItem> workItem = std::nullopt;
};

inline TimeEntry makeEntry(const EntryShape& shape)
{
    const Instant startedAt = instantAt(shape.start);
    const bool ended = !shape.running && !shape.unresolved;
    return TimeEntry({ .id = QString::fromLatin1(shape.id),
        .timerID = shape.timerID ? std::optional<QString>(QString::fromLatin1(shape.timerID)) : std::nullopt,
        .projectID = "p1",
        .projectName = "Website",
        .clientName = QString::fromLatin1(shape.clientName),
        .taskID = "t1",
        .taskName = QString::fromUtf8(shape.taskName),
        .note = QString::fromUtf8(shape.note),
        .startedAt = startedAt,
        .endedAt = ended ? std::optional<Instant>(startedAt.addSeconds(shape.seconds)) : std::nullopt,
        .durationSeconds = shape.running ? 0 : shape.seconds,
        .workDate = shape.workDate ? instantAt(shape.workDate) : calendarIn("UTC").startOfDay(startedAt),
        .hasUnresolvedSourceTimestamps = shape.unresolved,
        .workItem = shape.workItem });
}

} // namespace tallyfern
