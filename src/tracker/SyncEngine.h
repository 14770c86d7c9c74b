#pragma once

#include "APIError.h"
#include "CancellableWait.h"
#include "Instant.h"
#include "ModelRequests.h"
#include "OfflineTrackingStatus.h"
#include "ResponseContext.h"
#include "Spawn.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tallyfern {

class Clock;
class DiagnosticHistory;
class EntryLedger;
class NotificationCenter;
class OfflineTrackingAPI;
class SavedActions;
class SessionContext;
class TimeTrackerAPI;
class TrackerStateWriter;

// Fetching the server's state one refresh at a time, the bookkeeping the reconcile loop's back-off
// reads, the published mirror of the offline layer's status, and the notice that everything saved
// while offline has synced. Main thread only.
class SyncEngine : public QObject {
    Q_OBJECT

public:
    struct Services {
        // Every command and synchronisation goes through it.
        TimeTrackerAPI& api;
        // None when the tracking interface is not the model's offline layer.
        OfflineTrackingAPI* offlineLayer = nullptr;
        Clock& clock;
        std::shared_ptr<DiagnosticHistory> diagnosticHistory;
        NotificationCenter* notifications = nullptr;
        // The back-online notification is posted only by the public edition of an application
        // that observes the desktop.
        bool postsNotifications = false;
    };

    // `model` signs out a session the server refused and synchronises the shared preferences
    // after a clean refresh; both are awaited.
    SyncEngine(TrackerStateWriter& writer, const SessionContext& context, EntryLedger& ledger,
        SavedActions& savedActions, ModelRequests& model, Services services);
    // Callers waiting for a refresh that now never ends return on a later turn, touching nothing.
    ~SyncEngine() override;

    // Fetches the server's state and applies it under `context`, one refresh at a time: a call
    // for the running refresh's context waits for it, any other call asks for one more.
    QCoro::Task<void> refresh(ResponseContext context);

    // The synchronisation bookkeeping the reconcile loop's back-off reads.
    void recordSyncSuccess();
    // Counts a failed synchronisation (`error` none when it was not the server's).
    void recordSyncFailure(const std::optional<APIError>& error);
    // A new owner starts with a fresh back-off.
    void resetSyncFailures() { m_consecutiveSyncFailures = 0; }
    qint64 consecutiveSyncFailures() const { return m_consecutiveSyncFailures; }
    // No refresh before this instant.
    const std::optional<Instant>& retryNotBefore() const { return m_retryNotBefore; }

    // Copies the offline layer's status into the published offline state.
    void showOfflineStatus(const OfflineTrackingStatus& status);
    // Copies the offline layer's status after it accepted a command, then refreshes.
    QCoro::Task<void> showSavedOfflineStatus(ResponseContext context);

    // The connection was lost: the next clean online refresh shows the back-online notice.
    void awaitRecovery();
    // The previous owner's notice goes, shown or armed, and the client counts as online again.
    void forgetRecovery();

signals:
    // The offline flag to publish: with every copy of the offline layer's status (also when it
    // did not change), and false when a new owner forgets the recovery.
    void offlineChanged(bool offline);
    // A refresh's answer came from the server itself (not from saved data).
    void serverReached();
    // A refresh showed the offline layer's status, on which the live event stream depends.
    void offlineStatusApplied();

private:
    friend struct TrackerAppModelProbe;

    // Steps 6 on of a refresh that has begun; the caller runs the closing steps.
    QCoro::Task<void> fetchAndApplySnapshot(ResponseContext context, qint64 actionGeneration);
    QCoro::Task<void> reportFetchFailure(std::exception_ptr failure, ResponseContext context);
    // Shows the offline layer's status with the snapshot; false when the refresh must stop here.
    bool applyOfflineStatus(const ResponseContext& context, qint64 actionGeneration);
    void finishRefresh();
    void noteRateLimit(std::optional<double> retryAfter);

    // After a refresh: going offline arms the back-online notice, and the first refresh that
    // finds everything synchronised again shows it for a few seconds.
    void updateReconnectionNotice(const OfflineTrackingStatus& status);
    void notifyReconnectionIfAllowed();
    static QCoro::Task<void> hideReconnectionNoticeLater(QPointer<SyncEngine> self, Clock& clock, CancelToken token);

    TrackerStateWriter& m_writer;
    const SessionContext& m_context;
    EntryLedger& m_ledger;
    SavedActions& m_savedActions;
    ModelRequests& m_model;
    Services m_services;

    qint64 m_consecutiveSyncFailures = 0;
    std::optional<Instant> m_retryNotBefore;
    // The context of the refresh in flight, the callers waiting for it to end (in arrival order),
    // and whether one more refresh must follow it.
    std::optional<ResponseContext> m_activeRefreshContext;
    // The count of commands when the running refresh began.
    qint64 m_activeRefreshGeneration = 0;
    std::vector<CancellableWait::Completer> m_refreshWaiters;
    bool m_refreshQueued = false;
    // The connection was lost; the next clean online refresh shows the reconnection notice.
    bool m_awaitingOfflineRecovery = false;
    std::optional<TaskHandle> m_reconnectionNoticeTask;
};

} // namespace tallyfern
