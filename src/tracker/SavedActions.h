#pragma once

#include "ActionKind.h"
#include "BusyScope.h"
#include "ModelRequests.h"
#include "QueueConflict.h"
#include "QueuedAction.h"
#include "ResponseContext.h"
#include "TimeEntry.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tallyfern {

class APIError;
class Clock;
class EntryLedger;
class JsonEncoder;
class OfflineActionQueue;
class SessionContext;
class TrackerStateWriter;
class UuidSource;

// What became of a saved action's call to the server.
struct SentAction {
    // The call answered; `entry` is its answer when it has one.
    bool answered = false;
    std::optional<TimeEntry> entry = std::nullopt;
    // The call failed and the action was kept for replay.
    bool kept = false;
    // The call's failure, when it failed: what a caller may still have to tell from it.
    std::exception_ptr failure = nullptr;
};

// A command under way whose action is saved before it is sent: it holds the busy flag for as long
// as the caller keeps this, and its action was recorded under `context`.
struct RecordedCommand {
    BusyScope busy;
    ResponseContext context;
    QueuedAction action;
};

// The saved-action queue as the current owner sees it: recording a user action, showing the
// owner's pending actions and conflicts, and deciding what becomes of an action whose call to the
// server failed. The queue works synchronously once it is open, so nothing here waits for it but
// its opening. Main thread only.
class SavedActions : public QObject {
    Q_OBJECT

public:
    struct Services {
        OfflineActionQueue& queue;
        const Clock& clock;
        UuidSource& uuids;
    };
    // `model` signs out when the server no longer knows the session, and is awaited.
    SavedActions(TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger, ModelRequests& model,
        Services services);

    // A user action recorded now under the present session, its body written by `encodeBody` with
    // the organisation's settings; none when the body cannot be written, with that refusal shown.
    std::optional<QueuedAction> record(ActionKind kind, const std::function<QByteArray(const JsonEncoder&)>& encodeBody,
        std::optional<QString> expectedEntryID);
    // The opening of a command whose action is saved before it is sent: none while another command
    // runs. Otherwise the command takes the busy flag (nothing is written to it once `owner`, the
    // part running the command, is gone), is counted, and records its action under the present
    // context; none, with the flag released again, when the action cannot be recorded.
    std::optional<RecordedCommand> beginCommand(QObject& owner, ActionKind kind,
        const std::function<QByteArray(const JsonEncoder&)>& encodeBody, std::optional<QString> expectedEntryID);

    std::optional<QString> visibleOwnerID() const;
    bool includeUnownedActions() const;
    // The action may be replayed under the present session.
    bool canReconcile(const QueuedAction& action) const;

    // Shows the queue for the owner of `context` (the present one when none), and restores the
    // placeholder of a saved start when nothing runs.
    QCoro::Task<void> updateQueueState(std::optional<ResponseContext> context);
    // Decides what becomes of an action whose call failed with `error`: kept for replay (true),
    // recorded as a conflict, answered with a sign-out, or only reported.
    QCoro::Task<bool> queueOrReport(QueuedAction action, std::exception_ptr error, ResponseContext context);
    // Sends a recorded action through `call` with the action's id as the idempotency key; a failed
    // call is kept for replay or reported as queueOrReport() decides. None when the model went away
    // meanwhile. The caller keeps what `call` refers to until this ends.
    using ActionCall = std::function<QCoro::Task<std::optional<TimeEntry>>(QString idempotencyKey)>;
    QCoro::Task<std::optional<SentAction>> send(QueuedAction action, ResponseContext context, ActionCall call);
    // A call whose answer is an entry, as an ActionCall answers it.
    static QCoro::Task<std::optional<TimeEntry>> entryAnswer(QCoro::Task<TimeEntry> call);

    // Acknowledges a conflict the current owner sees: it leaves the queue. Reports nothing.
    QCoro::Task<void> resolveConflict(QueueConflict conflict);

signals:
    // The server refused an action's call for too many requests: the back-off of
    // synchronisation counts it, also when nobody sees the action's outcome any more.
    void rateLimited(const APIError& error);

private:
    QCoro::Task<bool> keepForOriginalOwner(const QueuedAction& action, const ResponseContext& context);
    QCoro::Task<bool> keepForRetry(const QueuedAction& action, bool rateLimited, const ResponseContext& context);

    TrackerStateWriter& m_writer;
    SessionContext& m_context;
    EntryLedger& m_ledger;
    ModelRequests& m_model;
    Services m_services;
};

} // namespace tallyfern
