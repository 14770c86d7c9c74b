/*
 * Tests the tracker model's stop and resume commands on two paths: the plain one, where each
 * request goes through a held transport that waits until the test answers or fails it, and the
 * offline layer, which records the change locally. The fixture builds the model through the
 * command test bed, then uses the probe to set flags and entries directly, so each case starts
 * from a chosen state. A plain-path case starts the command with held(), answers or fails the held
 * call, then drains it with finish(). The checks cover the entry shown while a stop waits, the
 * stop marker, the saved-action queue after failures, refusals, sign-out and the offline layer's
 * own bookkeeping.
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
#include "StopAction.h"
#include "TrackerAppModelCommandTestBed.h"
#include "TrackerAppModelProbe.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

// Seeded into lastError before a command, so a case can tell whether the command cleared it,
// replaced it or left it alone.
const QString kEarlierError = QStringLiteral("An earlier message.");
// The message a refused stop leaves when a sign-in is needed. The next two strings are the
// matching resume message and the reason shown for resume being unavailable.
const QString kStopSignInText = QStringLiteral("Sign in before changing a timer.");
const QString kResumeSignInText = QStringLiteral("Sign in before resuming a timer.");
const QString kResumeSignInReason = QStringLiteral("Sign in to Tallyfern to resume.");

// Fixture for stop and resume. Every helper that touches the model needs buildPlain() or
// buildOffline() to have run first.
class TrackerAppModelStopTest : public TrackerAppModelCommandTestBed {
protected:
    // As the command test bed builds it, with the model's first refresh showing the layer's
    // baseline.
    void buildOffline(const std::optional<TimeEntry>& running)
    {
        // The base build runs first, so the model exists before its refresh starts.
        TrackerAppModelCommandTestBed::buildOffline(running);
        // The refresh's snapshot request is held by the fake transport until the next lines answer
        // it.
        StartedTask<void> refresh(model->refresh());
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        // Answers with a server state at revision rev-1 that holds `running`, so the layer and the
        // model start from the same running entry.
        remote.answer("snapshot", offlinetest::serverState(clock.now(), QStringLiteral("rev-1"), running));
        // Waits for the whole refresh, so no later held() mistakes the snapshot call for the one
        // under test.
        ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
    }

    // Starts `task` and pumps events until `operation` is held once or the task has already ended.
    // The EXPECT_EQ then flags a task that finished without sending. The returned task is still
    // waiting for remote.answer or remote.fail.
    template <class T> StartedTask<T> held(QCoro::Task<T> task, const char* operation)
    {
        StartedTask<T> started(std::move(task));
        EXPECT_TRUE(processEventsUntil([&] { return remote.held(operation) == 1 || started.done(); }));
        EXPECT_EQ(remote.held(operation), 1);
        return started;
    }

    template <class T> void finish(StartedTask<T>& task)
    {
        // Pumps events until the task ends. It uses EXPECT rather than ASSERT, so a hang is
        // reported and the checks that follow still run.
        EXPECT_TRUE(processEventsUntil([&] { return task.done(); }));
    }

    // An entry of today, with the names the user sees; running unless `endedAt` is given.
    TimeEntry shownEntry(const char* id, Instant startedAt, std::optional<Instant> endedAt = std::nullopt) const
    {
        // timerID is "timer-" plus the id, and there is a single segment with id plus "-s".
        // durationSeconds is the whole seconds up to endedAt, or 0 while running. workDate comes
        // from the organization calendar, so the model must already exist.
        return TimeEntry({ .id = id,
            .timerID = QStringLiteral("timer-") + id,
            .projectID = "p1",
            .projectName = "Shown project",
            .clientName = "Shown client",
            .taskID = "t1",
            .taskName = "Shown task",
            .startedAt = startedAt,
            .endedAt = endedAt,
            .durationSeconds = endedAt ? endedAt->wholeSecondsSince(startedAt) : 0,
            .workDate = model->state().organizationTimeSettings.calendar().startOfDay(startedAt),
            .segments = { TimeEntrySegment(QString(id) + "-s", startedAt, endedAt) } });
    }

    // The server's answer for `entry`: the same record under the server's names.
    static TimeEntry answered(TimeEntry entry)
    {
        // Only the three names differ from `entry`, so a test can see whether the model keeps the
        // server's names or the ones it showed.
        entry.projectName = QStringLiteral("Server project");
        entry.clientName = QStringLiteral("Server client");
        entry.taskName = QStringLiteral("Server task");
        return entry;
    }

    // Clears what one case of a table left behind.
    void resetCommandState()
    {
        // Each flag that can refuse or block a command is set to idle, and lastError ends at
        // kEarlierError, so a row can tell whether it wrote its own message.
        TrackerAppModelProbe::writer(*model).setPendingStartActionID(std::nullopt);
        TrackerAppModelProbe::writer(*model).setPendingStopEntryID(std::nullopt);
        TrackerAppModelProbe::setPendingStopDate(*model, std::nullopt);
        TrackerAppModelProbe::writer(*model).setIsActionBusy(false);
        TrackerAppModelProbe::writer(*model).setOfflineReview(std::nullopt);
        TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(false);
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    }
};

// The entry shown while a stop waits is derived from the stored entry, the marker and the stop
// moment. The stored entry itself is never edited.
TEST_F(TrackerAppModelStopTest, ThePresentedEntryEndsAtThePendingStopMoment)
{
    buildPlain();
    // t0 is one hour before now, and the entry reopens 900 s after t0.
    const Instant t0 = clock.now().subtractSeconds(qint64(3600));
    const Instant reopened = t0.addSeconds(qint64(900));
    TimeEntry entry = shownEntry("entry-1", t0);
    // The stored duration counts only the closed segment: 600 s from t0 to t0+600. The second
    // segment is still open from `reopened`.
    entry.durationSeconds = 600;
    entry.segments = { TimeEntrySegment(QStringLiteral("s1"), t0, t0.addSeconds(qint64(600)), qint64(600)),
        TimeEntrySegment(QStringLiteral("s2"), reopened) };
    TimeEntry withoutSegments = shownEntry("entry-2", t0);
    withoutSegments.segments.clear();

    // `duration` is the expected total and `openSegment` the expected seconds of segment 1; -1
    // marks a row with no segment to check.
    const struct {
        const char* situation;
        TimeEntry current;
        Instant stoppedAt;
        qint64 duration;
        // The presented open segment's seconds.
        qint64 openSegment;
    } cases[] = {
        { "a closed and an open segment", entry, reopened.addSeconds(qint64(120)), 720, 120 },
        { "rounded down to whole seconds", entry, reopened.addSeconds(120.9), 720, 120 },
        { "stopped before the open segment began", entry, reopened.subtractSeconds(qint64(5)), 600, 0 },
        { "no segments", withoutSegments, t0.addSeconds(qint64(90)), 90, -1 },
    };
    // Each row overwrites the entry, marker and moment, so no row depends on the one before it.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        TrackerAppModelProbe::writer(*model).setCurrentEntry(row.current);
        TrackerAppModelProbe::writer(*model).setPendingStopEntryID(row.current.id);
        TrackerAppModelProbe::setPendingStopDate(*model, row.stoppedAt);

        TimeEntry expected = row.current;
        expected.durationSeconds = row.duration;
        expected.endedAt = row.stoppedAt;
        // Only rows built from `entry` have a segments[1]. In the first row, 600 closed seconds
        // plus 120 open ones give 720. With 120.9 s the open part rounds down to 120. A stop 5 s
        // before the reopening gives the open segment 0 s, leaving 600.
        if (row.openSegment >= 0) {
            expected.segments[1].endedAt = row.stoppedAt;
            expected.segments[1].durationSeconds = row.openSegment;
        }
        // The row with no segments gets its total straight from t0 to the stop: 90 s.
        EXPECT_EQ(model->presentedCurrentEntry(), expected);
        // The stored entry keeps running.
        EXPECT_EQ(model->state().currentEntry, row.current);
    }

    // Only a marker of the current entry, with its moment, changes what is shown.
    TrackerAppModelProbe::writer(*model).setCurrentEntry(entry);
    // A marker that names another entry leaves the shown entry as stored.
    TrackerAppModelProbe::writer(*model).setPendingStopEntryID(QStringLiteral("entry-2"));
    EXPECT_EQ(model->presentedCurrentEntry(), entry);
    TrackerAppModelProbe::writer(*model).setPendingStopEntryID(entry.id);
    // The right marker without a moment also shows the entry unchanged.
    TrackerAppModelProbe::setPendingStopDate(*model, std::nullopt);
    EXPECT_EQ(model->presentedCurrentEntry(), entry);
    // With no current entry, nothing is presented, whatever the marker says.
    TrackerAppModelProbe::writer(*model).setCurrentEntry(std::nullopt);
    EXPECT_EQ(model->presentedCurrentEntry(), std::nullopt);
}

// Covers a successful plain-path stop from the held request to the server's answer.
TEST_F(TrackerAppModelStopTest, OnThePlainPathTheEntryShowsStoppedUntilTheServersAnswerReplacesIt)
{
    buildPlain();
    const Instant stoppedAt = clock.now();
    const TimeEntry running = shownEntry("entry-1", stoppedAt.subtractSeconds(qint64(600)));
    TrackerAppModelProbe::writer(*model).setCurrentEntry(running);
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);

    // While the stop request is held, the model is busy, counts one command, and records the
    // marker and the clock's moment at the time of the call.
    StartedTask<void> stop = held(model->stopTimer(), "stop");
    EXPECT_TRUE(model->state().isActionBusy);
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 1);
    EXPECT_EQ(model->state().pendingStopEntryID, running.id);
    EXPECT_EQ(TrackerAppModelProbe::pendingStopDate(*model), stoppedAt);
    // The request names the entry as its subject and carries a UUID idempotency key, which a
    // failed stop later saves with it.
    const HeldSyncTransport::Call& call = remote.calls().back();
    EXPECT_EQ(call.subject, running.id);
    ASSERT_TRUE(call.idempotencyKey);
    EXPECT_TRUE(isCanonicalUuidText(*call.idempotencyKey));

    // Shown as ended when the user stopped it, however long the server takes.
    clock.advance(45s);
    // The clock has moved 45 s, yet the shown end and its 600 s stay fixed at the moment of the
    // call.
    ASSERT_TRUE(model->presentedCurrentEntry());
    EXPECT_EQ(model->presentedCurrentEntry()->endedAt, stoppedAt);
    EXPECT_EQ(model->presentedCurrentEntry()->durationSeconds, 600);
    EXPECT_FALSE(model->presentedCurrentEntry()->isRunning());

    // The server's end is one second after the local moment. The expected day entry keeps that
    // server time but the shown names, because `stopped` carries the shown names while the answer
    // carries the server's.
    const TimeEntry stopped = shownEntry("entry-1", running.startedAt, stoppedAt.addSeconds(qint64(1)));
    remote.answer("stop", answered(stopped));
    finish(stop);
    // The stopped entry joins the day under the names shown when it was stopped.
    EXPECT_FALSE(model->state().currentEntry);
    // todayEntries is compared whole, so the server's end time and the shown names must both be
    // there.
    EXPECT_EQ(model->state().todayEntries, std::vector<TimeEntry> { stopped });
    EXPECT_FALSE(model->state().pendingStopEntryID);
    EXPECT_FALSE(TrackerAppModelProbe::pendingStopDate(*model));
    EXPECT_FALSE(model->state().lastError);
    EXPECT_FALSE(model->state().isActionBusy);
    // A stop the server accepted leaves nothing for replay.
    EXPECT_TRUE(TrackerAppModelProbe::queue(*model).state().pending.empty());
}

// In the table, offline, 502 and rate-limited failures are kept for replay. A 404 and a conflict
// are dropped and only reported.
TEST_F(TrackerAppModelStopTest, AFailedStopKeepsItsMarkerOnlyWhenItIsKeptForReplay)
{
    const struct {
        APIError error;
        bool kept;
        QString message;
    } cases[] = {
        { APIError::offline(), true, QStringLiteral("Offline. This action is queued and will retry automatically.") },
        { APIError::server(502, QStringLiteral("Bad gateway")), true,
            QStringLiteral("Offline. This action is queued and will retry automatically.") },
        { APIError::rateLimited(30), true,
            QStringLiteral("Tallyfern is busy. This action is queued and will retry shortly.") },
        { APIError::server(404, QStringLiteral("Not found")), false, QStringLiteral("Server error (404): Not found") },
        { APIError::conflict(QStringLiteral("The timer already stopped.")), false,
            QStringLiteral("The timer already stopped.") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message.toStdString());
        // Each row rebuilds the model over an emptied data folder, so a queue saved by the
        // previous row cannot be reloaded.
        model.reset();
        QDir(dataFolder).removeRecursively();
        buildPlain();
        const Instant stoppedAt = clock.now();
        const TimeEntry running = shownEntry("entry-1", stoppedAt.subtractSeconds(qint64(600)));
        TrackerAppModelProbe::writer(*model).setCurrentEntry(running);

        StartedTask<void> stop = held(model->stopTimer(), "stop");
        // The key sent with the request; a kept action must be saved under this same key.
        const QString key = *remote.calls().back().idempotencyKey;
        // Advancing 30 s before the failure shows that createdAt records the request's moment, not
        // the failure's.
        clock.advance(30s);
        remote.fail("stop", row.error);
        finish(stop);
        EXPECT_EQ(model->state().lastError, row.message);
        EXPECT_FALSE(model->state().isActionBusy);
        // The stored entry stays running whatever the outcome; only the marker decides how it is
        // shown.
        EXPECT_EQ(model->state().currentEntry, running);
        const std::vector<QueuedAction>& pending = TrackerAppModelProbe::queue(*model).state().pending;
        if (row.kept) {
            // Saved for this user under the key it was sent with; the entry stays shown as
            // stopped at the moment of the request.
            ASSERT_EQ(pending.size(), 1u);
            EXPECT_EQ(pending[0].idempotencyKey(), key);
            EXPECT_EQ(pending[0].kind, ActionKind::stop);
            EXPECT_EQ(pending[0].createdAt, stoppedAt);
            // The saved body holds just the entry id.
            EXPECT_EQ(pending[0].requestData, QByteArrayLiteral(R"({"entryID":"entry-1"})"));
            EXPECT_EQ(pending[0].expectedEntryID, running.id);
            EXPECT_EQ(pending[0].ownerUserID, QStringLiteral("user-7"));
            EXPECT_EQ(pending[0].attempts, 0);
            // The model's published queue state mirrors the queue itself.
            EXPECT_EQ(model->state().queueState.pending, pending);
            EXPECT_EQ(model->state().pendingStopEntryID, running.id);
            ASSERT_TRUE(model->presentedCurrentEntry());
            EXPECT_EQ(model->presentedCurrentEntry()->endedAt, stoppedAt);
        } else {
            // The entry shows as running again.
            EXPECT_TRUE(pending.empty());
            EXPECT_FALSE(model->state().pendingStopEntryID);
            EXPECT_FALSE(TrackerAppModelProbe::pendingStopDate(*model));
            EXPECT_EQ(model->presentedCurrentEntry(), running);
        }
    }
}

// For each refusal, resume is refused with its message. Stop is also tried where it is refused. No
// command may start.
TEST_F(TrackerAppModelStopTest, RefusalsOnThePlainPathLeaveTheirMessageAndSendNothing)
{
    buildPlain();
    const Instant now = clock.now();
    // A finished entry that each row tries to resume: it ran from 900 s to 300 s before now.
    const TimeEntry stopped = shownEntry("entry-0", now.subtractSeconds(qint64(900)), now.subtractSeconds(qint64(300)));
    const struct {
        const char* situation;
        std::function<void()> arrange;
        // None when the stop is not refused.
        std::optional<QString> stopMessage;
        QString resumeMessage;
        std::optional<QString> reason;
    } cases[] = {
        { "expired session", [&] { clock.setNow(savedSession->expiresAt); }, kStopSignInText, kResumeSignInText,
            kResumeSignInReason },
        { "offline store needs a sign-in", [&] { TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(true); },
            kStopSignInText, kResumeSignInText, kResumeSignInReason },
        { "saved-time review",
            [&] { TrackerAppModelProbe::writer(*model).setOfflineReview(QStringLiteral("Check the saved time.")); },
            std::nullopt, QStringLiteral("Review saved time before resuming this entry."),
            QStringLiteral("Resolve the saved-time review to resume.") },
        { "queued start",
            [&] { TrackerAppModelProbe::writer(*model).setPendingStartActionID(FakeUuidSource::nth(99)); },
            QStringLiteral("The offline start is waiting to sync. Stop it after the start reaches the server."),
            QStringLiteral("The offline start is waiting to sync. Resume is unavailable until it reaches the server."),
            std::nullopt },
        // Another command runs: no message of its own.
        { "busy", [&] { TrackerAppModelProbe::writer(*model).setIsActionBusy(true); }, kEarlierError, kEarlierError,
            std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        // The expired-session row moves the clock, so every row resets it first.
        clock.setNow(now);
        resetCommandState();
        TrackerAppModelProbe::writer(*model).setCurrentEntry(shownEntry("entry-1", now.subtractSeconds(qint64(60))));
        row.arrange();

        // canResumeTimer is true exactly for the rows with no reason. The queued-start and busy
        // rows still refuse the resume itself, with a message.
        EXPECT_EQ(model->canResumeTimer(), !row.reason);
        EXPECT_EQ(model->resumeUnavailableReason(), row.reason);
        // Every row refuses the resume.
        EXPECT_FALSE(runTask(model->resumeTimer(stopped)));
        EXPECT_EQ(model->state().lastError, row.resumeMessage);
        // The saved-time review row does not refuse a stop, so the stop is skipped there; it would
        // send a request.
        if (row.stopMessage) {
            // Reseeded because the resume attempt just wrote lastError.
            TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
            runTask(model->stopTimer());
            EXPECT_EQ(model->state().lastError, row.stopMessage);
            EXPECT_FALSE(model->state().pendingStopEntryID);
        }
        // A generation of 0 shows that no refused command counted as started.
        EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 0);
    }

    // With no current entry a stop does nothing and says nothing.
    clock.setNow(now);
    resetCommandState();
    TrackerAppModelProbe::writer(*model).setCurrentEntry(std::nullopt);
    // The `changes` counter shows that a stop with no current entry does not even publish a
    // change.
    const int before = changes;
    runTask(model->stopTimer());
    EXPECT_EQ(changes, before);
    EXPECT_EQ(model->state().lastError, kEarlierError);
    EXPECT_TRUE(remote.calls().empty());
}

// A stop kept for replay does not block a resume of another entry.
TEST_F(TrackerAppModelStopTest, AResumeIsSentWhileAStopWaitsForReplayAndShowsTheResumedEntrysNames)
{
    buildPlain();
    const Instant now = clock.now();
    TrackerAppModelProbe::writer(*model).setCurrentEntry(shownEntry("entry-1", now.subtractSeconds(qint64(60))));
    // The stop fails while offline, so it is kept and its marker on entry-1 stays.
    StartedTask<void> stop = held(model->stopTimer(), "stop");
    remote.fail("stop", APIError::offline());
    finish(stop);
    ASSERT_EQ(model->state().pendingStopEntryID, QStringLiteral("entry-1"));

    // The entry to resume carries its own project name, which must survive the server's answer.
    TimeEntry earlier = shownEntry("entry-0", now.subtractSeconds(qint64(900)), now.subtractSeconds(qint64(300)));
    earlier.projectName = QStringLiteral("Earlier project");
    EXPECT_TRUE(model->canResumeTimer());
    StartedTask<bool> resume = held(model->resumeTimer(earlier), "restart");
    EXPECT_TRUE(model->state().isActionBusy);
    // Generation 2: the failed stop was command 1 and this resume is command 2.
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 2);
    const HeldSyncTransport::Call& call = remote.calls().back();
    EXPECT_EQ(call.subject, earlier.id);
    ASSERT_TRUE(call.idempotencyKey);
    EXPECT_TRUE(isCanonicalUuidText(*call.idempotencyKey));
    // A resume shows no marker of its own.
    EXPECT_EQ(model->state().pendingStopEntryID, QStringLiteral("entry-1"));

    // The server's answer is running and carries the server's names.
    const TimeEntry resumed = shownEntry("entry-0", earlier.startedAt);
    remote.answer("restart", answered(resumed));
    finish(resume);
    EXPECT_TRUE(resume.result());
    // Every name comes from `earlier`. Its client and task already equal the shown ones, so only
    // the project name needs changing.
    TimeEntry expected = resumed;
    expected.projectName = earlier.projectName;
    EXPECT_EQ(model->state().currentEntry, expected);
    EXPECT_EQ(model->presentedCurrentEntry(), expected);
    EXPECT_FALSE(model->state().lastError);
    EXPECT_FALSE(model->state().isActionBusy);
}

// resumeTimer returns true only when the failed request was kept for replay.
TEST_F(TrackerAppModelStopTest, AFailedResumeAnswersWhetherItWasKept)
{
    const struct {
        APIError error;
        bool kept;
        QString message;
    } cases[] = {
        { APIError::offline(), true, QStringLiteral("Offline. This action is queued and will retry automatically.") },
        { APIError::validation(QStringLiteral("That entry is locked.")), false,
            QStringLiteral("That entry is locked.") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message.toStdString());
        model.reset();
        QDir(dataFolder).removeRecursively();
        buildPlain();
        const Instant now = clock.now();
        const TimeEntry earlier = shownEntry("entry-0", now.subtractSeconds(qint64(900)), now);

        StartedTask<bool> resume = held(model->resumeTimer(earlier), "restart");
        const QString key = *remote.calls().back().idempotencyKey;
        remote.fail("restart", row.error);
        finish(resume);
        // The offline failure is kept, so the result is true. The validation failure is dropped,
        // so it is false.
        EXPECT_EQ(resume.result(), row.kept);
        EXPECT_EQ(model->state().lastError, row.message);
        EXPECT_FALSE(model->state().isActionBusy);
        // Even a kept resume starts no local timer; the current entry stays empty until the server
        // answers.
        EXPECT_FALSE(model->state().currentEntry);
        const std::vector<QueuedAction>& pending = TrackerAppModelProbe::queue(*model).state().pending;
        ASSERT_EQ(pending.size(), row.kept ? 1u : 0u);
        if (row.kept) {
            EXPECT_EQ(pending[0].idempotencyKey(), key);
            EXPECT_EQ(pending[0].kind, ActionKind::restart);
            EXPECT_EQ(pending[0].createdAt, now);
            // The restart body decodes as a StopAction holding the resumed entry's id.
            EXPECT_EQ(JsonDecoder::timeTracker().decode<StopAction>(pending[0].requestData), StopAction { "entry-0" });
            EXPECT_EQ(pending[0].expectedEntryID, earlier.id);
            EXPECT_EQ(pending[0].ownerUserID, QStringLiteral("user-7"));
            EXPECT_EQ(pending[0].attempts, 0);
        }
    }
}

// Runs each command, answered and failed, through a sign-out made while its request is held.
TEST_F(TrackerAppModelStopTest, ResultsArrivingAfterASignOutAreNotShown)
{
    enum class Command { stop, resume };
    for (const Command command : { Command::stop, Command::resume }) {
        for (const bool fails : { false, true }) {
            SCOPED_TRACE(std::string(command == Command::stop ? "stop" : "resume") + (fails ? ", failed" : ""));
            model.reset();
            QDir(dataFolder).removeRecursively();
            buildPlain();
            const Instant now = clock.now();
            const TimeEntry running = shownEntry("entry-1", now.subtractSeconds(qint64(60)));
            const TimeEntry earlier = shownEntry("entry-0", now.subtractSeconds(qint64(900)), now);
            TrackerAppModelProbe::writer(*model).setCurrentEntry(running);

            const char* operation = command == Command::stop ? "stop" : "restart";
            // Only one of the two holds a task, depending on the command.
            std::optional<StartedTask<void>> stop;
            std::optional<StartedTask<bool>> resume;
            if (command == Command::stop)
                stop.emplace(model->stopTimer());
            else
                resume.emplace(model->resumeTimer(earlier));
            // The request must be held before the sign-out, so its result arrives afterwards.
            ASSERT_TRUE(processEventsUntil([&] { return remote.held(operation) == 1; }));
            signOut();
            // Sign-out withdrew the marker; an injected interface's entries stay.
            EXPECT_FALSE(model->state().pendingStopEntryID);
            // Whatever message the sign-out left. The late result must not replace it.
            const std::optional<QString> signOutMessage = model->state().lastError;

            if (fails)
                remote.fail(operation, APIError::offline());
            else
                remote.answer(operation,
                    command == Command::stop ? shownEntry("entry-1", running.startedAt, now)
                                             : shownEntry("entry-0", earlier.startedAt));
            // Waits for the model to leave the busy state before draining the task.
            ASSERT_TRUE(processEventsUntil([&] { return !model->state().isActionBusy; }));
            if (resume) {
                finish(*resume);
                // A failure is still kept, for the user who made it.
                EXPECT_EQ(resume->result(), fails);
            } else {
                finish(*stop);
            }
            // The answer is not applied: the entry stays as it was and the day stays empty.
            EXPECT_EQ(model->state().currentEntry, running);
            EXPECT_TRUE(model->state().todayEntries.empty());
            EXPECT_FALSE(model->state().pendingStopEntryID);
            EXPECT_EQ(model->state().lastError, signOutMessage);
            // The published queue is empty after sign-out, while the queue itself still holds a
            // failed request, saved under its owner.
            EXPECT_TRUE(model->state().queueState.pending.empty());
            const std::vector<QueuedAction>& pending = TrackerAppModelProbe::queue(*model).state().pending;
            ASSERT_EQ(pending.size(), fails ? 1u : 0u);
            if (fails) {
                EXPECT_EQ(pending[0].ownerUserID, QStringLiteral("user-7"));
            }
        }
    }
}

// On the offline layer, commands finish inside runTask without a held call, and the layer's
// pending count grows with each one.
TEST_F(TrackerAppModelStopTest, OnTheOfflineLayerStopAndResumeAreRecordedByTheLayer)
{
    // The same running entry is given to the layer's baseline through buildOffline.
    const TimeEntry running = offlinetest::runningEntry("entry-1", "timer-1", clock.now().subtractSeconds(qint64(600)));
    buildOffline(running);
    ASSERT_TRUE(model->state().currentEntry);
    ASSERT_EQ(model->state().currentEntry->id, running.id);
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);

    // The layer answers at once, so runTask completes the stop with no held request.
    runTask(model->stopTimer());
    // Nothing reached the server or the saved-action queue, and no marker is shown.
    EXPECT_EQ(remote.count("stop"), 0);
    EXPECT_TRUE(TrackerAppModelProbe::queue(*model).state().pending.empty());
    EXPECT_FALSE(model->state().pendingStopEntryID);
    EXPECT_FALSE(model->state().currentEntry);
    ASSERT_EQ(model->state().todayEntries.size(), 1u);
    const TimeEntry stopped = model->state().todayEntries[0];
    EXPECT_EQ(stopped.id, running.id);
    // The clock has not moved, so the end equals the current time.
    EXPECT_EQ(stopped.endedAt, clock.now());
    // The layer counts one pending change for the stop.
    EXPECT_EQ(model->state().offlinePendingCount, 1);
    EXPECT_FALSE(model->state().lastError);
    EXPECT_FALSE(model->state().isActionBusy);
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 1);

    // The resume happens 30 s after the stop, and the layer counts it as a second pending change.
    clock.advance(30s);
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    EXPECT_TRUE(runTask(model->resumeTimer(stopped)));
    EXPECT_EQ(remote.count("restart"), 0);
    ASSERT_TRUE(model->state().currentEntry);
    EXPECT_TRUE(model->state().currentEntry->isRunning());
    // The resumed entry keeps the stopped entry's presentation id.
    EXPECT_EQ(model->state().currentEntry->presentationID(), stopped.presentationID());
    EXPECT_EQ(model->state().offlinePendingCount, 2);
    EXPECT_FALSE(model->state().lastError);
    EXPECT_FALSE(model->state().isActionBusy);
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 2);
}

// On the offline layer, refusals and layer errors are only reported: no marker, no queue entry, no
// pending change.
TEST_F(TrackerAppModelStopTest, OnTheOfflineLayerRefusalsAndFailuresAreOnlyReported)
{
    const TimeEntry running = offlinetest::runningEntry("entry-1", "timer-1", clock.now().subtractSeconds(qint64(600)));
    buildOffline(running);
    // A finished entry with an id the layer does not hold.
    TimeEntry unknown = running;
    unknown.id = QStringLiteral("entry-9");
    unknown.endedAt = clock.now();

    // The offline owner is not ready yet: a new sign-in is needed.
    TrackerAppModelProbe::setOfflineOwnerReady(*model, false);
    runTask(model->stopTimer());
    EXPECT_EQ(model->state().lastError, kStopSignInText);
    EXPECT_FALSE(runTask(model->resumeTimer(unknown)));
    EXPECT_EQ(model->state().lastError, kResumeSignInText);
    EXPECT_EQ(model->resumeUnavailableReason(), kResumeSignInReason);
    TrackerAppModelProbe::setOfflineOwnerReady(*model, true);

    // A saved-time review blocks the resume with its own message.
    TrackerAppModelProbe::writer(*model).setOfflineReview(QStringLiteral("Check the saved time."));
    EXPECT_FALSE(runTask(model->resumeTimer(unknown)));
    EXPECT_EQ(model->state().lastError, QStringLiteral("Review saved time before resuming this entry."));
    TrackerAppModelProbe::writer(*model).setOfflineReview(std::nullopt);

    // With another command running, both commands leave the earlier message, and none counts as
    // started.
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    TrackerAppModelProbe::writer(*model).setIsActionBusy(true);
    runTask(model->stopTimer());
    EXPECT_FALSE(runTask(model->resumeTimer(unknown)));
    EXPECT_EQ(model->state().lastError, kEarlierError);
    TrackerAppModelProbe::writer(*model).setIsActionBusy(false);
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 0);

    // The layer refuses what it does not hold; nothing is saved for a retry.
    EXPECT_FALSE(runTask(model->resumeTimer(unknown)));
    EXPECT_EQ(model->state().lastError, APIError::validation(OfflineTrackingAPI::unknownEntryText).errorDescription());
    // With an unknown entry shown as current, the layer answers a conflict for the stop.
    TrackerAppModelProbe::writer(*model).setCurrentEntry(unknown);
    runTask(model->stopTimer());
    EXPECT_EQ(
        model->state().lastError, APIError::conflict(OfflineTrackingAPI::runningTimerChangedText).errorDescription());
    // The shown entry stays as set, and the layer records nothing.
    EXPECT_EQ(model->state().currentEntry, unknown);
    EXPECT_FALSE(model->state().isActionBusy);
    EXPECT_FALSE(model->state().pendingStopEntryID);
    EXPECT_TRUE(TrackerAppModelProbe::queue(*model).state().pending.empty());
    EXPECT_EQ(model->state().offlinePendingCount, 0);
}

} // namespace
