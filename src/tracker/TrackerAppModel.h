#pragma once

#include "AppPreferences.h"
#include "Assignment.h"
#include "AuthState.h"
#include "EntryEdits.h"
#include "EntryLedger.h"
#include "EventStreamClient.h"
#include "IdlePrompt.h"
#include "IdleResolution.h"
#include "Instant.h"
#include "ModelRequests.h"
#include "OfflineQueueState.h"
#include "PreferencesController.h"
#include "QueueConflict.h"
#include "ReadinessRules.h"
#include "ReconcileCoordinator.h"
#include "ReconcilePauseReason.h"
#include "ResponseContext.h"
#include "SavedActions.h"
#include "ServerConfiguration.h"
#include "SessionContext.h"
#include "SessionFollower.h"
#include "Spawn.h"
#include "StartTimerRequest.h"
#include "SyncEngine.h"
#include "TimeEntry.h"
#include "TimerCommands.h"
#include "TrackerAppModelDependencies.h"
#include "TrackerModel.h"
#include "TrackerStateWriter.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace tallyfern {

class Clock;
class DiagnosticHistory;
class DiagnosticsExport;
class IdleCoordinator;
class JsonEncoder;
class LongTimerReminder;
class NetworkMonitor;
class NotificationCenter;
class OrganizationCalendar;
class UrlOpener;

// The application model: the signed-in user's tracking state that the popover, the status item,
// the settings window and the global shortcut read, and the commands they call. Main thread only;
// one instance lives as long as the application.
//
// Published state: every write of a published value stores it and then emits changed(), also when
// the value written equals the old one. Observers subscribe to changed() and re-read what they
// show. Views write `selectedAssignment`, `note` and `isBillable`; every other published value is
// written only by the model's own operations. Commands never throw: a refusal or failure ends as
// the text of `lastError`.
class TrackerAppModel : public TrackerModel, private ModelRequests {
    Q_OBJECT

public:
    // Takes its stores, clients and services, gives every published value its initial value (the
    // session manager's state as `authState` when its configuration belongs to the server, else
    // signed out; the stored preferences with the server's base address as `webBaseURL`), then
    // wires the model to its services and starts its background work without waiting for it.
    explicit TrackerAppModel(TrackerAppModelDependencies dependencies, QObject* parent = nullptr);
    // Cancels the event stream's run and the network monitor. Each part ends its own sleeps as it
    // is destroyed (in the reverse order of building); the other background tasks hold their part
    // weakly and end on their own.
    ~TrackerAppModel() override;

    const TrackerState& state() const override { return m_writer.state(); }
    // The three values views write.
    void setSelectedAssignment(std::optional<Assignment> assignment) override;
    void setNote(QString note) override;
    void setIsBillable(bool billable) override;

    // The current entry as every view shows it: while the stop of it waits for the server, ended
    // at the moment the user stopped it.
    std::optional<TimeEntry> presentedCurrentEntry() const override;
    // A start of this client waits for the server; its placeholder is the current entry.
    bool isPendingStart() const override { return state().pendingStartActionID.has_value(); }

    // Sign-in and sign-out. Both first drop every answer still on its way for the session they
    // replace, and return once the model shows the session manager's new state (or after a short
    // bound). A failed sign-in shows as the failed state, not as `lastError`; sign-out reports a
    // session that could not be revoked or erased in `lastError`.
    QCoro::Task<void> signIn() override;
    QCoro::Task<void> signOut() override;

    // Starts a timer on the selected assignment with the current note and billable flag, on
    // `workDate`'s day when given; with `initialDurationSeconds` it adds a finished block of that
    // many seconds (0 for none or less) instead. True when the started entry is shown, or when a
    // start that could not reach the server is kept for retry.
    QCoro::Task<bool> startTimer(std::optional<Instant> workDate = std::nullopt,
        std::optional<qint64> initialDurationSeconds = std::nullopt) override;

    // Stops the current entry, whatever its state. On the plain command path the entry shows as
    // stopped at once and stays so while a kept stop waits for replay.
    QCoro::Task<void> stopTimer() override;
    // Resumes a stopped entry. True when the resumed entry is shown, or when a resume that could
    // not reach the server is kept for retry.
    QCoro::Task<bool> resumeTimer(TimeEntry entry) override;
    // A resume may be attempted now: nothing needs a sign-in and no saved time waits for review.
    bool canResumeTimer() const override;
    // Why a resume is unavailable; none while it is available.
    std::optional<QString> resumeUnavailableReason() const override;

    // Continuing an entry of an earlier day on today: allowed when the session is ready, nothing
    // else waits or runs, the entry is neither running nor current, and its project and task are
    // still assignable.
    bool canStartToday(const TimeEntry& entry) const override;
    // Resumes today's entry of the same work, or starts a new timer on today with the entry's
    // project, task, note and billable flag. True when that work runs or is current already, or
    // when the resume or start answered true.
    QCoro::Task<bool> startToday(TimeEntry entry, Instant now) override;

    // The idle prompt that may be acted on now: the session is usable and the prompt belongs to
    // the running stretch of the current entry.
    std::optional<IdlePrompt> activeIdlePrompt() const override;
    // Makes the prompt of an idle span of `idleSeconds` ending `at` on the running entry, unless
    // a prompt or a saved-time review is shown already or the span is shorter than the threshold.
    void beginIdleReview(qint64 idleSeconds, Instant at);
    // Records once when the user came back to the active prompt (never before it was detected).
    void freezeIdleDecision(Instant date) override;
    // Sends the user's decision on the active idle prompt: keep, remove or move the idle time to
    // `replacement`, stopping the timer at the last activity when `stopTimer` holds. The outcome
    // shows in `idlePrompt`, `lastError` and the entry lists.
    QCoro::Task<void> resolveIdle(
        IdleResolution resolution, bool stopTimer, std::optional<Assignment> replacement) override;

    // The entry a saved idle period belongs to, loaded from the server (or from the week's entries
    // with an injected interface); never throws: a refusal or failure answers with its sentence.
    QCoro::Task<IdleReviewEntry> entryForIdleReview(IdlePrompt prompt) override;
    // Closes a saved review keeping its recorded time; silently nothing unless time may be edited
    // and no command runs.
    QCoro::Task<void> keepReviewedIdle(IdlePrompt prompt) override;
    // Closes a saved review without correcting time; silently nothing while the session is not
    // ready, a command runs, or the review is the prompt being decided on now.
    QCoro::Task<void> dismissSavedIdleReview(IdlePrompt prompt) override;

    // Recorded time may be edited, deleted or resolved now: signed in, online, and nothing saved
    // waits to be synchronised or reviewed.
    bool canEditTime() const override;
    // Deletes a stopped entry. True when the deletion was shown in the same sign-in, or when a
    // deletion that could not reach the server is kept for retry.
    QCoro::Task<bool> deleteEntry(TimeEntry entry) override;
    // Saves an edited entry. A running entry keeps being timed: its duration is never sent.
    // True when the edited entry was shown in the same sign-in, or when an edit that could not
    // reach the server is kept for retry.
    QCoro::Task<bool> updateManualEntry(QString entryID, Assignment assignment, std::optional<qint64> durationSeconds,
        QString note, bool isBillable, std::optional<Instant> workDate) override;

    // The first reason that forbids switching workspaces now, as a sentence; none when a switch
    // is allowed.
    std::optional<QString> workspaceSwitchBlockReason() const override;
    // Signs in again through the browser with a choice of workspace, on a server of public
    // customers. A blocked switch shows its reason; returns once the model shows the session
    // manager's new state.
    QCoro::Task<void> switchWorkspace() override;

    // Builds the support report from the diagnostic history, lets the user review it, saves it
    // where the user chooses and then offers the file for sharing. Nothing is uploaded; failures
    // show in `lastError`.
    QCoro::Task<void> exportOfflineDetails(bool share) override;

    // Fetches the server's state now, unless a refresh of this sign-in is running already; then
    // returns when that one ends. The user's retry: a key read from the keyring that failed
    // (locked, say) is tried again, and with it the saved lists and saved time it kept closed.
    QCoro::Task<void> refresh() override;

    // Acknowledges a conflict the current owner sees: it leaves the saved-action queue. Reports
    // nothing.
    QCoro::Task<void> resolveConflict(QueueConflict conflict) override;
    // Moves the saved time under review into a sealed archive and refreshes; nothing while a
    // command runs or without the model's own offline layer.
    QCoro::Task<void> archiveOfflineReview() override;

    // Opens the service's timesheet in the browser, in the session's workspace on a server of
    // public customers. Needs no session and reports nothing.
    void openWebTimesheet() override;

    // Dismisses the status or error text.
    void clearError() override;

    const ServerConfiguration& serverConfiguration() const override { return m_serverConfiguration; }
    bool isSigningOut() const override;
    bool isSignInWaiting() const override;
    bool launchesAtLogin() const override;
    bool canCheckForUpdates() const override;
    std::optional<QString> updaterStatus() const override;
    QString shortcutDisplayText() const override;
    bool shortcutWorksInOtherApplications() const override;
    QCoro::Task<NotificationSettings> notificationSettings() override;
    QCoro::Task<bool> requestNotificationPermission() override;
    void cancelSignIn() override;
    void checkForUpdates() override;

    // Readiness, evaluated afresh on every call.
    // The user must sign in again before anything else.
    bool requiresSignIn() const override;
    // Timers may be shown as usable and commands may run.
    bool canUseTracker() const override;
    bool canAccessRemoteAPI() const override;
    bool offlineOwnerReady() const override { return m_context->offlineOwnerReady(); }
    static bool isCompatible(const OAuthConfiguration& configuration, const ServerConfiguration& server)
    {
        return ReadinessRules::isCompatible(configuration, server);
    }

    // The setters of the settings window, kept by the preferences part (PreferencesController
    // tells what each refuses).
    void setLaunchAtLogin(bool enabled) override { m_preferences->setLaunchAtLogin(enabled); }
    void setShowTimerSeconds(bool show) override { m_preferences->setShowTimerSeconds(show); }
    void setGlobalShortcut(const QString& text) override { m_preferences->setGlobalShortcut(text); }
    void setIdleSettings(qint64 thresholdMinutes) override { m_preferences->setIdleSettings(thresholdMinutes); }
    void setLongTimerMinutes(qint64 minutes) override { m_preferences->setLongTimerMinutes(minutes); }

private:
    // Tests set and read the unpublished working state through it.
    friend struct TrackerAppModelProbe;

    // Publishes the value; a change of value also wakes the reconcile loop to choose a new delay
    // (without running a pass). The loop's sleep ends on a later turn of the event loop.
    void setIsOffline(bool offline);

    // What the parts ask of the model and wait for.
    QCoro::Task<void> signOutRefusedSession() override { return signOut(); }
    QCoro::Task<void> syncTrackingPreferences() override { return m_preferences->syncTrackingPreferences(); }

    // Building, in this order; each step may rely on the ones before.
    void takeTrackingInterfaces(const TrackerAppModelDependencies& dependencies);
    // The parts that share the published state and the session context; made right after the
    // context.
    void buildModelParts(const TrackerAppModelDependencies& dependencies);
    // The entries, saved actions, the refreshes and the commands; the reconcile loop (with the
    // idle prompts, which a replayed decision settles); following the session; the parts over the
    // desktop's services (preferences, export).
    void buildCommandParts();
    void buildSyncParts();
    void buildSessionFollower();
    void buildServiceParts(const TrackerAppModelDependencies& dependencies);
    // Connects what each part tells the others: the model's loop, read in one place.
    void wireParts();
    // Answers the update service's questions through the two gates below.
    void installRelaunchGate();
    // Asked by the update service whether an installed update may restart the application now:
    // nothing runs, waits or is unsent.
    bool updateRelaunchAllowed() const;
    // Asked once the restart has waited past its limit: only a running command, a refresh or a
    // start waiting for the server holds it back.
    bool overdueUpdateRelaunchAllowed() const;
    void wireServices();
    void startBackgroundWork(const TrackerAppModelServices::NetworkMonitorFactory& makeNetworkMonitor);

    // Fetches the server's state and applies it under `context`, one refresh at a time: a call
    // for the running refresh's context waits for it, any other call asks for one more.
    QCoro::Task<void> refresh(ResponseContext context);

    // Stops the running timer, or starts the selected assignment; nothing while an idle decision
    // is pending.
    QCoro::Task<void> toggleTimerFromShortcut();

    // Handlers the model installs while it is built. Each runs on the main thread with the model
    // alive.
    void authStateChanged(const AuthState& state);
    void shortcutPressed();
    void pauseReconciliation(ReconcilePauseReason reason);
    void resumeReconciliation(ReconcilePauseReason reason);
    void networkPathChanged(bool satisfied);
    // The network became reachable or not: the offline layer is told, and a regained network
    // runs a pass at once and refreshes. Nothing without the offline layer.
    QCoro::Task<void> networkChanged(bool available);

    // Wakes the loop for a pass at once.
    void requestImmediateReconcile();
    QCoro::Task<void> initialSync(AuthState state, ResponseContext context);
    static QCoro::Task<void> runInitialSync(QPointer<TrackerAppModel> model, AuthState state, ResponseContext context);
    // Subscribes the pause handlers to the desktop's sleep, screen and session notices.
    void observeWorkspacePauseNotifications();

    // The published values and their one writer; made first, so that it is released last.
    TrackerStateWriter m_writer { [this] { emit changed(); } };

    // Fixed when built.
    const ServerConfiguration m_serverConfiguration;
    AuthManager* m_auth = nullptr;
    // The sealed stores' key; none without.
    std::shared_ptr<OfflineKeyCache> m_keyCache;
    OfflineActionQueue* m_queue = nullptr;
    QSettings* m_preferencesStore = nullptr;
    LaunchAtLoginManager& m_launchAtLogin;
    GlobalShortcutManager& m_shortcuts;
    IdleMonitor& m_idleMonitor;
    UpdaterService& m_updater;
    Clock& m_clock;
    UuidSource& m_uuids;
    // The random factor of the reconcile loop's back-off.
    const EventStreamClient::Jitter m_reconcileJitter;
    SystemEvents* const m_systemEvents;
    NotificationCenter* const m_notifications;
    UrlOpener* const m_urlOpener;
    const bool m_publicEdition;
    const bool m_observesSystemEvents;
    const bool m_hasCustomAPI;
    std::shared_ptr<DiagnosticHistory> m_diagnosticHistory;
    TimeTrackerAPI* m_api = nullptr;
    TimeTrackerAPI* m_productionAPI = nullptr;
    OfflineTrackingAPI* m_offlineLayer = nullptr;
    HTTPTimeTrackerAPI* m_httpClient = nullptr;
    std::unique_ptr<EventStreamClient> m_eventStreamClient;
    // Response contexts and readiness; made once the collaborators above are known.
    std::unique_ptr<SessionContext> m_context;
    // Where command results and snapshots enter the published entries.
    std::unique_ptr<EntryLedger> m_ledger;
    // The saved-action queue as the current owner sees it.
    std::unique_ptr<SavedActions> m_savedActions;
    // The timer commands and the edits of recorded time.
    std::unique_ptr<TimerCommands> m_timers;
    std::unique_ptr<EntryEdits> m_edits;
    // Refreshes, the back-off bookkeeping, the offline status mirror and the back-online notice.
    std::unique_ptr<SyncEngine> m_sync;
    std::unique_ptr<LongTimerReminder> m_reminder;
    // Idle prompts, the decisions on them and the saved idle reviews.
    std::unique_ptr<IdleCoordinator> m_idle;
    // The reconcile loop (it sleeps, runs a pass, sleeps again, for the model's lifetime), the
    // replay of the saved actions that its pass runs, and the live event stream.
    std::unique_ptr<ReconcileCoordinator> m_reconcile;
    // Following the session manager, and the sign-in commands.
    std::unique_ptr<SessionFollower> m_follower;
    // The local and the shared preferences.
    std::unique_ptr<PreferencesController> m_preferences;
    std::unique_ptr<DiagnosticsExport> m_diagnosticsExport;
    std::unique_ptr<NetworkMonitor> m_networkMonitor;
    // The subscriptions to the session manager, the idle monitor and the desktop's notices.
    std::vector<QMetaObject::Connection> m_subscriptions;
};

} // namespace tallyfern
