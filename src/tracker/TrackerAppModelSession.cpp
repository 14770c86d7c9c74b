#include "TrackerAppModel.h"

#include "ReconcileCoordinator.h"
#include "SessionFollower.h"

// The façade's sign-in commands: each goes to the part of the model that follows the session.

namespace tallyfern {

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

} // namespace tallyfern
