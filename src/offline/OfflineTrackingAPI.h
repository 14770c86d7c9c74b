#pragma once

#include "Instant.h"
#include "OfflineTrackingState.h"
#include "OfflineTrackingStatus.h"
#include "OfflineTrackingStore.h"
#include "TrackerSnapshot.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tallyfern {

class Clock;
class OfflineKeyCache;
class OfflineSyncTransport;

// The offline-first tracking layer around the server: it keeps one offline state per storage
// owner, sealed in its store, hands out that state projected for display, and stamps what it
// records with a clock that survives changes of the wall clock.
//
// Main thread only; every call here completes without waiting. The collaborators must outlive
// the layer. `remote` is the server, shared with the application model.
class OfflineTrackingAPI : public QObject {
    Q_OBJECT

public:
    static inline const QString loadErrorText = QStringLiteral(
        "Saved time could not be opened. Unlock the computer and retry; the saved file has been kept.");
    static inline const QString clockMovedBackwardsText
        = QStringLiteral("The computer clock moved backwards. Review the saved times before syncing.");

    // A stamp for something recorded now.
    struct CapturedDate {
        // On the server's clock: this computer's anchored continuous clock plus the state's offset.
        Instant at;
        // The wall clock has moved more than two minutes away from the anchored clock.
        bool clockChanged = false;
    };

    // `keyCache` is the cache behind `store` (none for a store sealed with its own key bytes): a
    // retry the user asks for forgets its cached failure. The anchor is taken now.
    OfflineTrackingAPI(OfflineSyncTransport& remote, OfflineTrackingStore store, const Clock& clock,
        std::shared_ptr<OfflineKeyCache> keyCache, QObject* parent = nullptr);

    // Switches to another storage owner (none while signed out) and loads its sealed state. A
    // session generation lower than one already accepted is ignored entirely; an equal or higher
    // one is recorded. Switching to the current owner changes nothing else. A switch forgets
    // everything that belonged to the previous owner, keeping only the busy and server back-off
    // marks, and counts a new generation. A state that cannot be opened stays on disk untouched
    // and is reported through `status().review`; a state saved more than two minutes after the
    // present wall time is put under review (in memory only). Never throws.
    void setOwner(const std::optional<QString>& owner, std::optional<qint64> sessionGeneration);

    OfflineTrackingStatus status() const;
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
    // refused until it is valid again.
    void setSessionExpired(bool expired);

private:
    friend struct OfflineTrackingAPITestAccess;

    // Seals `state` for the current owner and makes it the layer's state; a failure changes
    // nothing. Throws APIError::unauthorized without an owner, and refuses (APIError::validation
    // with the load-error text) while the owner's saved file could not be opened, so that file
    // is never overwritten.
    void persist(const OfflineTrackingState& state);
    CapturedDate captureDate() const;
    TrackerSnapshot projected(const TrackerSnapshot& snapshot) const;
    // Pairs a wall reading with a continuous one taken right after it.
    void renewAnchor();

    OfflineSyncTransport& m_remote;
    OfflineTrackingStore m_store;
    std::optional<QString> m_owner;
    std::optional<OfflineTrackingState> m_state;
    bool m_offline = false;
    std::optional<QString> m_syncMessage;
    bool m_needsSignIn = false;
    // No network attempt before this wall time.
    std::optional<Instant> m_retryNotBefore;
    qint64 m_failureCount = 0;
    // The present waiting time was imposed by the server's rate limit.
    bool m_serverBackoff = false;
    bool m_busy = false;
    // Counts owner switches; work that waited across one drops its result.
    qint64 m_generation = 0;
    qint64 m_configuredGeneration = -1;
    std::optional<QString> m_loadError;
    Instant m_anchorDate;
    std::chrono::nanoseconds m_anchorInstant {};

    const Clock& m_clock;
    const std::shared_ptr<OfflineKeyCache> m_keyCache;
};

} // namespace tallyfern
