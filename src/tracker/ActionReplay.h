#pragma once

#include "IdleResolutionRequest.h"
#include "OrganizationTimeSettings.h"
#include "QueuedAction.h"
#include "ResponseContext.h"
#include "TimeEntry.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace tallyfern {

class EntryLedger;
class IdleCoordinator;
class OfflineActionQueue;
class SavedActions;
class SessionContext;
class SyncEngine;
class TimeTrackerAPI;
class TrackerStateWriter;

// One synchronisation pass: the saved actions of the owner the user sees are sent again, oldest
// first, each with the idempotency key of its first attempt; then the queue is shown and the
// server's state fetched. The queue answers synchronously on the main thread, so only the calls
// to the server, the queue view and the refresh suspend the pass. Main thread only.
class ActionReplay : public QObject {
public:
    struct Services {
        OfflineActionQueue& queue;
        // Where replays go: the server's own interface, never the offline layer and its checks.
        TimeTrackerAPI& server;
    };
    // The parts of the model a pass reports to: the synchronisation bookkeeping and closing
    // refresh, and the saved idle prompts a replayed decision settles.
    struct Parts {
        SyncEngine& sync;
        IdleCoordinator& idle;
    };

    ActionReplay(TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger, SavedActions& savedActions,
        Parts parts, Services services);

    // Replays the saved actions that may be replayed now, oldest first, then shows the queue and
    // refreshes. Nothing at all beside a running command. Never fails.
    QCoro::Task<void> reconcileNow(ResponseContext context);

private:
    friend struct TrackerAppModelProbe;

    // What the server answered to a replayed action.
    struct ReplayAnswer {
        // The entry it returned; none for a deletion and for a manual entry, which shows after the
        // next refresh.
        std::optional<TimeEntry> entry {};
        // The entry a deletion removed.
        std::optional<QString> deletedEntryID {};
        // The idle decision that was sent.
        std::optional<IdleResolutionRequest> idleDecision {};
    };
    // How the pass goes on after one action.
    enum class NextStep {
        // With the next action.
        nextAction,
        // With its closing steps: the rest waits for the next pass.
        closePass,
        // Nowhere: the session or the model is gone, and so are the closing steps.
        abandonPass,
    };

    // The pending actions of the owner the user sees, oldest first.
    std::vector<QueuedAction> pendingOldestFirst() const;
    // One action's attempt and what becomes of it.
    QCoro::Task<NextStep> replay(QueuedAction action, ResponseContext context);
    // Counts the attempt and sends the action (or refuses a timer action beside the offline
    // layer), then applies the answer. Throws whatever the queue, the body or the call throws.
    QCoro::Task<NextStep> sendAndApply(QueuedAction action, ResponseContext context);
    // Reads the action's body and sends it to `target`. Throws DecodingError for a body that does
    // not read, and whatever the call throws.
    static QCoro::Task<ReplayAnswer> sendSavedAction(
        TimeTrackerAPI& target, QueuedAction action, OrganizationTimeSettings organizationSettings);
    // Shows the answer and takes the action off the queue; false when it belongs to a session
    // that is gone.
    bool applyAnswer(const QueuedAction& action, const ReplayAnswer& answer, const ResponseContext& context);
    // What becomes of an action whose attempt failed: refused for good, kept for a later pass, or
    // kept with the rest of the pass left for the next one.
    NextStep handleFailure(
        const QueuedAction& action, const std::exception_ptr& failure, const ResponseContext& context);
    // Refused for good: the action is recorded as a conflict with `message`.
    void refuse(const QueuedAction& action, const QString& message, const ResponseContext& context);

    TrackerStateWriter& m_writer;
    SessionContext& m_context;
    EntryLedger& m_ledger;
    SavedActions& m_savedActions;
    Parts m_parts;
    Services m_services;
};

} // namespace tallyfern
