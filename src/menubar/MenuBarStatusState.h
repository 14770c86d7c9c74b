#pragma once

#include "Instant.h"
#include "TimeEntry.h"

#include <QtGlobal>

#include <optional>
#include <variant>
#include <vector>

namespace tallyfern {

class TrackerModel;

// What the tray item shows: what a click on its control does, whether a timer runs, and the time
// to show. A value that compares equal when nothing visible changed.
struct MenuBarStatusState {
    // Resume this stopped entry.
    struct Resume {
        TimeEntry entry;
        friend bool operator==(const Resume&, const Resume&) = default;
    };
    // No direct action: a click on the control opens or closes the popover.
    struct Unavailable {
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    // Stop the running timer.
    struct Stop {
        friend bool operator==(const Stop&, const Stop&) = default;
    };
    using DirectAction = std::variant<Resume, Unavailable, Stop>;

    DirectAction action = Unavailable {};
    bool isRunning = false;
    // Absent when there is no time to show.
    std::optional<qint64> displaySeconds;

    bool isActionAvailable() const { return !std::holds_alternative<Unavailable>(action); }
    // The entry a click resumes, if that is the action.
    const TimeEntry* resumeEntry() const;

    // The state for the given readiness and entries at `now`. A running current entry is shown
    // counting; otherwise the latest stopped one of `recentEntries` is offered for resuming (the
    // first of equal starts wins). A busy model offers no direct action but still shows the time.
    static MenuBarStatusState resolve(bool canUseTracker, bool isActionBusy,
        const std::optional<TimeEntry>& currentEntry, const std::vector<TimeEntry>& recentEntries, Instant now);

    friend bool operator==(const MenuBarStatusState&, const MenuBarStatusState&) = default;
};

// The tray item's state for what `model` publishes at `now`. The presented entry stands for the
// current one (a stop waiting for the server shows it ended), and when it is stopped it leads the
// week's entries, so the entry just stopped is the one offered for resuming. While no timer runs
// and resuming is not allowed, the state offers no direct action.
MenuBarStatusState currentState(const TrackerModel& model, Instant now);

} // namespace tallyfern
