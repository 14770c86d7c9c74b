#pragma once

#include "AuthState.h"
#include "ResponseContext.h"
#include "Spawn.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tallyfern {

class AuthManager;
class Clock;
class DiagnosticHistory;
class EntryLedger;
class HTTPTimeTrackerAPI;
class IdleMonitor;
class OfflineTrackingAPI;
class ReconcileCoordinator;
class SavedActions;
class ServerConfiguration;
class SessionContext;
class SyncEngine;
class TrackerStateWriter;

// Following the session manager: the model's mirror of its sign-in state, what belonged to the
// previous owner, handing the session to the clients, the session's expiry, and the sign-in,
// sign-out and workspace-switch commands. Main thread only.
class SessionFollower : public QObject {
public:
    // The parts of the model it hands the new session's work to.
    struct Parts {
        SyncEngine& sync;
        // The saved actions' replay and the live event stream.
        ReconcileCoordinator& reconciliation;
    };
    struct Services {
        AuthManager& auth;
        IdleMonitor& idleMonitor;
        Clock& clock;
        const ServerConfiguration& serverConfiguration;
        // None without the model's own offline layer or HTTP client.
        OfflineTrackingAPI* offlineLayer = nullptr;
        HTTPTimeTrackerAPI* httpClient = nullptr;
        std::shared_ptr<DiagnosticHistory> diagnosticHistory;
    };
    SessionFollower(TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger,
        SavedActions& savedActions, Parts parts, Services services);
    ~SessionFollower() override;

    // The session manager's state changed (or is first read): the model shows it, drops what
    // belonged to the session it replaces, and follows the new one on a later turn.
    void follow(const AuthState& state);

    // Sign-in and sign-out. Both first drop every answer still on its way for the session they
    // replace, and return once the model shows the session manager's new state (or after a short
    // bound).
    QCoro::Task<void> signIn();
    QCoro::Task<void> signOut();
    std::optional<QString> workspaceSwitchBlockReason() const;
    QCoro::Task<void> switchWorkspace();

    // Hands the session of `state` to the HTTP client and the offline layer, shows the owner's
    // saved offline picture, and arms the session's expiry; then the offline owner is ready.
    // Does nothing when `state` is no longer the model's.
    QCoro::Task<void> syncAccessToken(AuthState state);
    // Returns once the model's state equals the session manager's across one turn of the event
    // loop, or after 100 sleeps of 1 ms.
    QCoro::Task<void> waitForAuthStatePropagation();

private:
    friend struct TrackerAppModelProbe;

    void forgetPreviousOwner();
    static QCoro::Task<void> followSignInChange(
        QPointer<SessionFollower> self, ResponseContext context, AuthState state, bool changed);
    // Marks the session of `state` as needing a new sign-in once its expiry passes.
    void scheduleSessionExpiry(const AuthState& state);
    static QCoro::Task<void> expireSessionLater(QPointer<SessionFollower> self, Clock& clock,
        std::chrono::nanoseconds delay, ResponseContext context, AuthState state, CancelToken token);

    TrackerStateWriter& m_writer;
    SessionContext& m_context;
    EntryLedger& m_ledger;
    SavedActions& m_savedActions;
    Parts m_parts;
    Services m_services;
    std::optional<TaskHandle> m_sessionExpiryTask;
};

} // namespace tallyfern
