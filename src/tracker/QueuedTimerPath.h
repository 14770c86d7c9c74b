#pragma once

#include "TimerPath.h"

namespace tallyfern {

class EntryLedger;
class SavedActions;
class SessionContext;
class TimeTrackerAPI;
class TrackerStateWriter;

// Timer commands straight to the server, each recorded as a saved action first: a start shows a
// placeholder and a stop shows the entry stopped while the server answers, and a call that cannot
// reach the server is kept for replay.
class QueuedTimerPath : public TimerPath {
public:
    QueuedTimerPath(TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger,
        SavedActions& savedActions, TimeTrackerAPI& api);

    QCoro::Task<bool> start(StartTimerRequest request, Assignment assignment) override;
    QCoro::Task<void> stop(TimeEntry stopping) override;
    QCoro::Task<bool> resume(TimeEntry entry) override;
    bool recordsOffline() const override { return false; }

private:
    TrackerStateWriter& m_writer;
    SessionContext& m_context;
    EntryLedger& m_ledger;
    SavedActions& m_savedActions;
    TimeTrackerAPI& m_api;
};

} // namespace tallyfern
