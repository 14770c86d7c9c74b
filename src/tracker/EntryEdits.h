#pragma once

#include "Assignment.h"
#include "Instant.h"
#include "TimeEntry.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace tallyfern {

class Clock;
class EntryLedger;
class SavedActions;
class SessionContext;
class TimeTrackerAPI;
class TrackerStateWriter;

// Changing or removing recorded time: only with the server reachable and nothing saved waiting to
// be synchronised, so that an edit never lands on a state the server has not seen. Every refusal
// comes before the busy test, so that a refused edit says why even while another command runs;
// only the busy test is silent.
class EntryEdits : public QObject {
public:
    EntryEdits(TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger, SavedActions& savedActions,
        TimeTrackerAPI& api, const Clock& clock);

    // Recorded time may be edited, deleted or resolved now: signed in, online, and nothing saved
    // waits to be synchronised or reviewed.
    bool canEditTime() const;
    // True when the deletion was shown in the same sign-in, or kept for retry.
    QCoro::Task<bool> deleteEntry(TimeEntry entry);
    // A running entry keeps being timed: its duration is never sent. True when the edited entry
    // was shown in the same sign-in, or when the edit was kept for retry.
    QCoro::Task<bool> updateManualEntry(QString entryID, Assignment assignment, std::optional<qint64> durationSeconds,
        QString note, bool isBillable, std::optional<Instant> workDate);

private:
    // The loaded copy of an entry: today's list first (it holds the newest copy of an entry both
    // lists show), then the week's, then the current entry.
    std::optional<TimeEntry> loadedEntry(const QString& entryID) const;

    TrackerStateWriter& m_writer;
    SessionContext& m_context;
    EntryLedger& m_ledger;
    SavedActions& m_savedActions;
    TimeTrackerAPI& m_api;
    const Clock& m_clock;
};

} // namespace tallyfern
