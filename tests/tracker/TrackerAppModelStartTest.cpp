/*
 * Tests TrackerAppModel::startTimer on two fixtures from TrackerAppModelCommandTestBed. In
 * buildPlain, starts go through a held remote transport, and a failure that may be replayed is
 * saved in the offline action queue. In buildOffline, the offline tracking layer records the
 * start. startHeld begins a start and waits until the transport holds its request, so a test can
 * inspect the placeholder entry before answering or failing the call with remote.answer or
 * remote.fail. Other tests cover refusals and their messages, a sign-out or another user's sign-in
 * while a start waits, and showSavedOfflineStatus copying the layer's status one field at a time.
 */
#include "TrackerAppModel.h"

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "CanonicalUuid.h"
#include "HeldSyncTransport.h"
#include "JsonCoders.h"
#include "OfflineActionQueue.h"
#include "OfflineTrackingAPI.h"
#include "OrganizationCalendar.h"
#include "ProcessEvents.h"
#include "RunTask.h"
#include "StartedTask.h"
#include "TrackerAppModelCommandTestBed.h"
#include "TrackerAppModelProbe.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

// The message a start leaves when the session has expired or the offline owner is not ready.
const QString kSignInText = QStringLiteral("Sign in to Tallyfern before starting a timer.");
// Set before an action so a test can tell whether the action replaced the message, cleared it, or
// left it alone.
const QString kEarlierError = QStringLiteral("An earlier message.");

// The ID joins project and task with a colon. For example, ("p1", "t1", "Listed") gives "p1:t1"
// with "Listed project", "Listed client" and "Listed task", names the placeholder checks read
// back.
Assignment assignment(const QString& projectID, const QString& taskID, const QString& names)
{
    return Assignment { .id = projectID + u':' + taskID,
        .projectID = projectID,
        .projectName = names + QStringLiteral(" project"),
        .clientName = names + QStringLiteral(" client"),
        .taskID = taskID,
        .taskName = names + QStringLiteral(" task") };
}

// A session for user-8; tests pass the saved session's expiry so the only difference is who is
// signed in.
UserSession otherUser(Instant expiresAt)
{
    return UserSession { QStringLiteral("user-8"), QStringLiteral("user-8@fernbrook.example"), QStringLiteral("Grace"),
        QStringLiteral("other-token"), expiresAt, std::nullopt, QStringLiteral("ws-8"), QStringLiteral("Eight") };
}

class TrackerAppModelStartTest : public TrackerAppModelCommandTestBed {
protected:
    // Signs in as another user through the model while a command waits.
    void signInAsOtherUser()
    {
        // The call count from before the sign-in lets the wait below notice the new authorization
        // call.
        const int calls = authorizationClient.callCount();
        StartedTask<void> signIn(model->signIn());
        ASSERT_TRUE(processEventsUntil([&] { return authorizationClient.callCount() > calls; }));
        FakeAuthorizationClient::answer(authorizationClient.lastCall(), otherUser(savedSession->expiresAt));
        // The sign-in must finish while the start is still held, so the start's result arrives
        // under the new user.
        finishSessionCommand(signIn);
        ASSERT_EQ(model->state().authState.session()->userID, QStringLiteral("user-8"));
    }

    StartedTask<bool> startHeld(QCoro::Task<bool> task)
    {
        // Waits until the transport holds one start request, or until the task has already
        // finished because it was refused before sending.
        StartedTask<bool> started(std::move(task));
        EXPECT_TRUE(processEventsUntil([&] { return remote.held("start") == 1 || started.done(); }));
        return started;
    }

    bool finish(StartedTask<bool>& task)
    {
        // Returns the task's own result only after it has finished; a timeout fails the
        // expectation first.
        EXPECT_TRUE(processEventsUntil([&] { return task.done(); }));
        return task.result();
    }

    // A running entry as the server answers a start, with names of its own.
    TimeEntry serverEntry(const QString& projectID, const QString& taskID) const
    {
        // The server's names differ from every assignment name the tests use, so a check can tell
        // whether the model renamed the entry. The work date is the organisation calendar's start
        // of day for now, and the entry has one open segment.
        const Instant now = clock.now();
        return TimeEntry({ .id = QStringLiteral("entry-1"),
            .timerID = QStringLiteral("timer-1"),
            .projectID = projectID,
            .projectName = QStringLiteral("Server project"),
            .clientName = QStringLiteral("Server client"),
            .taskID = taskID,
            .taskName = QStringLiteral("Server task"),
            .startedAt = now,
            .workDate = model->state().organizationTimeSettings.calendar().startOfDay(now),
            .segments = { TimeEntrySegment(QStringLiteral("segment-1"), now) } });
    }
};

TEST_F(TrackerAppModelStartTest, RefusalsOnThePlainPathLeaveAMessageAndStartNothing)
{
    buildPlain();
    const Assignment selected = assignment("p1", "t1", "Listed");
    const Instant now = clock.now();
    // Each row breaks one precondition of a start and names the message expected afterwards.
    const struct {
        const char* situation;
        std::function<void()> arrange;
        QString expected;
    } cases[] = {
        { "expired session", [&] { clock.setNow(savedSession->expiresAt); }, kSignInText },
        { "no selection", [&] { model->setSelectedAssignment(std::nullopt); },
            QStringLiteral("Choose a project and task first.") },
        { "queued start",
            [&] { TrackerAppModelProbe::writer(*model).setPendingStartActionID(FakeUuidSource::nth(99)); },
            QStringLiteral("Start is already queued and will sync when you reconnect.") },
        { "queued stop", [&] { TrackerAppModelProbe::writer(*model).setPendingStopEntryID(QStringLiteral("entry-0")); },
            QStringLiteral("The new timer will be available after the current timer finishes stopping.") },
        // Another command runs: no message of its own.
        { "busy", [&] { TrackerAppModelProbe::writer(*model).setIsActionBusy(true); }, kEarlierError },
    };
    // Every row starts from the same state: clock at now, a selection, no pending start or stop,
    // not busy, and the earlier message.
    for (const auto& refusal : cases) {
        SCOPED_TRACE(refusal.situation);
        clock.setNow(now);
        model->setSelectedAssignment(selected);
        TrackerAppModelProbe::writer(*model).setPendingStartActionID(std::nullopt);
        TrackerAppModelProbe::writer(*model).setPendingStopEntryID(std::nullopt);
        TrackerAppModelProbe::writer(*model).setIsActionBusy(false);
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        refusal.arrange();

        EXPECT_FALSE(runTask(model->startTimer()));
        EXPECT_EQ(model->state().lastError, refusal.expected);
        EXPECT_FALSE(model->state().currentEntry);
        // An action generation of 0 shows that no refusal began an action.
        EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 0);
    }
    // The worker that starting today uses asks the same sign-in question.
    clock.setNow(savedSession->expiresAt);
    TrackerAppModelProbe::writer(*model).setIsActionBusy(false);
    TrackerAppModelProbe::writer(*model).setPendingStartActionID(std::nullopt);
    TrackerAppModelProbe::writer(*model).setPendingStopEntryID(std::nullopt);
    EXPECT_FALSE(runTask(
        TrackerAppModelProbe::startTimer(*model, StartTimerRequest({ .projectID = QStringLiteral("p1") }), selected)));
    EXPECT_EQ(model->state().lastError, kSignInText);
    // No row reached the server.
    EXPECT_TRUE(remote.calls().empty());
}

TEST_F(TrackerAppModelStartTest, APlaceholderShowsWhileTheServerAnswersAndTheStartedEntryReplacesIt)
{
    buildPlain();
    // The listed p1/t1 carries "Listed" names, while the selection below has the same IDs with
    // "Chosen" names, so the placeholder and the final entry can show which source each one used.
    TrackerAppModelProbe::writer(*model).setAssignments(
        { assignment("p2", "t2", "Other"), assignment("p1", "t1", "Listed") });
    model->setSelectedAssignment(assignment("p1", "t1", "Chosen"));
    model->setNote(QStringLiteral("Planning"));
    model->setIsBillable(false);
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    const Instant now = clock.now();

    StartedTask<bool> start = startHeld(model->startTimer());
    ASSERT_TRUE(model->state().pendingStartActionID);
    // The start's queued-action ID, in canonical text, is both the idempotency key sent to the
    // server and the suffix of the placeholder's ID.
    const QString key = canonicalUuidText(*model->state().pendingStartActionID);
    EXPECT_TRUE(model->state().isActionBusy);
    // Beginning the start raised the action generation from 0 to 1.
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 1);

    // What was sent: the selection, the note and the flag, under the saved start's key.
    const HeldSyncTransport::Call& call = remote.calls().back();
    EXPECT_EQ(call.idempotencyKey, key);
    EXPECT_EQ(call.start,
        StartTimerRequest({ .projectID = "p1", .taskID = QString("t1"), .note = "Planning", .isBillable = false }));

    // The placeholder takes its names from the listed assignment of that project and task.
    ASSERT_TRUE(model->state().currentEntry);
    const TimeEntry& placeholder = *model->state().currentEntry;
    EXPECT_EQ(placeholder.id, QStringLiteral("pending-start-") + key);
    EXPECT_FALSE(placeholder.timerID);
    EXPECT_EQ(placeholder.projectName, QStringLiteral("Listed project"));
    EXPECT_EQ(placeholder.clientName, QStringLiteral("Listed client"));
    EXPECT_EQ(placeholder.taskName, QStringLiteral("Listed task"));
    EXPECT_EQ(placeholder.note, QStringLiteral("Planning"));
    EXPECT_FALSE(placeholder.isBillable);
    EXPECT_TRUE(placeholder.isRunning());
    EXPECT_EQ(placeholder.startedAt, now);
    EXPECT_EQ(placeholder.durationSeconds, 0);
    EXPECT_EQ(placeholder.workDate, model->state().organizationTimeSettings.calendar().startOfDay(now));
    ASSERT_EQ(placeholder.segments.size(), 1u);
    EXPECT_TRUE(isCanonicalUuidText(placeholder.segments[0].id));
    EXPECT_EQ(placeholder.segments[0].startedAt, now);
    EXPECT_FALSE(placeholder.segments[0].endedAt);

    // The answer replaces it, named after the assignment the user started on.
    remote.answer("start", serverEntry("p1", "t1"));
    EXPECT_TRUE(finish(start));
    TimeEntry expected = serverEntry("p1", "t1");
    expected.projectName = QStringLiteral("Chosen project");
    expected.clientName = QStringLiteral("Chosen client");
    expected.taskName = QStringLiteral("Chosen task");
    EXPECT_EQ(model->state().currentEntry, expected);
    EXPECT_FALSE(model->state().pendingStartActionID);
    EXPECT_FALSE(model->state().lastError);
    EXPECT_FALSE(model->state().isActionBusy);
    // A successful start leaves nothing in the queue for replay.
    EXPECT_TRUE(TrackerAppModelProbe::queue(*model).state().pending.empty());
}

TEST_F(TrackerAppModelStartTest, ThePlaceholderFollowsTheRequest)
{
    buildPlain();
    const OrganizationCalendar calendar = model->state().organizationTimeSettings.calendar();
    const Instant now = clock.now();
    // 3 × 86,400 = 259,200 seconds back, so the work date lands on a different calendar day.
    const Instant threeDaysAgo = now.subtractSeconds(qint64(3 * 86'400));
    const Assignment unlisted = assignment("p3", "", "Unlisted");
    // Each row is a selection, an optional work date and typed duration, an optional request for
    // the worker, the request expected on the wire, the name stem expected on the placeholder, and
    // the expected work date.
    const struct {
        const char* situation;
        std::optional<Assignment> selection;
        std::optional<Instant> workDate;
        std::optional<qint64> duration;
        // Started through the worker with this request instead of the public member.
        std::optional<StartTimerRequest> request;
        StartTimerRequest sent;
        QString names;
        Instant expectedWorkDate;
    } cases[] = {
        { "typed duration", assignment("p1", "t1", "Chosen"), std::nullopt, 5400, std::nullopt,
            StartTimerRequest(
                { .projectID = "p1", .taskID = QString("t1"), .isBillable = true, .durationSeconds = 5400 }),
            "Chosen", calendar.startOfDay(now) },
        { "no duration typed", assignment("p1", "t1", "Chosen"), std::nullopt, -30, std::nullopt,
            StartTimerRequest({ .projectID = "p1", .taskID = QString("t1"), .isBillable = true, .durationSeconds = 0 }),
            "Chosen", calendar.startOfDay(now) },
        { "another day, no task", unlisted, threeDaysAgo, std::nullopt, std::nullopt,
            StartTimerRequest({ .projectID = "p3", .isBillable = true, .workDate = calendar.startOfDay(threeDaysAgo) }),
            "Unlisted", calendar.startOfDay(threeDaysAgo) },
        { "nothing names it", std::nullopt, std::nullopt, std::nullopt, StartTimerRequest({ .projectID = "p4" }),
            StartTimerRequest({ .projectID = "p4" }), QString(), calendar.startOfDay(now) },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        // Clearing the current entry lets each row's placeholder be checked on its own.
        TrackerAppModelProbe::writer(*model).setCurrentEntry(std::nullopt);
        model->setSelectedAssignment(row.selection);
        StartedTask<bool> start
            = startHeld(row.request ? TrackerAppModelProbe::startTimer(*model, *row.request, Assignment {})
                                    : model->startTimer(row.workDate, row.duration));
        ASSERT_EQ(remote.held("start"), 1);
        EXPECT_EQ(remote.calls().back().start, row.sent);

        ASSERT_TRUE(model->state().currentEntry);
        const TimeEntry placeholder = *model->state().currentEntry;
        const QString id = QStringLiteral("pending-start-") + canonicalUuidText(*model->state().pendingStartActionID);
        const qint64 duration = row.sent.durationSeconds.value_or(0);
        EXPECT_EQ(placeholder.id, id);
        EXPECT_EQ(placeholder.projectID, row.sent.projectID);
        EXPECT_EQ(placeholder.taskID, row.sent.taskID.value_or(QString()));
        EXPECT_EQ(placeholder.projectName, row.names.isEmpty() ? "Selected project" : row.names + " project");
        EXPECT_EQ(placeholder.clientName, row.names.isEmpty() ? "Client" : row.names + " client");
        EXPECT_EQ(placeholder.taskName, row.names.isEmpty() ? "General work" : row.names + " task");
        EXPECT_EQ(placeholder.workDate, row.expectedWorkDate);
        EXPECT_EQ(placeholder.durationSeconds, duration);
        // A typed duration shows as a closed seed stretch before the running one.
        ASSERT_EQ(placeholder.segments.size(), duration > 0 ? 2u : 1u);
        if (duration > 0) {
            EXPECT_EQ(placeholder.segments[0],
                TimeEntrySegment(id + QStringLiteral("-seed"), now, now, std::optional<qint64>(duration)));
        }
        EXPECT_FALSE(placeholder.segments.back().endedAt);
        // Elapsed time at now equals the typed duration: the closed seed stretch counts it, and
        // the running stretch started now adds zero.
        EXPECT_EQ(placeholder.elapsed(now), duration);

        // The answer lets the start finish before the next row begins another one.
        remote.answer("start", serverEntry(row.sent.projectID, row.sent.taskID.value_or(QString())));
        EXPECT_TRUE(finish(start));
    }
}

TEST_F(TrackerAppModelStartTest, AFailedStartIsKeptOnlyWhenItMayBeReplayed)
{
    // Offline, a 503 and rate limiting are kept for replay, each with its own message; a 404 and a
    // conflict are only reported.
    const struct {
        APIError error;
        bool kept;
        QString message;
    } cases[] = {
        { APIError::offline(), true, QStringLiteral("Offline. Start queued and waiting to sync.") },
        { APIError::server(503, QStringLiteral("Down")), true,
            QStringLiteral("Offline. Start queued and waiting to sync.") },
        { APIError::rateLimited(30), true, QStringLiteral("Tallyfern is busy. Start queued and will sync shortly.") },
        { APIError::server(404, QStringLiteral("Not found")), false, QStringLiteral("Server error (404): Not found") },
        { APIError::conflict(QStringLiteral("A timer runs elsewhere.")), false,
            QStringLiteral("A timer runs elsewhere.") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message.toStdString());
        // A fresh model on an empty data folder for each row, so the queue holds at most this
        // row's action.
        model.reset();
        QDir(dataFolder).removeRecursively();
        buildPlain();
        model->setSelectedAssignment(assignment("p1", "t1", "Chosen"));

        StartedTask<bool> start = startHeld(model->startTimer());
        const QUuid actionID = *model->state().pendingStartActionID;
        remote.fail("start", row.error);
        // The start returns true when its failure was saved for replay.
        EXPECT_EQ(finish(start), row.kept);
        EXPECT_EQ(model->state().lastError, row.message);
        EXPECT_FALSE(model->state().isActionBusy);
        const std::vector<QueuedAction>& pending = TrackerAppModelProbe::queue(*model).state().pending;
        if (row.kept) {
            // Saved for this user with its request, and shown as the placeholder until it replays.
            ASSERT_EQ(pending.size(), 1u);
            EXPECT_EQ(pending[0].id, actionID);
            EXPECT_EQ(pending[0].kind, ActionKind::start);
            // The action is saved under the fixture's signed-in user, user-7.
            EXPECT_EQ(pending[0].ownerUserID, QStringLiteral("user-7"));
            EXPECT_EQ(pending[0].attempts, 0);
            EXPECT_EQ(JsonDecoder::timeTracker().decode<StartTimerRequest>(pending[0].requestData),
                *remote.calls().back().start);
            EXPECT_EQ(model->state().queueState.pending, pending);
            EXPECT_EQ(model->state().pendingStartActionID, actionID);
            ASSERT_TRUE(model->state().currentEntry);
            EXPECT_EQ(model->state().currentEntry->id, QStringLiteral("pending-start-") + canonicalUuidText(actionID));
        } else {
            EXPECT_TRUE(pending.empty());
            EXPECT_FALSE(model->state().pendingStartActionID);
            EXPECT_FALSE(model->state().currentEntry);
        }
    }
}

TEST_F(TrackerAppModelStartTest, AStartedEntryArrivingAfterASignOutIsDropped)
{
    // Runs twice: the answer arrives either before or after the sign-out.
    for (const bool signOutFirst : { false, true }) {
        SCOPED_TRACE(signOutFirst ? "sign-out first" : "answer first");
        model.reset();
        buildPlain();
        model->setSelectedAssignment(assignment("p1", "t1", "Chosen"));
        StartedTask<bool> start = startHeld(model->startTimer());
        if (signOutFirst) {
            signOut();
            // Sign-out withdrew the placeholder.
            EXPECT_FALSE(model->state().currentEntry);
        }
        remote.answer("start", serverEntry("p1", "t1"));
        // The started entry counts, and returns true, only when the answer came before the
        // sign-out.
        EXPECT_EQ(finish(start), !signOutFirst);
        EXPECT_EQ(model->state().currentEntry.has_value(), !signOutFirst);
        EXPECT_FALSE(model->state().isActionBusy);
        if (!signOutFirst)
            signOut();
        // The success never clears what sign-out reported.
        EXPECT_EQ(model->state().lastError,
            QStringLiteral("Signed out on this computer. The server could not be reached, so its session will "
                           "expire normally."));
    }
}

TEST_F(TrackerAppModelStartTest, AResultForTheUserBeforeASignInOfAnotherIsNotShownToThem)
{
    for (const bool fails : { false, true }) {
        SCOPED_TRACE(fails ? "failed start" : "started entry");
        model.reset();
        QDir(dataFolder).removeRecursively();
        buildPlain();
        model->setSelectedAssignment(assignment("p1", "t1", "Chosen"));
        StartedTask<bool> start = startHeld(model->startTimer());
        const QUuid actionID = *model->state().pendingStartActionID;
        ASSERT_TRUE(model->state().currentEntry);
        // Another user signs in while the start is still held by the transport.
        signInAsOtherUser();
        // The previous user's placeholder is not theirs to see.
        EXPECT_FALSE(model->state().currentEntry);
        // With the message cleared, any message that appears later would have to come from the old
        // start's result.
        TrackerAppModelProbe::writer(*model).setLastError(std::nullopt);

        if (fails)
            remote.fail("start", APIError::offline());
        else
            remote.answer("start", serverEntry("p1", "t1"));
        // Neither result is shown; a failed start is still saved, for the user who made it.
        EXPECT_EQ(finish(start), fails);
        EXPECT_FALSE(model->state().currentEntry);
        EXPECT_FALSE(model->state().lastError);
        // The model's view of the queue is empty for the new user, while the queue itself still
        // holds the previous user's action.
        EXPECT_TRUE(model->state().queueState.pending.empty());
        EXPECT_FALSE(model->state().isActionBusy);
        const std::vector<QueuedAction>& pending = TrackerAppModelProbe::queue(*model).state().pending;
        ASSERT_EQ(pending.size(), fails ? 1u : 0u);
        if (fails) {
            EXPECT_EQ(pending[0].id, actionID);
            EXPECT_EQ(pending[0].ownerUserID, QStringLiteral("user-7"));
        }
        // The new user's own refresh ends as well.
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") > 0 || !model->state().isSyncing; }));
        // Fails every held refresh until syncing stops, so the next iteration begins with no
        // request outstanding.
        while (remote.held("snapshot") > 0)
            remote.fail("snapshot", APIError::offline());
        ASSERT_TRUE(processEventsUntil([&] { return !model->state().isSyncing; }));
    }
}

TEST_F(TrackerAppModelStartTest, OnTheOfflineLayerTheLayersEntryAndStatusAreShown)
{
    buildOffline();
    model->setSelectedAssignment(offlinetest::assignment("p1", "t1"));
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);

    // The layer records the start without the transport, takes its names from the cached
    // assignment, and its one outstanding event belongs to the shown entry.
    EXPECT_TRUE(runTask(model->startTimer()));
    // Recorded by the layer alone: nothing reached the server or the saved-action queue.
    EXPECT_EQ(remote.count("start"), 0);
    EXPECT_TRUE(TrackerAppModelProbe::queue(*model).state().pending.empty());
    EXPECT_FALSE(model->state().pendingStartActionID);
    ASSERT_TRUE(model->state().currentEntry);
    EXPECT_TRUE(model->state().currentEntry->isRunning());
    EXPECT_EQ(model->state().currentEntry->projectName, QStringLiteral("Project p1"));
    EXPECT_EQ(model->state().offlinePendingCount, 1);
    ASSERT_EQ(model->state().offlineEvents.size(), 1u);
    EXPECT_EQ(model->state().offlineEvents[0].entryId, model->state().currentEntry->id);
    EXPECT_FALSE(model->state().lastError);
    EXPECT_FALSE(model->state().isActionBusy);
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 1);
}

TEST_F(TrackerAppModelStartTest, OnTheOfflineLayerRefusalsAndFailuresAreOnlyReported)
{
    buildOffline();
    model->setSelectedAssignment(offlinetest::assignment("p1", "t1"));

    // With the offline owner not ready, the public member and the worker both refuse with the
    // sign-in text.
    TrackerAppModelProbe::setOfflineOwnerReady(*model, false);
    EXPECT_FALSE(runTask(model->startTimer()));
    EXPECT_EQ(model->state().lastError, kSignInText);
    EXPECT_FALSE(runTask(TrackerAppModelProbe::startTimer(
        *model, StartTimerRequest({ .projectID = QStringLiteral("p1") }), Assignment {})));
    TrackerAppModelProbe::setOfflineOwnerReady(*model, true);

    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    // While another action is busy, the start is refused without touching the message, and the
    // generation stays at 0.
    TrackerAppModelProbe::writer(*model).setIsActionBusy(true);
    EXPECT_FALSE(runTask(model->startTimer()));
    EXPECT_EQ(model->state().lastError, kEarlierError);
    TrackerAppModelProbe::writer(*model).setIsActionBusy(false);
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 0);

    // The layer refuses an assignment it has not cached; nothing is saved for a retry.
    model->setSelectedAssignment(offlinetest::assignment("p9", "t9"));
    EXPECT_FALSE(runTask(model->startTimer()));
    EXPECT_EQ(model->state().lastError, OfflineTrackingAPI::unknownAssignmentText);
    EXPECT_FALSE(model->state().isActionBusy);
    EXPECT_FALSE(model->state().currentEntry);
    EXPECT_TRUE(TrackerAppModelProbe::queue(*model).state().pending.empty());
}

TEST_F(TrackerAppModelStartTest, OnTheOfflineLayerAResultAfterASignInOfAnotherUserIsDropped)
{
    enum class Order { answerFirst, signInFirst, failAfterSignIn };
    for (const Order order : { Order::answerFirst, Order::signInFirst, Order::failAfterSignIn }) {
        SCOPED_TRACE(int(order));
        model.reset();
        buildOffline();
        model->setSelectedAssignment(offlinetest::assignment("p1", "t1"));

        // A typed duration goes to the server at once.
        StartedTask<bool> start = startHeld(model->startTimer(std::nullopt, 600));
        ASSERT_EQ(remote.held("start"), 1);
        if (order != Order::answerFirst) {
            signInAsOtherUser();
            // The new session's own refresh: beside a running command it only fetches.
            ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
            // The new session's refresh is answered so it does not stay held.
            remote.answer("snapshot", offlinetest::serverState(clock.now()));
        }
        // The server's answer is a closed 600-second block, which on success shows in today's
        // list.
        TimeEntry block = serverEntry("p1", "t1");
        block.endedAt = clock.now();
        block.durationSeconds = 600;
        if (order == Order::failAfterSignIn) {
            remote.fail("start", APIError::offline());
        } else {
            remote.answer("start", block);
            ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
            remote.answer("snapshot", offlinetest::serverState(clock.now()));
        }
        // The result is applied only when the answer came before the other user signed in.
        const bool applied = order == Order::answerFirst;
        EXPECT_EQ(finish(start), applied);
        EXPECT_EQ(model->state().todayEntries, applied ? std::vector<TimeEntry> { block } : std::vector<TimeEntry> {});
        // The new user never sees the dropped start's failure; the new session's refresh owns
        // the message line.
        if (applied)
            EXPECT_EQ(model->state().lastError, std::nullopt);
        else
            EXPECT_NE(model->state().lastError, std::optional<QString>(APIError::offline().errorDescription()));
        EXPECT_FALSE(model->state().isActionBusy);
    }
}

TEST_F(TrackerAppModelStartTest, TheOfflineStatusIsCopiedInOrderAndClearsTheMessage)
{
    buildOffline();
    // With the network reported lost, the start goes into the layer, which gives a status with
    // offline set and one outstanding event.
    layer.networkChanged(false);
    runTask(layer.start(StartTimerRequest({ .projectID = "p1", .taskID = QString("t1") }), QStringLiteral("K")));
    const OfflineTrackingStatus status = layer.status();
    ASSERT_TRUE(status.offline);
    ASSERT_EQ(status.pending, 1);

    // Values that differ from the status in every field.
    TrackerAppModelProbe::writer(*model).setOfflinePendingCount(7);
    TrackerAppModelProbe::writer(*model).setOfflineReview(QStringLiteral("Review"));
    TrackerAppModelProbe::writer(*model).setOfflineIdleCount(3);
    TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(true);
    TrackerAppModelProbe::writer(*model).setOfflineSyncMessage(QStringLiteral("Retrying"));
    TrackerAppModelProbe::writer(*model).setSavedIdlePrompts(
        { IdlePrompt(FakeUuidSource::nth(50), QStringLiteral("entry-0"), 60, clock.now()) });
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);

    // How many fields, in the order they are copied, already show the status at each change.
    std::vector<int> copied;
    QObject::connect(model.get(), &TrackerAppModel::changed, [&] {
        const TrackerAppModel& m = *model;
        const bool done[] = { m.state().isOffline == status.offline, m.state().offlinePendingCount == status.pending,
            m.state().offlineReview == status.review, m.state().offlineEvents == status.events,
            m.state().offlineIdleCount == status.idleCount, m.state().offlineNeedsSignIn == status.needsSignIn,
            m.state().offlineSyncMessage == status.syncMessage, m.state().savedIdlePrompts == status.idlePrompts,
            !m.state().lastError };
        copied.push_back(int(std::ranges::find(done, false) - std::begin(done)));
    });

    // Captured before invalidation, this context is stale, so showing the status with it sends no
    // change and keeps the earlier message.
    const ResponseContext stale = TrackerAppModelProbe::responseContext(*model);
    TrackerAppModelProbe::invalidateAsyncResponses(*model);
    copied.clear();
    runTask(TrackerAppModelProbe::showSavedOfflineStatus(*model, stale));
    EXPECT_TRUE(copied.empty());
    EXPECT_EQ(model->state().lastError, kEarlierError);

    runTask(TrackerAppModelProbe::showSavedOfflineStatus(*model, TrackerAppModelProbe::responseContext(*model)));
    // Nine changes, one per field, with the message cleared last.
    EXPECT_EQ(copied, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST_F(TrackerAppModelStartTest, OnThePlainPathThereIsNoOfflineStatusToShow)
{
    buildPlain();
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    const int before = changes;
    // On the plain path there is no offline layer, so showing the saved status sends no change and
    // keeps the message.
    runTask(TrackerAppModelProbe::showSavedOfflineStatus(*model, TrackerAppModelProbe::responseContext(*model)));
    EXPECT_EQ(changes, before);
    EXPECT_EQ(model->state().lastError, kEarlierError);
}

} // namespace
