#pragma once

#include "AppPreferences.h"
#include "Assignment.h"
#include "AuthState.h"
#include "IdlePrompt.h"
#include "OfflineEvent.h"
#include "OfflineQueueState.h"
#include "OrganizationTimeSettings.h"
#include "TimeEntry.h"

#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tallyfern {

// The application model's published values: what every view reads. A plain record; the model
// writes it only through its one writer, which emits the change after every write.
struct TrackerState {
    // The running or most recent timer entry, or the placeholder of a start waiting for the server.
    std::optional<TimeEntry> currentEntry;
    std::vector<TimeEntry> todayEntries;
    std::vector<TimeEntry> weekEntries;
    // The project-and-task choices of the signed-in user.
    std::vector<Assignment> assignments;
    // The saved actions and conflicts visible to the current owner.
    OfflineQueueState queueState;
    // Mirrors the session manager's state; written only when the model follows a change of sign-in.
    AuthState authState;
    // The idle period being decided live.
    std::optional<IdlePrompt> idlePrompt;
    bool isResolvingIdle = false;
    // The one result or error text of the views.
    std::optional<QString> lastError;
    // What the next start uses; the three values views write.
    std::optional<Assignment> selectedAssignment;
    QString note;
    bool isBillable = true;
    AppPreferences preferences;
    OrganizationTimeSettings organizationTimeSettings = OrganizationTimeSettings::serverDefault();
    // The work days the day and week lists were loaded for, as "YYYY-MM-DD".
    std::optional<QString> todayWorkDate;
    std::optional<QString> weekStartWorkDate;
    std::optional<QString> weekEndWorkDate;
    bool isSyncing = false;
    bool isOffline = false;
    bool showReconnectionNotice = false;
    // The offline layer's status as last copied.
    qint64 offlinePendingCount = 0;
    std::optional<QString> offlineReview;
    std::vector<OfflineEvent> offlineEvents;
    qint64 offlineIdleCount = 0;
    bool offlineNeedsSignIn = false;
    std::optional<QString> offlineSyncMessage;
    std::vector<IdlePrompt> savedIdlePrompts;
    // A user command runs.
    bool isActionBusy = false;
    // A start of this client waiting for the server, and an entry whose stop waits for it.
    std::optional<QUuid> pendingStartActionID;
    std::optional<QString> pendingStopEntryID;
    bool isStreamConnected = false;

    friend bool operator==(const TrackerState&, const TrackerState&) = default;
};

} // namespace tallyfern
