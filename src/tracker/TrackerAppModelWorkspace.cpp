#include "TrackerAppModel.h"

#include "AuthManager.h"

// Switching workspaces: signing in again with a workspace choice, refused while anything of the
// current owner is still moving or unsynchronised, because the new session replaces the owner of
// all per-user data.

namespace tallyfern {

std::optional<QString> TrackerAppModel::workspaceSwitchBlockReason() const
{
    if (!m_offlineOwnerReady)
        return QStringLiteral("Wait for your workspace to load.");
    if (m_isActionBusy || m_isSyncing)
        return QStringLiteral("Wait for the current action to finish.");
    // A timer whose stop waits for the server is presented ended and does not block.
    if (const std::optional<TimeEntry> current = presentedCurrentEntry(); current && current->isRunning())
        return QStringLiteral("Stop your timer before switching workspaces.");
    if (m_isOffline || m_offlineNeedsSignIn)
        return QStringLiteral("Reconnect before switching workspaces.");
    // Unlike editing, a switch also waits for recorded conflicts and saved idle periods, but not
    // for the offline layer's status sentence.
    if (m_offlinePendingCount > 0 || m_offlineReview || m_offlineIdleCount > 0 || !m_queueState.pending.empty()
        || !m_queueState.conflicts.empty())
        return QStringLiteral("Sync or review your saved time before switching workspaces.");
    return std::nullopt;
}

QCoro::Task<void> TrackerAppModel::switchWorkspace()
{
    if (!m_serverConfiguration.isPublicCustomer() || !m_authState.is<AuthState::SignedIn>()
        || !m_authConfigurationIsCompatible)
        co_return;
    if (const std::optional<QString> reason = workspaceSwitchBlockReason()) {
        setLastError(*reason);
        co_return;
    }
    // Whatever of the old session is still on its way is dropped when it arrives.
    invalidateAsyncResponses();
    const QPointer<TrackerAppModel> self(this);
    co_await m_auth->signIn(true);
    if (!self)
        co_return;
    // What a new session sets off (owner change, token hand-over, refresh) is the sign-in
    // follow-up's work, not this command's.
    co_await waitForAuthStatePropagation();
}

} // namespace tallyfern
