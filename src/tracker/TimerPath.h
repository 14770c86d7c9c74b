#pragma once

#include "Assignment.h"
#include "StartTimerRequest.h"
#include "TimeEntry.h"

#include <QCoroTask>
#include <QObject>

namespace tallyfern {

// The way timer commands reach the service, chosen once when the model is built: through the
// offline layer, which records every command and uploads it later, or straight to the server with
// the saved-action queue for what cannot reach it. The common refusals (sign-in, nothing to stop,
// a saved-time review) come before. Main thread only.
class TimerPath : public QObject {
public:
    using QObject::QObject;

    // True when the started entry is shown, or when a start that could not reach the server is
    // kept for retry. `assignment` names the entry on the way straight to the server.
    virtual QCoro::Task<bool> start(StartTimerRequest request, Assignment assignment) = 0;
    // Stops `stopping`, the current entry as shown when the user stopped it.
    virtual QCoro::Task<void> stop(TimeEntry stopping) = 0;
    // True when the resumed entry is shown, or when a resume that could not reach the server is
    // kept for retry.
    virtual QCoro::Task<bool> resume(TimeEntry entry) = 0;
    // The way through the offline layer, which dates a start by its own clock.
    virtual bool recordsOffline() const = 0;
};

} // namespace tallyfern
