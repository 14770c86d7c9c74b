#include "OfflineTrackingStatus.h"

#include "OfflineTrackingState.h"

namespace tallyfern {

OfflineTrackingStatus OfflineTrackingStatus::summarizing(const OfflineTrackingState* state, const Layer& layer)
{
    OfflineTrackingStatus status {
        .offline = layer.offline, .needsSignIn = layer.needsSignIn, .syncMessage = layer.syncMessage
    };
    if (state) {
        status.events = state->pendingEvents();
        status.idlePrompts = state->idlePrompts;
    }
    status.pending = qint64(status.events.size());
    status.idleCount = qint64(status.idlePrompts.size());
    status.review = layer.loadError ? layer.loadError : state ? state->review : std::nullopt;
    return status;
}

} // namespace tallyfern
