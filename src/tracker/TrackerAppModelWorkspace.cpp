#include "TrackerAppModel.h"

#include "AuthManager.h"

// Switching workspaces: signing in again with a workspace choice, refused while anything of the
// current owner is still moving or unsynchronised, because the new session replaces the owner of
// all per-user data.

namespace tallyfern {

std::optional<QString> TrackerAppModel::workspaceSwitchBlockReason() const
{
    if (!m_context->offlineOwnerReady())
        return QStringLiteral("Wait for your workspace to load.");
    if (m_writer.state().isActionBusy || m_writer.state().isSyncing)
        return QStringLiteral("Wait for the current action to finish.");
    // A timer whose stop waits for the server is presented ended and does not block.
    if (const std::optional<TimeEntry> current = presentedCurrentEntry(); current && current->isRunning())
        return QStringLiteral("Stop your timer before switching workspaces.");
    if (m_writer.state().isOffline || m_writer.state().offlineNeedsSignIn)
        return QStringLiteral("Reconnect before switching workspaces.");
    // Unlike editing, a switch also waits for recorded conflicts and saved idle periods, but not
    // for the offline layer's status sentence.
    if (m_writer.state().offlinePendingCount > 0 || m_writer.state().offlineReview
        || m_writer.state().offlineIdleCount > 0 || !m_writer.state().queueState.pending.empty()
        || !m_writer.state().queueState.conflicts.empty())
        return QStringLiteral("Sync or review your saved time before switching workspaces.");
    return std::nullopt;
}

QCoro::Task<void> TrackerAppModel::switchWorkspace()
{
    if (!m_serverConfiguration.isPublicCustomer() || !m_writer.state().authState.is<AuthState::SignedIn>()
        || !m_context->authConfigurationIsCompatible())
        co_return;
    if (const std::optional<QString> reason = workspaceSwitchBlockReason()) {
        m_writer.setLastError(*reason);
        co_return;
    }
    // Whatever of the old session is still on its way is dropped when it arrives.
    m_context->invalidate();
    const QPointer<TrackerAppModel> self(this);
    co_await m_auth->signIn(true);
    if (!self)
        co_return;
    // What a new session sets off (owner change, token hand-over, refresh) is the sign-in
    // follow-up's work, not this command's.
    co_await waitForAuthStatePropagation();
}

} // namespace tallyfern
