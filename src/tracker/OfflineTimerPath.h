#pragma once

#include "TimerPath.h"

#include <functional>

namespace tallyfern {

class EntryLedger;
class OfflineTrackingAPI;
class SessionContext;
class SyncEngine;
class TrackerStateWriter;
class UuidSource;

// Timer commands through the offline layer: each gets a fresh idempotency key, is refused
// silently while another command runs, and shows its entry and the layer's status, or its failure.
class OfflineTimerPath : public TimerPath {
public:
    struct Services {
        OfflineTrackingAPI& layer;
        UuidSource& uuids;
    };

    // `sync` copies the layer's status after it accepted a command, then refreshes.
    OfflineTimerPath(
        TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger, SyncEngine& sync, Services services);

    QCoro::Task<bool> start(StartTimerRequest request, Assignment assignment) override;
    QCoro::Task<void> stop(TimeEntry stopping) override;
    QCoro::Task<bool> resume(TimeEntry entry) override;
    bool recordsOffline() const override { return true; }

private:
    // True when the entry was shown in the same sign-in. The caller keeps `command` (a named
    // local: no temporary may span the wait) until this ends.
    using Command = std::function<QCoro::Task<TimeEntry>(OfflineTrackingAPI& layer, QString key)>;
    QCoro::Task<bool> run(const Command& command);

    TrackerStateWriter& m_writer;
    SessionContext& m_context;
    EntryLedger& m_ledger;
    SyncEngine& m_sync;
    Services m_services;
};

} // namespace tallyfern
