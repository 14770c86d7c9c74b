#pragma once

#include "Assignment.h"
#include "IdlePrompt.h"
#include "IdleResolution.h"
#include "IdleReviewEntry.h"
#include "Instant.h"
#include "NotificationSettings.h"
#include "QueueConflict.h"
#include "ServerConfiguration.h"
#include "TimeEntry.h"
#include "TrackerState.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace tallyfern {

// The application model as the windows, the popover and the tray item see it: the published
// state, the readiness rules, the few values of the model's services that views show, and the
// commands. Main thread only.
//
// `changed()` follows every write of the published state (also of an equal value) and every
// change of a service value listed here; views subscribe through the user interface's one
// subscription helper, never directly, since one refresh emits about twenty times. Commands never
// throw: a refusal or failure ends as the text of `lastError`.
class TrackerModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const TrackerState& state() const = 0;

    // Readiness, evaluated afresh on every call.
    // The user must sign in again before anything else.
    virtual bool requiresSignIn() const = 0;
    // A session is present (or the model works on an injected tracking interface).
    virtual bool canAccessRemoteAPI() const = 0;
    // The session has been handed to the clients: the offline layer has taken its owner.
    virtual bool offlineOwnerReady() const = 0;
    // Timers may be shown as usable and commands may run.
    virtual bool canUseTracker() const = 0;
    // Recorded time may be edited, deleted or resolved now.
    virtual bool canEditTime() const = 0;
    // A resume may be attempted now, and why not when it may not.
    virtual bool canResumeTimer() const = 0;
    virtual std::optional<QString> resumeUnavailableReason() const = 0;
    // The first reason that forbids switching workspaces now; none when a switch is allowed.
    virtual std::optional<QString> workspaceSwitchBlockReason() const = 0;
    // Continuing an entry of an earlier day on today is allowed.
    virtual bool canStartToday(const TimeEntry& entry) const = 0;
    // The current entry as every view shows it: while its stop waits for the server, ended at the
    // moment the user stopped it.
    virtual std::optional<TimeEntry> presentedCurrentEntry() const = 0;
    // The idle prompt that may be acted on now.
    virtual std::optional<IdlePrompt> activeIdlePrompt() const = 0;
    // A start of this client waits for the server; its placeholder is the current entry.
    virtual bool isPendingStart() const = 0;

    // Values of the model's services.
    virtual const ServerConfiguration& serverConfiguration() const = 0;
    // A sign-out runs; a browser sign-in waits for the user.
    virtual bool isSigningOut() const = 0;
    virtual bool isSignInWaiting() const = 0;
    // The application is started at login.
    virtual bool launchesAtLogin() const = 0;
    // The update service can check now, and its last message for the user.
    virtual bool canCheckForUpdates() const = 0;
    virtual std::optional<QString> updaterStatus() const = 0;
    // The registered shortcut as the user reads it ("⌥⌘S"), and whether key presses of other
    // applications reach it on this desktop.
    virtual QString shortcutDisplayText() const = 0;
    virtual bool shortcutWorksInOtherApplications() const = 0;
    // Whether the desktop lets the application show notifications (denied without a service).
    virtual QCoro::Task<NotificationSettings> notificationSettings() = 0;
    // Asks the desktop for permission to show alerts. False when the request could not be made;
    // whether permission was given shows in the next notificationSettings().
    virtual QCoro::Task<bool> requestNotificationPermission() = 0;

    // Sign-in and sign-out; a waiting browser sign-in can be given up.
    virtual QCoro::Task<void> signIn() = 0;
    virtual QCoro::Task<void> signOut() = 0;
    virtual void cancelSignIn() = 0;
    virtual QCoro::Task<void> switchWorkspace() = 0;

    // Timer commands. A true answer means the change shows, or was kept for a later retry.
    virtual QCoro::Task<bool> startTimer(
        std::optional<Instant> workDate = std::nullopt, std::optional<qint64> initialDurationSeconds = std::nullopt)
        = 0;
    virtual QCoro::Task<void> stopTimer() = 0;
    virtual QCoro::Task<bool> resumeTimer(TimeEntry entry) = 0;
    virtual QCoro::Task<bool> startToday(TimeEntry entry, Instant now) = 0;

    // Edits of recorded time.
    virtual QCoro::Task<bool> deleteEntry(TimeEntry entry) = 0;
    virtual QCoro::Task<bool> updateManualEntry(QString entryID, Assignment assignment,
        std::optional<qint64> durationSeconds, QString note, bool isBillable, std::optional<Instant> workDate)
        = 0;

    // Idle decisions and saved idle reviews.
    virtual void freezeIdleDecision(Instant date) = 0;
    virtual QCoro::Task<void> resolveIdle(
        IdleResolution resolution, bool stopTimer, std::optional<Assignment> replacement)
        = 0;
    // The entry a saved review belongs to, or the sentence the review shows in its place.
    virtual QCoro::Task<IdleReviewEntry> entryForIdleReview(IdlePrompt prompt) = 0;
    virtual QCoro::Task<void> keepReviewedIdle(IdlePrompt prompt) = 0;
    virtual QCoro::Task<void> dismissSavedIdleReview(IdlePrompt prompt) = 0;

    // Synchronisation and saved time.
    virtual QCoro::Task<void> refresh() = 0;
    virtual QCoro::Task<void> resolveConflict(QueueConflict conflict) = 0;
    virtual QCoro::Task<void> archiveOfflineReview() = 0;
    virtual QCoro::Task<void> exportOfflineDetails(bool share) = 0;
    virtual void openWebTimesheet() = 0;

    // Preferences; a refusal shows in `lastError`.
    virtual void setLaunchAtLogin(bool enabled) = 0;
    virtual void setShowTimerSeconds(bool show) = 0;
    virtual void setGlobalShortcut(const QString& text) = 0;
    virtual void setIdleSettings(qint64 thresholdMinutes) = 0;
    virtual void setLongTimerMinutes(qint64 minutes) = 0;
    virtual void checkForUpdates() = 0;

    // The three values views write: what the next start uses.
    virtual void setSelectedAssignment(std::optional<Assignment> assignment) = 0;
    virtual void setNote(QString note) = 0;
    virtual void setIsBillable(bool billable) = 0;
    // Dismisses the status or error text.
    virtual void clearError() = 0;

signals:
    void changed();
};

} // namespace tallyfern
