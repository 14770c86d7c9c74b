#pragma once

#include "Instant.h"
#include "TimeEntry.h"

#include <QString>

#include <vector>

namespace tallyfern {

// What the model and the popover's state say about the footer at one redraw.
struct FooterInputs {
    bool canUseTracker = false;
    bool isActionBusy = false;
    bool isSyncing = false;
    bool isEditingEntry = false;
    bool isDeletionPending = false;
    // The selected day's entries, and the instant of the current one-second tick.
    std::vector<TimeEntry> selectedEntries {};
    Instant now {};
};

// The footer as it shows now. Compares equal when nothing visible changed.
struct FooterPresentation {
    // The start button opens the composer only while a timer could start and nothing edits the
    // day's time: not while a command runs, an editor is open or a deletion waits to be confirmed.
    bool startEnabled = false;
    // A refresh runs only while no command and no synchronisation does.
    bool refreshEnabled = false;
    // The selected day's total, "0m", "45m", "1h", "1h 5m".
    QString totalText {};
    // A timer of the selected day runs, so the total changes by itself.
    bool totalCounts = false;

    static FooterPresentation present(const FooterInputs& inputs);
    static QString dayTotalText(const std::vector<TimeEntry>& selectedEntries, Instant now);

    friend bool operator==(const FooterPresentation&, const FooterPresentation&) = default;
};

} // namespace tallyfern
