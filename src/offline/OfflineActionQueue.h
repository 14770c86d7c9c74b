#pragma once

#include "OfflineQueueState.h"
#include "OfflineTrackingStore.h"

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace tallyfern {

class Clock;
class ServerConfiguration;
struct ServerDeployment;
class UuidSource;

// The saved actions: pending actions to replay and refused ones kept as conflicts, written to disk
// after every change. Every call but load() runs to its end synchronously on the caller's (main)
// thread.
//
// Opening sealed lists needs the keyring key, and the keyring can keep its caller waiting, so
// the queue opens them on construction only when the key is at hand already; otherwise load()
// opens them, and until then the queue is empty and refuses every change (APIError::validation
// with notOpenedText). The model awaits load() before it reads the queue.
//
// The lists are kept sealed in the folder "legacy-offline" next to the queue's file, under the
// owner text = the file's path; the file itself, "offline-actions.json", is the plain queue of an
// earlier version, moved into the seal on construction and then deleted.
//
// When the saved lists cannot be opened or moved, the queue is read-only until a later load()
// opens them (the keyring may have been locked and is unlocked now): `loadFailure()` says so,
// every change fails with APIError::validation carrying that text, and every file is kept as it
// was.
class OfflineActionQueue {
public:
    static inline const QString fileName = QStringLiteral("offline-actions.json");
    static inline const QString sealedFolderName = QStringLiteral("legacy-offline");
    static inline const QString loadFailureText
        = QStringLiteral("The older saved-action queue could not be opened or encrypted. Its file has been kept.");
    static inline const QString notOpenedText
        = QStringLiteral("Saved actions are still being opened. Try again in a moment.");

    // The queue file's path under `dataFolder` (the user's data folder; none when empty):
    // "Fernhollow/TallyfernTimeTracker/[staging/]offline-actions.json", with "staging" for any
    // server other than the built-in production one. Creates no folder.
    static std::optional<QString> defaultStoragePath(
        const ServerConfiguration& configuration, const ServerDeployment& deployment, const QString& dataFolder);

    // `storagePath`: the queue's file (an absolute path); none keeps the lists in memory only.
    // `keyCache`: the sealed stores' key; none writes the plain file instead (no encryption).
    // `clock` gives a conflict's time and `ids` its id; both outlive the queue. Never fails and
    // never waits: a problem ends in loadFailure().
    OfflineActionQueue(std::optional<QString> storagePath, std::shared_ptr<OfflineKeyCache> keyCache,
        const Clock& clock, UuidSource& ids);

    // One queue per file: a copy would write over the other's changes.
    OfflineActionQueue(const OfflineActionQueue&) = delete;
    OfflineActionQueue& operator=(const OfflineActionQueue&) = delete;

    // Opens the saved lists when they are not open yet or their opening failed, after waiting for
    // the keyring key; ends at once otherwise. Never throws: a problem ends in loadFailure(). The
    // key cache keeps a failed key read until its retryAfterFailure(), so the keyring is asked
    // again only after the user's retry.
    QCoro::Task<void> load();
    bool isOpen() const { return m_open; }

    const std::optional<QString>& loadFailure() const { return m_loadFailure; }
    const std::optional<QString>& storagePath() const { return m_storagePath; }
    // The current lists, unfiltered.
    const OfflineQueueState& state() const { return m_state; }

    // The pending actions and conflicts that belong to `owner`, in stored order. With an owner,
    // those whose action has exactly that owner; without one, the ownerless ones when
    // `includeUnowned` is set, else none.
    OfflineQueueState snapshot(const std::optional<QString>& owner, bool includeUnowned) const;

    // Each change below that writes returns only once the lists are written; when the write
    // fails, the change is undone and the write's error is thrown (APIError::validation while
    // read-only, else OfflineStoreError).

    // Appends the action unless one with its id is pending already (then writes nothing).
    // Returns the given action.
    QueuedAction enqueue(const QueuedAction& action);
    // Counts one more replay of the first pending action with this id; nothing without one.
    void incrementAttempts(const QUuid& actionID);
    // Removes every pending action with this id; writes even when there was none.
    void remove(const QUuid& actionID);
    // Removes the action from the pending ones (it need not be pending) and records it as the
    // newest conflict, with a fresh id, the message and the current time.
    void recordConflict(const QueuedAction& action, const QString& message);
    // Removes the conflict when it is visible to `owner` (the rule of snapshot()); true when one
    // was removed, false (nothing written) otherwise.
    bool resolveConflict(const QUuid& conflictID, const std::optional<QString>& owner, bool includeUnowned);

private:
    void open();
    std::optional<OfflineQueueState> loadLists();
    void persist();
    void writePlainFile() const;

    std::optional<QString> m_storagePath;
    std::optional<OfflineTrackingStore> m_sealedStore;
    const Clock& m_clock;
    UuidSource& m_ids;
    std::optional<QString> m_loadFailure;
    OfflineQueueState m_state;
    // The lists as last loaded or written; a failed write puts them back.
    OfflineQueueState m_committedState;
    bool m_open = false;
    // Dropped with the queue, so that a load that waited knows.
    std::shared_ptr<bool> m_lifetime = std::make_shared<bool>(true);
};

} // namespace tallyfern
