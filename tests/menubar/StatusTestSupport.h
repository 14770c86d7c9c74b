/*
 * Helpers for the menu bar tests. They build time entries for one fixed project and task, and
 * print MenuBarStatusState readably when gtest reports a failure.
 */
#pragma once

#include "../model/ModelTestSupport.h"
#include "MenuBarStatusState.h"

#include <ostream>

namespace tallyfern {

// A stopped entry that started at `start` and recorded `seconds`.
inline TimeEntry stoppedEntry(const char* id, const char* start, qint64 seconds)
{
    // The end is start plus seconds, and the duration is set to match. For example,
    // "2024-03-05T01:00:00Z" with 600 seconds ends at 01:10:00Z.
    const Instant startedAt = instantAt(start);
    return TimeEntry({ .id = QString::fromLatin1(id),
        .projectID = "p1",
        .projectName = "Website",
        .taskID = "t1",
        .taskName = "Design",
        .startedAt = startedAt,
        .endedAt = startedAt.addSeconds(seconds),
        .durationSeconds = seconds });
}

// A running entry without segments: its time counts from `start`.
inline TimeEntry runningEntry(const char* id, const char* start)
{
    // With no end and no duration given, only the start determines the running time.
    return TimeEntry({ .id = QString::fromLatin1(id),
        .projectID = "p1",
        .projectName = "Website",
        .taskID = "t1",
        .taskName = "Design",
        .startedAt = instantAt(start) });
}

// gtest finds this printer through argument-dependent lookup in tallyfern. A state with no resume
// entry, available, running and showing 65 seconds prints "stop, running, seconds 65".
inline void PrintTo(const MenuBarStatusState& state, std::ostream* out)
{
    if (const TimeEntry* entry = state.resumeEntry())
        *out << "resume " << entry->id.toStdString() << " (" << entry->durationSeconds << " s)";
    else
        *out << (state.isActionAvailable() ? "stop" : "unavailable");
    *out << (state.isRunning ? ", running" : ", stopped") << ", seconds ";
    if (state.displaySeconds)
        *out << *state.displaySeconds;
    else
        *out << "none";
}

} // namespace tallyfern
