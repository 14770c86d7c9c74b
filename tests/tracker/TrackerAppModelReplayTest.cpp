/*
 * Tests how the model replays saved offline actions. A pass started through the probe's
 * reconcileNow sends queued actions one at a time through a held fake transport. Each test answers
 * or fails every held call and then checks the queue, the shown state and the order of server
 * calls. The fixture builds saved actions with fixed ids and creation times and encodes their
 * bodies with the model's organization time settings. So the model must be built with
 * buildPlainAndSync or buildOfflineAndSync before body() or today() is used. Queue write failures
 * are produced by putting a folder where the queue file lives.
 */
#include "TrackerAppModel.h"

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "APIError.h"
#include "CanonicalUuid.h"
#include "HeldSyncTransport.h"
#include "IdleResolutionRequest.h"
#include "JsonCoders.h"
#include "ManualEntryRequest.h"
#include "OfflineActionQueue.h"
#include "OfflineStoreError.h"
#include "ProcessEvents.h"
#include "RunTask.h"
#include "StartedTask.h"
#include "StopAction.h"
#include "TimeEntryPatchRequest.h"
#include "TrackerAppModelCommandTestBed.h"
#include "TrackerAppModelProbe.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

using Probe = TrackerAppModelProbe;

// Saved actions carry kOwner by default. An action of kOtherOwner must stay in the queue untouched
// by a pass run for kOwner.
const QString kOwner = QStringLiteral("user-7");
const QString kOtherOwner = QStringLiteral("user-8");
// Set before a pass so a test can tell whether the pass replaced lastError or left it alone.
const QString kEarlierError = QStringLiteral("An earlier message.");
// The conflict message expected for every timer action that the offline-layer build refuses.
const QString kOlderAppText = QStringLiteral(
    "This action was saved by an older app without reliable timestamps. Review it in the web timesheet.");
// savedStart encodes this request and setPendingStart registers it for the placeholder. The first
// start call sent must carry it unchanged.
const StartTimerRequest kSavedStart({ .projectID = "p1", .taskID = QString("t1"), .note = "Saved" });

class TrackerAppModelReplayTest : public TrackerAppModelCommandTestBed {
protected:
    // Builds the model on the plain path and lets its first refresh show the server's day.
    void buildPlainAndSync()
    {
        buildPlain();
        answerRefresh(model->refresh());
    }

    // Same as buildPlainAndSync but on the offline path, where timer actions cannot be replayed.
    void buildOfflineAndSync()
    {
        buildOffline();
        answerRefresh(model->refresh());
    }

    void answerRefresh(QCoro::Task<void> task)
    {
        // Wrapping the task in StartedTask runs it until it waits on the held transport. An ASSERT
        // failure here only returns from this helper, not from the test.
        StartedTask<void> refresh(std::move(task));
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        // The snapshot is answered with server state at the fake clock's current time, so today()
        // and entry() agree with it.
        remote.answer("snapshot", offlinetest::serverState(clock.now()));
        ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
    }

    // A saved action of the signed-in user, `seconds` after a fixed moment.
    QueuedAction saved(quint64 n, ActionKind kind, QByteArray body, qint64 seconds = 0,
        std::optional<QString> expectedEntryID = std::nullopt, std::optional<QString> owner = kOwner) const
    {
        // nth(5000 + n) keeps each n's id distinct from other fake ids. createdAt is a fixed base
        // plus seconds, so savedStart(2, 10) sorts before savedManual(1, 20).
        return QueuedAction { .id = FakeUuidSource::nth(5000 + n),
            .kind = kind,
            .createdAt = Instant::fromUnix(1'699'990'000 + seconds),
            .requestData = std::move(body),
            .expectedEntryID = std::move(expectedEntryID),
            .ownerUserID = std::move(owner) };
    }

    // Reads the model's time settings, so it is only valid once the model is built.
    QByteArray body(const auto& request) const
    {
        return JsonEncoder::timeTracker(model->state().organizationTimeSettings).encode(request);
    }

    QueuedAction savedStart(quint64 n, qint64 seconds = 0) const
    {
        return saved(n, ActionKind::start, body(kSavedStart), seconds);
    }

    QueuedAction savedManual(quint64 n, qint64 seconds = 0) const
    {
        const ManualEntryRequest request({ .projectID = "p1", .note = "Typed", .durationSeconds = 600 });
        return saved(n, ActionKind::manual, body(request), seconds);
    }

    QueuedAction savedOnEntry(quint64 n, ActionKind kind, const char* entryID, qint64 seconds = 0) const
    {
        // Stop, restart and deleteEntry all use a StopAction body. Its entry id is the subject
        // that callsSince shows for the call.
        return saved(n, kind, body(StopAction { entryID }), seconds);
    }

    QueuedAction savedIdleDecision(quint64 n, qint64 seconds = 0) const
    {
        // The idle decision removes 600 seconds from timer-e1 without stopping the timer. Its
        // expected entry is e1.
        IdleResolutionRequest request(QStringLiteral("timer-e1"), 600, IdleResolution::remove);
        request.stopTimer = false;
        return saved(n, ActionKind::idleResolution, body(request), seconds, QStringLiteral("e1"));
    }

    QueuedAction savedEdit(quint64 n, std::optional<QString> entryID, qint64 seconds = 0) const
    {
        // With entryID nullopt the edit has no expected entry, which the replay refuses before
        // sending anything.
        const TimeEntryPatchRequest request(
            { .projectID = "p1", .note = "Edited", .durationSeconds = 900, .workDate = today() });
        return saved(n, ActionKind::manualEdit, body(request), seconds, std::move(entryID));
    }

    Instant today() const { return model->state().organizationTimeSettings.calendar().startOfDay(clock.now()); }

    // An entry of today as the server answers it; running unless `ended`.
    TimeEntry entry(const char* id, bool ended) const
    {
        // Every entry started 600 s before now. An ended entry stops now with 600 s, while a
        // running one has no end and 0 s.
        const Instant started = clock.now().addSeconds(qint64(-600));
        return TimeEntry({ .id = id,
            .timerID = QStringLiteral("timer-") + id,
            .projectID = "p1",
            .taskID = "t1",
            .startedAt = started,
            .endedAt = ended ? std::optional<Instant>(clock.now()) : std::nullopt,
            .durationSeconds = ended ? 600 : 0,
            .workDate = today() });
    }

    std::vector<QString> todayIDs() const
    {
        std::vector<QString> ids;
        // Keeps the order in which the model shows today's entries, which the tests compare
        // exactly.
        for (const TimeEntry& shown : model->state().todayEntries)
            ids.push_back(shown.id);
        return ids;
    }

    // The context is taken when the pass starts, so the pass stays current unless the test
    // invalidates it afterwards.
    StartedTask<void> pass() { return StartedTask<void>(Probe::reconcileNow(*model, Probe::responseContext(*model))); }

    void waitHeld(const char* operation)
    {
        ASSERT_TRUE(processEventsUntil([&] { return remote.held(operation) == 1; })) << operation;
    }

    // Waits until the pass ends or asks for its closing snapshot; true when it asked.
    bool reachesClosingRefresh(StartedTask<void>& running)
    {
        // Uses EXPECT, not ASSERT, because an ASSERT cannot return from a function that yields a
        // bool.
        EXPECT_TRUE(processEventsUntil([&] { return running.done() || remote.held("snapshot") == 1; }));
        return remote.held("snapshot") == 1;
    }

    void finishPass(StartedTask<void>& running)
    {
        // Only answers a snapshot that is actually held, so the helper also serves passes that
        // ended without a closing refresh.
        if (remote.held("snapshot") == 1)
            remote.answer("snapshot", offlinetest::serverState(clock.now()));
        ASSERT_TRUE(processEventsUntil([&] { return running.done(); }));
        running.result();
    }

    // The held server calls from `from` on, as "operation subject".
    std::vector<QString> callsSince(size_t from) const
    {
        std::vector<QString> result;
        // Each call becomes operation, a space, then subject, so a call without a subject reads
        // like "start ".
        for (size_t i = from; i < remote.calls().size(); ++i)
            result.push_back(remote.calls()[i].operation + u' ' + remote.calls()[i].subject);
        return result;
    }

    QString queuePath() const
    {
        // Dereferences the optional path without a check, relying on the test server and data
        // folder yielding one.
        return *OfflineActionQueue::defaultStoragePath(server, kTrackerTestDeployment, dataFolder);
    }

    // Every later write of the queue fails: a folder stands where its file goes.
    void blockQueueWrites() const
    {
        // The file is removed first so that mkpath can create a directory at the same path.
        QFile::remove(queuePath());
        ASSERT_TRUE(QDir().mkpath(queuePath()));
    }

    // Removing the directory lets the next write create the file again.
    void unblockQueueWrites() const { ASSERT_TRUE(QDir(queuePath()).removeRecursively()); }

    // The model's shown queueState must equal this view of kOwner's actions.
    OfflineQueueState ownersView() const { return TrackerAppModelProbe::queue(*model).snapshot(kOwner, false); }
};

TEST_F(TrackerAppModelReplayTest, EveryKindIsSentOldestFirstWithItsOwnKeyAndItsAnswerShown)
{
    // Replays one action of every kind in a single pass and checks each call's idempotency key,
    // the queue after each answer and the final shown state.
    buildPlainAndSync();
    // In queue order; equal times keep it, and an earlier action later in the queue goes first.
    const QueuedAction manual = savedManual(1, 20);
    // The start is queued second but has the earliest time (10 s), so it is sent first. The manual
    // and the stop share 20 s and keep their queue order.
    const QueuedAction start = savedStart(2, 10);
    const QueuedAction stop = savedOnEntry(3, ActionKind::stop, "entry-run", 20);
    const QueuedAction restart = savedOnEntry(4, ActionKind::restart, "entry-old", 30);
    const QueuedAction edit = savedEdit(5, QStringLiteral("entry-edit"), 40);
    const QueuedAction deletion = savedOnEntry(6, ActionKind::deleteEntry, "entry-gone", 50);
    const QueuedAction idle = saved(7, ActionKind::idleResolution,
        body(IdleResolutionRequest(QStringLiteral("entry-idle"), 300, IdleResolution::remove)), 60);
    // Its offset of 0 makes it the oldest action, but it belongs to kOtherOwner, so it is never
    // sent.
    const QueuedAction theirs = saved(8, ActionKind::manual, manual.requestData, 0, std::nullopt, kOtherOwner);
    for (const QueuedAction& action : { manual, start, stop, restart, edit, deletion, idle, theirs })
        TrackerAppModelProbe::queue(*model).enqueue(action);
    // Registering the start as the pending placeholder lets the test see the placeholder cleared
    // once the start's answer arrives.
    Probe::setPendingStart(*model, start, kSavedStart);
    // Showing entry-gone beforehand makes its deletion visible in todayIDs.
    TrackerAppModelProbe::writer(*model).setTodayEntries({ entry("entry-gone", true) });
    // A nonzero count makes the reset to 0 after a successful answer observable.
    Probe::setConsecutiveSyncFailures(*model, 2);
    const size_t before = remote.calls().size();

    StartedTask<void> running = pass();
    // Each step pairs the operation awaited with its action and the answer fed back. deleteEntry
    // gets an empty std::any.
    const struct {
        const char* operation;
        const QueuedAction& action;
        std::any answer;
    } steps[] = {
        { "start", start, entry("entry-run", false) },
        { "createManual", manual, entry("entry-manual", true) },
        { "stop", stop, entry("entry-run", true) },
        { "restart", restart, entry("entry-old", false) },
        { "updateManual", edit, entry("entry-edit", true) },
        { "deleteEntry", deletion, {} },
        { "resolveIdle", idle, entry("entry-idle", true) },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.operation);
        waitHeld(step.operation);
        EXPECT_EQ(remote.calls().back().idempotencyKey, step.action.idempotencyKey());
        // Each action leaves the queue once its answer is in, before the next is sent.
        EXPECT_EQ(TrackerAppModelProbe::queue(*model).state().pending.size(), size_t(std::end(steps) - &step) + 1);
        remote.answer(step.operation, step.answer);
        // The start's answer alone is checked at once: it becomes the current entry, clears the
        // placeholder and resets the failure count.
        if (step.operation == QStringLiteral("start")) {
            ASSERT_TRUE(processEventsUntil([&] { return model->state().currentEntry->id == "entry-run"; }));
            EXPECT_FALSE(model->state().pendingStartActionID);
            EXPECT_EQ(Probe::consecutiveSyncFailures(*model), 0);
        }
    }
    ASSERT_TRUE(reachesClosingRefresh(running));

    EXPECT_EQ(callsSince(before),
        (std::vector<QString> { "start ", "createManual ", "stop entry-run", "restart entry-old",
            "updateManual entry-edit", "deleteEntry entry-gone", "resolveIdle entry-idle", "snapshot " }));
    // The first call sent carries the very start request that was saved.
    EXPECT_EQ(remote.calls()[before].start, kSavedStart);
    // Only the other owner's action is left, and the queue shown is the owner's, empty.
    EXPECT_EQ(TrackerAppModelProbe::queue(*model).state().pending, std::vector<QueuedAction> { theirs });
    EXPECT_EQ(model->state().queueState, ownersView());
    // The restarted entry runs; the manual entry waits for the refresh; the deleted one is gone.
    EXPECT_EQ(model->state().currentEntry->id, QStringLiteral("entry-old"));
    // entry-old appears only as the current entry. entry-gone is removed and entry-manual is
    // absent until the closing snapshot is answered.
    EXPECT_EQ(todayIDs(), (std::vector<QString> { "entry-idle", "entry-edit", "entry-run" }));
    EXPECT_EQ(model->state().lastError, std::nullopt);
    // Answers the closing snapshot so the pass can finish.
    finishPass(running);
}

TEST_F(TrackerAppModelReplayTest, EachFailureIsKeptRefusedOrReportedAndOnlyATransientOneStopsThePass)
{
    // Runs one failing action followed by a manual action for each kind of failure. It checks
    // whether the failure becomes a conflict or stays pending, whether the pass goes on, and how
    // the error, failure count and placeholder are left.
    const QString expiredText = QStringLiteral("Your session has expired. Sign in again.");
    // A conflict moves the action to the conflicts list with its message, while pending keeps it
    // with its attempt counted.
    enum class Outcome { conflict, pending };
    const struct {
        const char* situation;
        // A factory, because body() needs the model that each row rebuilds.
        std::function<QueuedAction()> first;
        // The operation the first action is sent with; none when it is not sent.
        const char* operation;
        std::optional<APIError> failure;
        Outcome outcome;
        QString message;
        // The following action is tried, and its placeholder (of a start) remains.
        bool nextTried;
        bool placeholderRemains;
    } cases[] = {
        { "conflict of a start", [this] { return savedStart(1); }, "start", APIError::conflict("Already running."),
            Outcome::conflict, "Already running.", true, false },
        { "validation of a stop", [this] { return savedOnEntry(1, ActionKind::stop, "e1"); }, "stop",
            APIError::validation("Entry locked."), Outcome::conflict, "Entry locked.", true, false },
        { "edit without its entry", [this] { return savedEdit(1, std::nullopt); }, nullptr, std::nullopt,
            Outcome::conflict, "The queued edit is missing its time entry.", true, false },
        { "rate limited", [this] { return savedStart(1); }, "start", APIError::rateLimited(30), Outcome::pending,
            "Tallyfern is busy. Retrying shortly.", false, true },
        { "offline", [this] { return savedOnEntry(1, ActionKind::stop, "e1"); }, "stop", APIError::offline(),
            Outcome::pending, "The server is unavailable. The action will be retried shortly.", false, false },
        { "server failure", [this] { return savedStart(1); }, "start", APIError::server(503, "Down"), Outcome::pending,
            "Server error (503): Down", false, true },
        // Refusals no retry can change: the entry deleted on the web, access withdrawn, an answer
        // or a saved body that cannot be read.
        { "edit not found", [this] { return savedEdit(1, QStringLiteral("e1")); }, "updateManual",
            APIError::server(404, "Not found"), Outcome::conflict, "Server error (404): Not found", true, false },
        { "idle decision forbidden", [this] { return savedIdleDecision(1); }, "resolveIdle",
            APIError::server(403, "No access"), Outcome::conflict, "Server error (403): No access", true, false },
        { "malformed answer", [this] { return savedStart(1); }, "start", APIError::malformedResponse(),
            Outcome::conflict, "The server returned an invalid response.", true, false },
        { "unreadable body", [this] { return saved(1, ActionKind::start, "{\"note\": 4}"); }, nullptr, std::nullopt,
            Outcome::conflict, "This saved action could not be read.", true, false },
        // Kept for a later pass without holding back the rest.
        { "unauthorized", [this] { return savedOnEntry(1, ActionKind::deleteEntry, "e1"); }, "deleteEntry",
            APIError::unauthorized(), Outcome::pending, expiredText, true, false },
        { "request timeout", [this] { return savedOnEntry(1, ActionKind::deleteEntry, "e1"); }, "deleteEntry",
            APIError::server(408, "Timed out"), Outcome::pending, "Server error (408): Timed out", true, false },
        { "redirected", [this] { return savedEdit(1, QStringLiteral("e1")); }, "updateManual",
            APIError::server(302, "Moved"), Outcome::pending, "Server error (302): Moved", true, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        // Dropping the model and its data folder gives each row a fresh queue file and state.
        model.reset();
        QDir(dataFolder).removeRecursively();
        buildPlainAndSync();
        const QueuedAction first = row.first();
        // Ten seconds after the first action, so it is only sent second.
        const QueuedAction next = savedManual(2, 10);
        TrackerAppModelProbe::queue(*model).enqueue(first);
        TrackerAppModelProbe::queue(*model).enqueue(next);
        // Only a start action has a placeholder to keep or drop.
        if (first.kind == ActionKind::start)
            Probe::setPendingStart(*model, first, kSavedStart);
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        const size_t before = remote.calls().size();
        // Recorded so the check below can see whether this row's failure added exactly one.
        const qint64 failuresBefore = Probe::consecutiveSyncFailures(*model);

        StartedTask<void> running = pass();
        // A null operation means the action is refused before any call is made, so there is
        // nothing to wait for.
        if (row.operation) {
            waitHeld(row.operation);
            remote.fail(row.operation, *row.failure);
        }
        if (row.nextTried) {
            waitHeld("createManual");
            remote.answer("createManual", entry("entry-manual", true));
        }
        const bool refreshes = reachesClosingRefresh(running);

        const bool transient = row.failure && row.failure->isTransient();
        // For example, rate limited gives 1 + 0 + 0 = 1 call, and offline gives 1 + 0 + 1 = 2, the
        // second being the closing snapshot.
        EXPECT_EQ(callsSince(before).size(), size_t(row.operation != nullptr) + row.nextTried + refreshes);
        EXPECT_EQ(model->state().lastError, row.message);
        // Only a transient failure raises consecutiveSyncFailures, and by exactly one.
        EXPECT_EQ(Probe::consecutiveSyncFailures(*model), failuresBefore + transient);
        EXPECT_EQ(model->state().queueState, ownersView());
        const OfflineQueueState& queue = TrackerAppModelProbe::queue(*model).state();
        if (row.outcome == Outcome::conflict) {
            ASSERT_EQ(queue.conflicts.size(), 1u);
            // As it stood before this pass counted its attempt.
            EXPECT_EQ(queue.conflicts[0].action, first);
            EXPECT_EQ(queue.conflicts[0].message, row.message);
        } else {
            EXPECT_TRUE(queue.conflicts.empty());
            ASSERT_FALSE(queue.pending.empty());
            EXPECT_EQ(queue.pending[0].id, first.id);
            // One attempt is recorded for the single send this pass made.
            EXPECT_EQ(queue.pending[0].attempts, 1);
        }
        // The action that follows a transient failure waits, untouched, for the next pass.
        EXPECT_EQ(queue.pending.size(), size_t(row.outcome == Outcome::pending) + !row.nextTried);
        if (!row.nextTried) {
            EXPECT_EQ(queue.pending.back(), next);
        }
        // The placeholder survives only when a start stays pending after a transient failure. A
        // refused start loses it.
        EXPECT_EQ(model->state().pendingStartActionID.has_value(), row.placeholderRemains);
        // A rate limit holds back the closing refresh until its retry-after has passed.
        const bool rateLimited = row.failure && row.failure->kind() == APIError::Kind::rateLimited;
        EXPECT_EQ(refreshes, !rateLimited);
        if (rateLimited) {
            // The retry time is the fake clock's now plus the 30 seconds given to rateLimited(30).
            EXPECT_EQ(Probe::retryNotBefore(*model), clock.now().addSeconds(qint64(30)));
        }
        finishPass(running);
        // An expired session is signed out by a refresh, not by the replay.
        EXPECT_TRUE(model->state().authState.session());
    }
}

TEST_F(TrackerAppModelReplayTest, AnAnswerForASessionThatIsGoneOnlyLeavesTheQueue)
{
    // Checks that a pass whose session is invalidated while a call is outstanding still removes
    // the answered action, but shows nothing and sends nothing more.
    buildPlainAndSync();
    const QueuedAction start = savedStart(1);
    TrackerAppModelProbe::queue(*model).enqueue(start);
    TrackerAppModelProbe::queue(*model).enqueue(savedManual(2, 10));
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    const size_t before = remote.calls().size();

    StartedTask<void> running = pass();
    waitHeld("start");
    // Invalidating after the start is held but before its answer makes the pass's context stale
    // while the request is still outstanding.
    Probe::invalidateAsyncResponses(*model);
    remote.answer("start", entry("entry-run", false));
    ASSERT_TRUE(processEventsUntil([&] { return running.done(); }));

    // Removed (the server has it), not shown, and nothing further: no next action, no refresh.
    EXPECT_EQ(TrackerAppModelProbe::queue(*model).state().pending, std::vector<QueuedAction> { savedManual(2, 10) });
    EXPECT_FALSE(model->state().currentEntry);
    EXPECT_EQ(callsSince(before), std::vector<QString> { "start " });
    // The invalidation emptied the shown queue, and the stale pass does not fill it again.
    EXPECT_EQ(model->state().queueState, OfflineQueueState {});
    EXPECT_EQ(model->state().lastError, kEarlierError);
}

TEST_F(TrackerAppModelReplayTest, AnActionWhoseRemovalCannotBeSavedIsSentAgainWithTheSameKey)
{
    // Covers both points where a queue write can fail, and checks that the action is resent under
    // its original idempotency key.
    buildPlainAndSync();
    const QueuedAction manual = savedManual(1);
    TrackerAppModelProbe::queue(*model).enqueue(manual);
    // The expected error text is whatever an OfflineStoreError of the write kind describes.
    const QString writeFailure = OfflineStoreError(OfflineStoreError::Kind::write).errorDescription();

    // Its attempt cannot be counted: it is not sent.
    blockQueueWrites();
    // The pass cannot save the attempt count, so it sends nothing, yet it still ends with the
    // closing refresh.
    StartedTask<void> uncounted = pass();
    ASSERT_TRUE(reachesClosingRefresh(uncounted));
    EXPECT_EQ(model->state().lastError, writeFailure);
    EXPECT_EQ(remote.count("createManual"), 0);
    finishPass(uncounted);
    EXPECT_EQ(TrackerAppModelProbe::queue(*model).state().pending, std::vector<QueuedAction> { manual });

    // Sent and answered, but its removal is not saved: it stays pending.
    unblockQueueWrites();
    StartedTask<void> unsaved = pass();
    waitHeld("createManual");
    // Blocking only after the call is held lets the send succeed while the removal after its
    // answer fails to save.
    blockQueueWrites();
    remote.answer("createManual", entry("entry-manual", true));
    ASSERT_TRUE(reachesClosingRefresh(unsaved));
    EXPECT_EQ(model->state().lastError, writeFailure);
    finishPass(unsaved);
    ASSERT_EQ(TrackerAppModelProbe::queue(*model).state().pending.size(), 1u);
    // The count of 1 comes from this second pass. The first pass's count was never saved.
    EXPECT_EQ(TrackerAppModelProbe::queue(*model).state().pending[0].attempts, 1);

    unblockQueueWrites();
    StartedTask<void> again = pass();
    waitHeld("createManual");
    remote.answer("createManual", entry("entry-manual", true));
    ASSERT_TRUE(reachesClosingRefresh(again));
    finishPass(again);
    EXPECT_TRUE(TrackerAppModelProbe::queue(*model).state().pending.empty());
    const std::vector<HeldSyncTransport::Call>& calls = remote.calls();
    // Both sends carry the same idempotency key, so the server can recognise the second one as a
    // repeat.
    const auto sent = std::count_if(calls.begin(), calls.end(), [&](const HeldSyncTransport::Call& call) {
        return call.operation == "createManual" && call.idempotencyKey == manual.idempotencyKey();
    });
    EXPECT_EQ(sent, 2);
}

TEST_F(TrackerAppModelReplayTest, APassThatMayNotRunDoesNothingAtAll)
{
    // Each row starts a pass that must return without sending, changing the queue, showing the
    // queue or touching lastError.
    buildPlainAndSync();
    const QueuedAction manual = savedManual(1);
    TrackerAppModelProbe::queue(*model).enqueue(manual);
    const struct {
        const char* situation;
        std::function<ResponseContext()> arrange;
    } cases[] = {
        { "a command runs",
            [&] {
                // The context stays current here, so only the busy flag stops the pass.
                TrackerAppModelProbe::writer(*model).setIsActionBusy(true);
                return Probe::responseContext(*model);
            } },
        { "the session changed",
            [&] {
                // Taking the context before invalidating leaves it one generation behind.
                const ResponseContext context = Probe::responseContext(*model);
                Probe::invalidateAsyncResponses(*model);
                return context;
            } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        const size_t before = remote.calls().size();
        const ResponseContext context = row.arrange();
        // runTask runs the pass to its end, which must come without any held call.
        runTask(Probe::reconcileNow(*model, context));
        EXPECT_EQ(callsSince(before), std::vector<QString> {});
        EXPECT_EQ(TrackerAppModelProbe::queue(*model).state().pending, std::vector<QueuedAction> { manual });
        EXPECT_EQ(model->state().queueState, OfflineQueueState {});
        EXPECT_EQ(model->state().lastError, kEarlierError);
        // Cleared so the next row is stopped by its own condition only.
        TrackerAppModelProbe::writer(*model).setIsActionBusy(false);
    }
}

TEST_F(TrackerAppModelReplayTest, AnEmptyQueueOnlyShowsTheQueueAndRefreshes)
{
    buildPlainAndSync();
    // A conflict alone leaves pending empty, yet the pass must still show the queue and take its
    // closing snapshot.
    TrackerAppModelProbe::queue(*model).recordConflict(savedManual(1), QStringLiteral("Refused."));
    const size_t before = remote.calls().size();

    StartedTask<void> running = pass();
    ASSERT_TRUE(reachesClosingRefresh(running));
    EXPECT_EQ(model->state().queueState.conflicts.size(), 1u);
    EXPECT_EQ(callsSince(before), std::vector<QString> { "snapshot " });
    finishPass(running);
}

TEST_F(TrackerAppModelReplayTest, TimerActionsBesideTheOfflineLayerBecomeConflictsAndTakeTheirPlaceholder)
{
    // Built on the offline path, where queued start, stop and restart actions cannot be replayed.
    buildOfflineAndSync();
    QueuedAction start = savedStart(1);
    // A nonzero count makes the equality checks below catch any change the pass might make to it.
    start.attempts = 2;
    const QueuedAction stop = savedOnEntry(2, ActionKind::stop, "e1", 10);
    const QueuedAction restart = savedOnEntry(3, ActionKind::restart, "e1", 20);
    for (const QueuedAction& action : { start, stop, restart })
        TrackerAppModelProbe::queue(*model).enqueue(action);
    Probe::setPendingStart(*model, start, kSavedStart);
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    const size_t before = remote.calls().size();

    StartedTask<void> running = pass();
    ASSERT_TRUE(reachesClosingRefresh(running));

    // Nothing is sent; each is refused as it stood before the pass, newest first.
    EXPECT_EQ(callsSince(before), std::vector<QString> { "snapshot " });
    const OfflineQueueState& queue = TrackerAppModelProbe::queue(*model).state();
    EXPECT_TRUE(queue.pending.empty());
    ASSERT_EQ(queue.conflicts.size(), 3u);
    // Newest first means restart (20 s), then stop (10 s), then start (0 s).
    EXPECT_EQ(queue.conflicts[0].action, restart);
    EXPECT_EQ(queue.conflicts[1].action, stop);
    EXPECT_EQ(queue.conflicts[2].action, start);
    for (const QueueConflict& conflict : queue.conflicts)
        EXPECT_EQ(conflict.message, kOlderAppText);
    EXPECT_EQ(model->state().queueState, ownersView());
    EXPECT_EQ(model->state().lastError, kEarlierError);
    // The start will never run: its placeholder must not hold the timer.
    EXPECT_FALSE(model->state().pendingStartActionID);
    EXPECT_FALSE(model->state().currentEntry);
    finishPass(running);
}

} // namespace
