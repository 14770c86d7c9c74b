#pragma once

#include <QCoroTask>

namespace tallyfern {

// What a part of the model asks of the model as a whole and waits for: each request runs through
// parts built after the one asking. The model answers them; a part's plain notices upward are its
// signals instead.
class ModelRequests {
public:
    // The server no longer knows the session: signs out, returning once the model shows the
    // session manager's new state.
    virtual QCoro::Task<void> signOutRefusedSession() = 0;
    // Synchronises the shared tracking preferences, returning once they are applied.
    virtual QCoro::Task<void> syncTrackingPreferences() = 0;

protected:
    ~ModelRequests() = default;
};

} // namespace tallyfern
