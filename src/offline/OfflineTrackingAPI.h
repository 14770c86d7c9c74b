#pragma once

#include "Instant.h"
#include "OfflineTrackingState.h"
#include "OfflineTrackingStatus.h"
#include "OfflineTrackingStore.h"
#include "TimeTrackerAPI.h"
#include "TrackerSnapshot.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tallyfern {

class APIError;
class Clock;
class OfflineSyncTransport;
class UuidSource;

// The offline-first tracking layer around the server: it keeps one offline state per storage
// owner, sealed in its store, records timer commands as offline events, uploads them in batches
// with the batch id as idempotency key, and hands out its state projected for display. Edits of
// finished time and idle decisions go to the server only when nothing is left to synchronise.
//
// Main thread only. Code between two awaits runs alone: a call that waits for the server lets
// other calls in, and re-reads the layer's state after every wait; work that waited across an
// owner switch fails with APIError::unauthorized before it touches the new owner's state, and
// work that waited across the layer's destruction ends with Cancelled. The collaborators must
// outlive the layer. `remote` is the server, shared with the application model.
class OfflineTrackingAPI : public QObject, public TimeTrackerAPI {
    Q_OBJECT

public:
    static inline const QString loadErrorText = QStringLiteral(
        "Saved time could not be opened. Unlock the computer and retry; the saved file has been kept.");
    static inline const QString clockMovedBackwardsText
        = QStringLiteral("The computer clock moved backwards. Review the saved times before syncing.");
    static inline const QString clockDiffersText
        = QStringLiteral("The computer clock differs from server time. Review the recorded times before syncing.");
    static inline const QString clockChangedText
        = QStringLiteral("The computer clock changed. Review the recorded times before syncing.");
    static inline const QString syncRetryText
        = QStringLiteral("The server could not sync saved time. We’ll retry automatically.");
    static inline const QString requireOnlineText = QStringLiteral("Connect and sync saved time before editing time.");
    static inline const QString noAssignmentsText
        = QStringLiteral("Connect once to load your assigned projects and tasks.");
    static inline const QString noStateForStartText
        = QStringLiteral("Connect once to load your projects before tracking offline.");
    static inline const QString unknownAssignmentText = QStringLiteral("Choose a cached, assigned project and task.");
    static inline const QString startLimitText
        = QStringLiteral("Sync the saved session before starting more timers. You can still stop the running timer.");
    static inline const QString resumeLimitText = QStringLiteral("Sync saved time before resuming more timers.");
    static inline const QString noRevisionText
        = QStringLiteral("Connect to an updated server before recording offline time.");
    static inline const QString noRevisionForStopText = QStringLiteral("Connect to refresh the timer before stopping.");
    static inline const QString reviewPendingText
        = QStringLiteral("Review saved time before starting another timer. You can still stop the running timer.");
    static inline const QString runningTimerChangedText = QStringLiteral("The running timer changed.");
    static inline const QString unknownEntryText
        = QStringLiteral("Connect once to load this entry before resuming it.");

    // More pending events than this refuse new starts and resumes (a stop is always recorded).
    static constexpr qint64 kPendingEventLimit = 1997;

    // A stamp for something recorded now.
    struct CapturedDate {
        // On the server's clock: this computer's anchored continuous clock plus the state's offset.
        Instant at;
        // The wall clock has moved more than two minutes away from the anchored clock.
        bool clockChanged = false;
    };

    // `uuids` gives the ids of batches, events, local entries, segments and archives. The anchor
    // is taken now. A retry the user asks for forgets a failed key read of `store`'s key cache.
    OfflineTrackingAPI(OfflineSyncTransport& remote, OfflineTrackingStore store, const Clock& clock, UuidSource& uuids,
        QObject* parent = nullptr);

    // Switches to another storage owner (none while signed out) and loads its sealed state. A
    // session generation lower than one already accepted is ignored entirely; an equal or higher
    // one is recorded. Switching to the current owner changes nothing else. A switch forgets
    // everything that belonged to the previous owner, keeping only the busy and server back-off
    // marks, and counts a new generation. A state that cannot be opened stays on disk untouched
    // and is reported through `status().review`; a state saved more than two minutes after the
    // present wall time is put under review (in memory only). Never throws, and never waits:
    // while the keyring key is not loaded yet, the state is opened by the next call that waits
    // for it (every asynchronous operation does so first); until then there is no state.
    void setOwner(const std::optional<QString>& owner, std::optional<qint64> sessionGeneration);

    OfflineTrackingStatus status() const;
    // A waiting time after failed synchronisations still runs: snapshots answer from the stored
    // state without asking the server until it ends. A server-imposed wait counts too.
    bool isWaitingAfterFailure() const;
    // The loaded state's snapshot projected for display; none without a state or after a failed
    // opening.
    std::optional<TrackerSnapshot> cachedSnapshot() const;

    // The network became reachable or not. A reachable network ends a waiting time after
    // failures, unless the server imposed it.
    void networkChanged(bool available);
    // The user asks to retry: the next sealing or opening asks the keyring again after a failure,
    // and a waiting time ends unless the server imposed it.
    void requestRetry();
    // The session behind the owner has expired (or nobody is signed in): timer commands are
    // refused and snapshots answer from the stored state until it is valid again.
    void setSessionExpired(bool expired);

    // Uploads the pending batch and fetches the server's state, which becomes the new baseline
    // when nothing is pending or under review. Answers from the stored state without the network
    // while a network phase runs, a new sign-in is needed or a waiting time after failures runs;
    // refused batches go to review, transient failures start a waiting time, a refused session
    // marks that a sign-in is needed, each answered from the stored state when there is one.
    QCoro::Task<TrackerSnapshot> snapshot(CancelToken token = {}) override;
    // Over the cached assignments only; never uses the network.
    QCoro::Task<std::vector<Assignment>> searchAssignments(QString query, CancelToken token = {}) override;
    // Recorded locally, unless the request carries a duration or a work date other than today:
    // that start goes to the server once nothing is left to synchronise, and a new baseline
    // follows. The answer's running start is on this computer's clock.
    QCoro::Task<TimeEntry> start(StartTimerRequest request, QString idempotencyKey, CancelToken token = {}) override;
    // Recorded locally; `idempotencyKey` is not used.
    QCoro::Task<TimeEntry> stop(QString entryID, QString idempotencyKey, CancelToken token = {}) override;
    // The resume of a stopped entry, recorded locally; `idempotencyKey` is not used.
    QCoro::Task<TimeEntry> restart(QString entryID, QString idempotencyKey, CancelToken token = {}) override;
    // These three and resolveIdle go to the server once nothing is left to synchronise, and a new
    // baseline follows; a failure of that follow-up is reported in place of the server's answer.
    QCoro::Task<TimeEntry> createManual(
        ManualEntryRequest request, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<TimeEntry> updateManual(
        QString entryID, TimeEntryPatchRequest request, QString idempotencyKey, CancelToken token = {}) override;
    QCoro::Task<void> deleteEntry(QString entryID, QString idempotencyKey, CancelToken token = {}) override;
    // Also forgets the saved idle prompts the decision settled (those of the entry, or of the
    // running entry the request names by its timer).
    QCoro::Task<TimeEntry> resolveIdle(
        IdleResolutionRequest request, QString idempotencyKey, CancelToken token = {}) override;

    // Refuses (APIError::validation with requireOnlineText) while offline, after a failed
    // synchronisation, while a new sign-in is needed, while a batch or a review is pending, while
    // a network phase runs, and while the owner's saved state waits for the keyring key.
    void requireOnline() const;

    // The saved idle prompts: one per entry. Without a loaded state these do nothing; otherwise
    // each seals the state (also when nothing changed) and throws what sealing throws.
    void rememberIdle(const IdlePrompt& prompt);
    void dismissReviewedIdle(const QUuid& promptID);
    void dismissAcknowledgedIdle(const QString& entryID);
    // Seals the state under review, as it is, into an archive of its own, then clears its pending
    // events and review and forgets the offline revision, so that nothing is recorded until a fresh
    // server state is sealed. Does nothing without an owner, a state or a review.
    void archiveReviewedTime();

private:
    friend struct OfflineTrackingAPITestAccess;

    // Seals `state` for the current owner and makes it the layer's state; a failure changes
    // nothing. Throws APIError::unauthorized without an owner, and refuses (APIError::validation
    // with the load-error text) while the owner's saved file could not be opened, so that file
    // is never overwritten.
    void persist(const OfflineTrackingState& state);
    // Loads the owner's sealed state (the key must be at hand); see setOwner().
    void openSavedState();
    // Awaited first by every asynchronous operation: waits for the keyring key when it is not
    // loaded yet (or its failure was forgotten for a retry), then opens a saved state that waited
    // for it. Throws Cancelled when the layer is destroyed meanwhile.
    QCoro::Task<void> prepareStore();
    CapturedDate captureDate() const;
    TrackerSnapshot projected(const TrackerSnapshot& snapshot) const;
    // Pairs a wall reading with a continuous one taken right after it.
    void renewAnchor(Instant now);

    // Whether a waiting time after failures still runs at `now`. A wall clock set back after
    // the failure shortens what is left to the waiting time that was chosen.
    bool waitingAfterFailure(Instant now);
    // The network phase of snapshot().
    QCoro::Task<TrackerSnapshot> fetchFromServer(CancelToken token);
    // The new baseline from a fetched state; answers its projection.
    TrackerSnapshot sealBaseline(TrackerSnapshot fetched);
    // Uploads the batch, and once more the batch of events recorded meanwhile. `context` is the
    // generation the calling snapshot noted.
    QCoro::Task<void> synchronize(qint64 context, CancelToken token);
    // The failure policy of a network phase begun in generation `context`: the answer from the
    // stored state, or none when `error` is to be passed on.
    std::optional<TrackerSnapshot> absorbFailure(const APIError& error, qint64 context);
    void startWaiting(const APIError& error);
    // The events of the batch plus those recorded after it was sent; 0 without a state.
    qint64 pendingEventCount() const;
    // Appends to `following` while the batch is with the server, else to the open batch, else to
    // a new batch based on `revision`; stamps the state with the wall clock. Checks nothing.
    void appendUnchecked(
        const std::vector<OfflineEvent>& events, const QString& revision, OfflineTrackingState& state) const;
    OfflineEvent stopEvent(const TimeEntry& running, Instant at) const;
    QString newEventID() const;
    QCoro::Task<TimeEntry> startOnServer(StartTimerRequest request, QString idempotencyKey, CancelToken token);
    TimeEntry startLocally(const StartTimerRequest& request);
    // Throws Cancelled when the layer was destroyed while its caller waited.
    static void ensureAlive(const QPointer<OfflineTrackingAPI>& self);

    OfflineSyncTransport& m_remote;
    OfflineTrackingStore m_store;
    std::optional<QString> m_owner;
    std::optional<OfflineTrackingState> m_state;
    bool m_offline = false;
    std::optional<QString> m_syncMessage;
    bool m_needsSignIn = false;
    // No network attempt before this wall time.
    std::optional<Instant> m_retryNotBefore;
    // The waiting time that ends at `m_retryNotBefore`, in seconds.
    double m_retryWait = 0;
    qint64 m_failureCount = 0;
    // The present waiting time was imposed by the server's rate limit.
    bool m_serverBackoff = false;
    // Network phases of snapshots under way. Two can overlap only while there is no stored state
    // to answer from; the layer counts as busy until the last of them ends.
    int m_networkPhases = 0;
    // Counts owner switches; work that waited across one drops its result.
    qint64 m_generation = 0;
    qint64 m_configuredGeneration = -1;
    std::optional<QString> m_loadError;
    // The owner's saved state waits for the keyring key to be opened.
    bool m_openPending = false;
    Instant m_anchorDate;
    std::chrono::nanoseconds m_anchorInstant {};

    const Clock& m_clock;
    UuidSource& m_uuids;
};

} // namespace tallyfern
