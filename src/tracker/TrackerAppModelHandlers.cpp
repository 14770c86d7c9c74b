#include "TrackerAppModel.h"

// The handlers the model installs on its services while it is built. A handler whose feature the
// model does not offer yet receives its value and changes nothing; each gets its body in the file
// of that feature.

namespace tallyfern {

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

void TrackerAppModel::updateEventStreamState() { }

void TrackerAppModel::stopEventStream() { }

// Until saved actions are replayed, a pass is the refresh that ends it.
QCoro::Task<void> TrackerAppModel::reconcileNow(ResponseContext context)
{
    co_await refresh(std::move(context));
}

} // namespace tallyfern
