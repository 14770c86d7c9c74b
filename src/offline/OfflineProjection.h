#pragma once

#include "Instant.h"
#include "TimeEntry.h"
#include "TrackerSnapshot.h"

namespace tallyfern {

// How the offline layer edits its cached tracker state and turns it into what the application
// shows. The cached state keeps every time on the server's clock; only what displayEntry()
// and projected() hand out carries running start times on this computer's clock. Pure functions.
struct OfflineProjection {
    // Puts `entry` at the front of the week's list, in place of every earlier copy of it: the
    // same id; while it runs, every piece of its timer; otherwise the piece of its timer on the
    // same work date. A running entry becomes `current`; any other clears `current`. The day's
    // list is left alone: projected() derives it.
    static void place(const TimeEntry& entry, TrackerSnapshot& snapshot);

    // The entry closed at `at`: its duration is what it had tracked by then, and every open
    // segment ends at `at` with its whole seconds (0 when `at` lies before its start).
    static TimeEntry stopped(const TimeEntry& entry, Instant at);

    // A running entry with its start and its open segments' starts moved back by `offset`
    // seconds (the server's clock minus this computer's); any other entry unchanged.
    static TimeEntry displayEntry(const TimeEntry& entry, double offset);

    // The state to hand out at `now` (on the server's clock): the day's entries and both totals
    // recomputed from the week's list for the day and week of `now` in the organisation's
    // calendar (the server default without settings), and every running entry passed through
    // displayEntry() with `offset`. Entries of other weeks stay in the week's list but count in
    // neither total.
    static TrackerSnapshot projected(const TrackerSnapshot& cached, Instant now, double offset);
};

} // namespace tallyfern
