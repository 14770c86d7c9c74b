#include "TrackerAppModel.h"

#include "AuthManager.h"
#include "Clock.h"
#include "DiagnosticsExport.h"
#include "FailureDescription.h"
#include "GlobalShortcutManager.h"
#include "IdleCoordinator.h"
#include "IdlePrompt.h"
#include "LaunchAtLoginManager.h"
#include "NotificationCenter.h"
#include "NotificationError.h"
#include "OfflineKeyCache.h"
#include "OfflineTrackingAPI.h"
#include "Spawn.h"
#include "UpdaterService.h"
#include "UrlOpener.h"
#include "UrlQueryEncoded.h"
#include "WebAddress.h"

#include <QUrl>

namespace tallyfern {

void TrackerAppModel::setIsOffline(bool offline)
{
    const bool before = m_writer.state().isOffline;
    m_writer.setIsOffline(offline);
    // An observer of changed() may have written the value again; what counts is what is stored now.
    if (m_writer.state().isOffline == before)
        return;
    m_reconcile->reschedule();
}

std::optional<TimeEntry> TrackerAppModel::presentedCurrentEntry() const
{
    return m_ledger->presentedCurrentEntry();
}

void TrackerAppModel::setSelectedAssignment(std::optional<Assignment> assignment)
{
    m_writer.setSelectedAssignment(std::move(assignment));
}

void TrackerAppModel::setNote(QString note)
{
    m_writer.setNote(std::move(note));
}

void TrackerAppModel::setIsBillable(bool billable)
{
    m_writer.setIsBillable(billable);
}

void TrackerAppModel::clearError()
{
    m_writer.setLastError(std::nullopt);
}

bool TrackerAppModel::requiresSignIn() const
{
    return m_context->requiresSignIn();
}

bool TrackerAppModel::canAccessRemoteAPI() const
{
    return m_context->canAccessRemoteAPI();
}

bool TrackerAppModel::isSigningOut() const
{
    return m_auth->isSigningOut();
}

bool TrackerAppModel::isSignInWaiting() const
{
    return m_auth->isSignInWaiting();
}

void TrackerAppModel::cancelSignIn()
{
    m_auth->cancelSignIn();
}

bool TrackerAppModel::launchesAtLogin() const
{
    return m_launchAtLogin.isEnabled();
}

bool TrackerAppModel::canCheckForUpdates() const
{
    return m_updater.isAvailable();
}

std::optional<QString> TrackerAppModel::updaterStatus() const
{
    return m_updater.status();
}

void TrackerAppModel::checkForUpdates()
{
    m_updater.checkForUpdates();
}

QString TrackerAppModel::shortcutDisplayText() const
{
    return m_shortcuts.binding().displayValue();
}

bool TrackerAppModel::shortcutWorksInOtherApplications() const
{
    return m_shortcuts.reachesOtherApplications();
}

QCoro::Task<NotificationSettings> TrackerAppModel::notificationSettings()
{
    // Without a notification service nothing can be shown.
    if (!m_notifications)
        co_return NotificationSettings { .authorization = NotificationAuthorization::denied };
    co_return co_await m_notifications->notificationSettings();
}

QCoro::Task<bool> TrackerAppModel::requestNotificationPermission()
{
    // Without a notification service there is nobody to ask; the settings read denied.
    if (!m_notifications)
        co_return true;
    try {
        co_await m_notifications->requestAuthorization();
    } catch (const NotificationError&) {
        co_return false;
    }
    co_return true;
}

bool TrackerAppModel::canUseTracker() const
{
    return m_context->canUseTracker();
}

QCoro::Task<void> TrackerAppModel::exportOfflineDetails(bool share)
{
    return m_diagnosticsExport->exportOfflineDetails(share);
}

void TrackerAppModel::openWebTimesheet()
{
    QUrl address = m_serverConfiguration.fullTimesheetURL();
    if (!address.isValid())
        return;
    if (m_serverConfiguration.isPublicCustomer()) {
        const std::optional<UserSession> session = m_writer.state().authState.session();
        // The workspace goes in as one fully encoded item, so no id can add or change a parameter.
        if (session && session->workspaceID)
            address.setQuery(QStringLiteral("workspace=") + urlQueryEncoded(*session->workspaceID), QUrl::StrictMode);
    }
    // Only a web address of the service itself is handed to the desktop.
    if (!isOpenableWebAddress(address))
        return;
    if (m_urlOpener)
        m_urlOpener->open(address);
}

// The façade's sign-in commands: each goes to the part of the model that follows the session.

void TrackerAppModel::authStateChanged(const AuthState& state)
{
    m_follower->follow(state);
    m_reconcile->sessionChanged();
}

QCoro::Task<void> TrackerAppModel::signIn()
{
    return m_follower->signIn();
}

QCoro::Task<void> TrackerAppModel::signOut()
{
    return m_follower->signOut();
}

std::optional<QString> TrackerAppModel::workspaceSwitchBlockReason() const
{
    return m_follower->workspaceSwitchBlockReason();
}

QCoro::Task<void> TrackerAppModel::switchWorkspace()
{
    return m_follower->switchWorkspace();
}

// The façade's timer commands, edits and idle decisions: each goes to the part of the model that
// owns it.

QCoro::Task<bool> TrackerAppModel::startTimer(
    std::optional<Instant> workDate, std::optional<qint64> initialDurationSeconds)
{
    return m_timers->startTimer(workDate, initialDurationSeconds);
}

QCoro::Task<void> TrackerAppModel::stopTimer()
{
    return m_timers->stopTimer();
}

QCoro::Task<bool> TrackerAppModel::resumeTimer(TimeEntry entry)
{
    return m_timers->resumeTimer(std::move(entry));
}

bool TrackerAppModel::canResumeTimer() const
{
    return m_timers->canResumeTimer();
}

std::optional<QString> TrackerAppModel::resumeUnavailableReason() const
{
    return m_timers->resumeUnavailableReason();
}

bool TrackerAppModel::canStartToday(const TimeEntry& entry) const
{
    return m_timers->canStartToday(entry);
}

QCoro::Task<bool> TrackerAppModel::startToday(TimeEntry entry, Instant now)
{
    return m_timers->startToday(std::move(entry), now);
}

bool TrackerAppModel::canEditTime() const
{
    return m_edits->canEditTime();
}

QCoro::Task<bool> TrackerAppModel::deleteEntry(TimeEntry entry)
{
    return m_edits->deleteEntry(std::move(entry));
}

QCoro::Task<bool> TrackerAppModel::updateManualEntry(QString entryID, Assignment assignment,
    std::optional<qint64> durationSeconds, QString note, bool isBillable, std::optional<Instant> workDate)
{
    return m_edits->updateManualEntry(
        std::move(entryID), std::move(assignment), durationSeconds, std::move(note), isBillable, workDate);
}

std::optional<IdlePrompt> TrackerAppModel::activeIdlePrompt() const
{
    return m_idle->activeIdlePrompt();
}

void TrackerAppModel::beginIdleReview(qint64 idleSeconds, Instant at)
{
    m_idle->beginIdleReview(idleSeconds, at);
}

void TrackerAppModel::freezeIdleDecision(Instant date)
{
    m_idle->freezeIdleDecision(date);
}

QCoro::Task<void> TrackerAppModel::resolveIdle(
    IdleResolution resolution, bool stopTimer, std::optional<Assignment> replacement)
{
    return m_idle->resolveIdle(resolution, stopTimer, std::move(replacement));
}

QCoro::Task<IdleReviewEntry> TrackerAppModel::entryForIdleReview(IdlePrompt prompt)
{
    return m_idle->entryForIdleReview(std::move(prompt));
}

QCoro::Task<void> TrackerAppModel::keepReviewedIdle(IdlePrompt prompt)
{
    return m_idle->keepReviewedIdle(std::move(prompt));
}

QCoro::Task<void> TrackerAppModel::dismissSavedIdleReview(IdlePrompt prompt)
{
    return m_idle->dismissSavedIdleReview(std::move(prompt));
}

QCoro::Task<void> TrackerAppModel::toggleTimerFromShortcut()
{
    // A pending idle decision comes first.
    if (activeIdlePrompt())
        co_return;
    const std::optional<TimeEntry> presented = presentedCurrentEntry();
    if (presented && presented->isRunning()) {
        co_await stopTimer();
        co_return;
    }
    co_await m_timers->startTimer(std::nullopt, std::nullopt);
}

// Saved time and saved actions as the user acts on them.

QCoro::Task<void> TrackerAppModel::resolveConflict(QueueConflict conflict)
{
    return m_savedActions->resolveConflict(std::move(conflict));
}

QCoro::Task<void> TrackerAppModel::archiveOfflineReview()
{
    if (!m_offlineLayer || m_writer.state().isActionBusy)
        co_return;
    try {
        m_offlineLayer->archiveReviewedTime();
    } catch (...) {
        m_writer.setLastError(failureDescription(std::current_exception()));
        co_return;
    }
    const ResponseContext context = m_context->responseContext();
    co_await refresh(context);
}

// The refresh commands and the synchronisation bookkeeping, as the façade passes them on.

QCoro::Task<void> TrackerAppModel::refresh()
{
    // The user's own refresh is also their retry: a keyring that was locked may be open now, so a
    // key read that failed is tried again (a key already read stays). Only the user's refresh
    // does this, so that a locked keyring is not asked to unlock on every pass of the loop.
    if (m_keyCache)
        m_keyCache->retryAfterFailure();
    // The offline layer's wait after a failed synchronisation ends too, unless the server asked
    // for it: otherwise the refresh would only show the saved state again, however long ago the
    // connection came back.
    if (m_offlineLayer)
        m_offlineLayer->requestRetry();
    co_await refresh(m_context->responseContext());
}

QCoro::Task<void> TrackerAppModel::refresh(ResponseContext context)
{
    return m_sync->refresh(std::move(context));
}

// What pauses and wakes the reconcile loop, the network's reachability and the first
// synchronisation after start.

void TrackerAppModel::requestImmediateReconcile()
{
    m_reconcile->requestImmediate();
}

void TrackerAppModel::pauseReconciliation(ReconcilePauseReason reason)
{
    m_reconcile->pause(reason);
}

void TrackerAppModel::resumeReconciliation(ReconcilePauseReason reason)
{
    m_reconcile->resume(reason);
}

void TrackerAppModel::networkPathChanged(bool satisfied)
{
    spawn([model = QPointer<TrackerAppModel>(this), satisfied](CancelToken) -> QCoro::Task<void> {
        if (model)
            co_await model->networkChanged(satisfied);
    });
}

QCoro::Task<void> TrackerAppModel::networkChanged(bool available)
{
    if (!m_offlineLayer)
        co_return;
    const ResponseContext context = m_context->responseContext();
    m_offlineLayer->networkChanged(available);
    if (!m_context->isCurrent(context))
        co_return;
    if (available) {
        setIsOffline(false);
        requestImmediateReconcile();
        co_await refresh(context);
    } else {
        m_sync->awaitRecovery();
        setIsOffline(true);
    }
}

QCoro::Task<void> TrackerAppModel::initialSync(AuthState state, ResponseContext context)
{
    if (!m_context->isCurrent(context))
        co_return;
    const QPointer<TrackerAppModel> self(this);
    co_await m_follower->syncAccessToken(std::move(state));
    if (!self || !m_context->isCurrent(context))
        co_return;
    m_reconcile->updateEventStreamState();
    co_await refresh(context);
}

// The handlers the model installs while it is built.

void TrackerAppModel::shortcutPressed()
{
    // Every press is its own command; one that arrives while another runs ends at that
    // command's busy test.
    spawn([model = QPointer<TrackerAppModel>(this)](CancelToken) -> QCoro::Task<void> {
        if (model)
            co_await model->toggleTimerFromShortcut();
    });
}

} // namespace tallyfern
