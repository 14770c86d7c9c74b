#pragma once

#include "Assignment.h"
#include "Instant.h"
#include "StartTimerRequest.h"
#include "TimeEntry.h"
#include "TimerPath.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tallyfern {

class EntryLedger;
class SessionContext;
class TrackerStateWriter;

// The timer commands as the user gives them: the refusals every way shares (a sign-in first,
// nothing to stop, a saved-time review), then the way to the service chosen when the model was
// built. Main thread only.
class TimerCommands : public QObject {
public:
    TimerCommands(TrackerStateWriter& writer, const SessionContext& context, EntryLedger& ledger,
        std::unique_ptr<TimerPath> path);
    ~TimerCommands() override;

    // Starts a timer on the selected assignment with the current note and billable flag, on
    // `workDate`'s day when given; with `initialDurationSeconds` a finished block of that many
    // seconds (0 for none or less) instead.
    QCoro::Task<bool> startTimer(std::optional<Instant> workDate, std::optional<qint64> initialDurationSeconds);
    // The start command's worker, for a ready request; `assignment` names the entry on the way
    // straight to the server.
    QCoro::Task<bool> startTimer(StartTimerRequest request, Assignment assignment);
    // Stops the current entry, whatever its state.
    QCoro::Task<void> stopTimer();
    QCoro::Task<bool> resumeTimer(TimeEntry entry);
    // A resume may be attempted now: nothing needs a sign-in and no saved time waits for review.
    bool canResumeTimer() const;
    std::optional<QString> resumeUnavailableReason() const;

    // Continuing an entry of an earlier day on today: allowed when the session is ready, nothing
    // else waits or runs, the entry is neither running nor current, and its project and task are
    // still assignable.
    bool canStartToday(const TimeEntry& entry) const;
    // Resumes today's entry of the same work, or starts a new timer on today with the entry's
    // project, task, note and billable flag.
    QCoro::Task<bool> startToday(TimeEntry entry, Instant now);

private:
    TrackerStateWriter& m_writer;
    const SessionContext& m_context;
    EntryLedger& m_ledger;
    const std::unique_ptr<TimerPath> m_path;
};

} // namespace tallyfern
