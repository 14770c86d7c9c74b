#pragma once

#include "DiagnosticHistory.h"
#include "UpdaterService.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace tallyfern {

// When the application model lets an installed update restart the application, and what it records
// about the wait. During the first day a running timer holds the restart back; after that only
// work in progress does.
struct UpdateRelaunchPolicy {
    // What the model shows of its work at the moment the update service asks.
    struct Activity {
        bool presentedEntryRunning = false;
        bool currentEntryRunning = false;
        bool isActionBusy = false;
        bool isSyncing = false;
        bool isPendingStart = false;
        qint64 offlinePendingCount = 0;
        bool hasPendingQueuedActions = false;

        bool operator==(const Activity&) const = default;
    };
    // The model's state, or nothing once the model is gone.
    using ActivitySource = std::function<std::optional<Activity>()>;
    // The model's diagnostic history, or null when there is none (or no model).
    using HistorySource = std::function<DiagnosticHistory*()>;

    // No timer runs, nothing is in flight and nothing waits to be synchronised.
    static bool relaunchAllowed(const std::optional<Activity>& activity);
    // No command, refresh or pending start is in progress; timers and queued work do not count.
    static bool overdueRelaunchAllowed(const std::optional<Activity>& activity);

    // Installs both conditions and the two diagnostic markers on `service`.
    static void install(UpdaterService& service, ActivitySource activity, HistorySource history);
};

} // namespace tallyfern
