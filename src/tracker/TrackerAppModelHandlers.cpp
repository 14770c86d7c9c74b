#include "TrackerAppModel.h"

// The handlers the model installs on its services while it is built. A handler whose feature the
// model does not offer yet receives its value and changes nothing; each gets its body in the file
// of that feature.

namespace tallyfern {

void TrackerAppModel::authStateChanged(const AuthState&) { }

void TrackerAppModel::shortcutPressed() { }

void TrackerAppModel::idleThresholdReached(qint64) { }

void TrackerAppModel::idleSecondsChanged(qint64) { }

void TrackerAppModel::pauseReconciliation(ReconcilePauseReason) { }

void TrackerAppModel::resumeReconciliation(ReconcilePauseReason) { }

void TrackerAppModel::networkPathChanged(bool) { }

void TrackerAppModel::startReconcileLoop() { }

QCoro::Task<void> TrackerAppModel::initialSync(AuthState, ResponseContext)
{
    co_return;
}

// Until the model hands sessions to its clients and fetches the server's state, sign-out and the
// commands find nothing to hand over or refresh.
QCoro::Task<void> TrackerAppModel::syncAccessToken(AuthState)
{
    co_return;
}

QCoro::Task<void> TrackerAppModel::refresh(ResponseContext)
{
    co_return;
}

void TrackerAppModel::recordSyncFailure(const APIError&) { }

} // namespace tallyfern
