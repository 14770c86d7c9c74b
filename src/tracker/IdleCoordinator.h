#pragma once

#include "Assignment.h"
#include "IdlePrompt.h"
#include "IdleResolution.h"
#include "IdleResolutionRequest.h"
#include "IdleReviewEntry.h"
#include "Instant.h"
#include "ResponseContext.h"
#include "TimeEntry.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class QSettings;

namespace tallyfern {

class Clock;
class EntryEdits;
class EntryLedger;
class HTTPTimeTrackerAPI;
class IdleMonitor;
class LongTimerReminder;
class OfflineTrackingAPI;
class SavedActions;
class SessionContext;
class SyncEngine;
class TimeTrackerAPI;
class TrackerStateWriter;
class UuidSource;
struct SentAction;

// Idle time on a running timer, from its detection to what the user decides about it. The idle
// monitor's polls become one prompt at a time, frozen once when the user comes back and saved in
// the offline store with the offline layer; the user's decision on it goes to the server like an
// edit of recorded time. Prompts saved earlier are reviewed on their own: loading their entry, and
// closing a review by keeping or dismissing it. Main thread only.
class IdleCoordinator : public QObject {
    Q_OBJECT

public:
    struct Services {
        Clock& clock;
        // Makes the prompts' ids.
        UuidSource& uuids;
        // Reports the user's idle time and allows one prompt per entry.
        IdleMonitor& idleMonitor;
        // Where a decision goes: the offline layer, or the injected interface.
        TimeTrackerAPI& api;
        // Keeps the stretch a decision settles, so that no long-running reminder follows for it.
        QSettings& preferencesStore;
        // Saves the prompts and the reviews; none keeps nothing.
        OfflineTrackingAPI* offlineLayer = nullptr;
        // Loads a saved review's entry from the server; none reads the week's entries instead.
        HTTPTimeTrackerAPI* httpClient = nullptr;
    };
    // The parts of the model it works with.
    struct Parts {
        // Tells whether recorded time may be edited, which a decision needs.
        const EntryEdits& edits;
        // Checked on every poll of the idle monitor.
        LongTimerReminder& reminder;
        // A decision is checked against a fresh server state.
        SyncEngine& sync;
    };
    // The parts and services are the model's and outlive this object.
    IdleCoordinator(TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger,
        SavedActions& savedActions, Parts parts, Services services);

    // The idle monitor's handlers: the threshold was reached, and the reading of each poll.
    void idleThresholdReached(qint64 idleSeconds);
    void idleSecondsChanged(qint64 idleSeconds);

    // The idle prompt that may be acted on now: the session is usable and the prompt belongs to
    // the running stretch of the current entry.
    std::optional<IdlePrompt> activeIdlePrompt() const;
    // Makes the prompt of an idle span of `idleSeconds` ending `at` on the running entry, unless
    // a prompt or a saved-time review is shown already or the span is shorter than the threshold.
    void beginIdleReview(qint64 idleSeconds, Instant at);
    // Records once when the user came back to the active prompt (never before it was detected).
    void freezeIdleDecision(Instant date);
    // Sends the user's decision on the active idle prompt: keep, remove or move the idle time to
    // `replacement`, stopping the timer at the last activity when `stopTimer` holds. The outcome
    // shows in `idlePrompt`, `lastError` and the entry lists.
    QCoro::Task<void> resolveIdle(IdleResolution resolution, bool stopTimer, std::optional<Assignment> replacement);
    // Forgets, in the offline store and in what the model shows, the saved prompts that a decision
    // on entry `entryID` settles: those of that entry (or of the timer `decision` names) whose
    // idle period began before the decision's end. A later idle period of the entry stays.
    void forgetSettledIdlePrompts(const QString& entryID, const IdleResolutionRequest& decision);

    // The entry a saved idle period belongs to, loaded from the server (or from the week's entries
    // with an injected interface); never throws: a refusal or failure answers with its sentence.
    QCoro::Task<IdleReviewEntry> entryForIdleReview(IdlePrompt prompt);
    // Closes a saved review keeping its recorded time; silently nothing unless time may be edited
    // and no command runs.
    QCoro::Task<void> keepReviewedIdle(IdlePrompt prompt);
    // Closes a saved review without correcting time; silently nothing while the session is not
    // ready, a command runs, or the review is the prompt being decided on now.
    QCoro::Task<void> dismissSavedIdleReview(IdlePrompt prompt);

    // The idle prompt was settled on another computer: drop it here. The last step of a
    // preference sync under `context`.
    QCoro::Task<void> acknowledgeSettledIdle(ResponseContext context);

signals:
    // The user left for long, or came back from such an absence: the shared tracking preferences
    // are synchronised in the background.
    void awayChanged();
    // The user came back from a long absence: a pass of the reconcile loop runs at once.
    void cameBack();

private:
    // Tests set and read the working state through it.
    friend struct TrackerAppModelProbe;

    // The prompt an idle span of `idleSeconds` ending `at` makes on the running `entry`, counting
    // only time since its open stretch began; none below the idle threshold.
    std::optional<IdlePrompt> idlePromptCandidate(const TimeEntry& entry, qint64 idleSeconds, Instant at) const;
    // Saves the prompt in the offline store, on a later turn; only a failure is reported.
    void persistIdlePrompt(const IdlePrompt& prompt);

    // Records the decision as a saved action, sends it as a command and shows its outcome.
    QCoro::Task<void> sendDecision(TimeEntry entry, IdleResolutionRequest request);
    // After a passing failure the prompt goes, so that the period is not sent twice.
    void dropPromptAfterFailure(const SentAction& sent, const TimeEntry& entry, const IdleResolutionRequest& request,
        const ResponseContext& context);
    // The decision on `entry`'s open stretch reached the server and its answer is shown.
    void settleDecision(const TimeEntry& entry);

    // The worker of entryForIdleReview(): throws APIError with the review's refusal, and whatever
    // loading the entry throws.
    QCoro::Task<TimeEntry> loadIdleReviewEntry(IdlePrompt prompt);
    // Removes a saved idle review from the offline store and from the published reviews.
    QCoro::Task<void> removeSavedIdleReview(IdlePrompt prompt);

    TrackerStateWriter& m_writer;
    SessionContext& m_context;
    EntryLedger& m_ledger;
    SavedActions& m_savedActions;
    const Parts m_parts;
    const Services m_services;
    // The idle seconds of the last poll: a smaller reading means the user came back.
    qint64 m_lastObservedIdleSeconds = 0;
};

} // namespace tallyfern
