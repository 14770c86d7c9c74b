/*
 * Tests the model's start-today command, which continues an earlier entry on the current work day,
 * and the timer shortcut handler. Each test builds a model through the command test bed and seeds
 * its state through TrackerAppModelProbe's writer. A command is then either run to completion with
 * runTask, or started with held() and left waiting while the remote transport holds the named
 * operation; the test answers that operation and calls finish(). Refusal tests reset every guarded
 * field before each case, then check that no remote call was made and the action generation stayed
 * zero. All entries come from one helper that dates them with the organization calendar.
 */
#include "TrackerAppModel.h"

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "GlobalShortcutManager.h"
#include "HeldSyncTransport.h"
#include "OfflineTrackingAPI.h"
#include "OrganizationCalendar.h"
#include "ProcessEvents.h"
#include "RunTask.h"
#include "StartedTask.h"
#include "TrackerAppModelCommandTestBed.h"
#include "TrackerAppModelProbe.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tallyfern;

namespace {

// Seeded as lastError before each case, so a test can tell a refusal, which overwrites it, from a
// no-op, which leaves it.
const QString kEarlierError = QStringLiteral("An earlier message.");
// The one message startToday sets for every refusal in these tests, including when the offline
// owner is not ready.
const QString kStartTodayText = QStringLiteral(
    "Start today needs an available project and task, and no pending timer action or saved-time review.");

// The id joins project and task with a colon, so assignment("p1", "t1") has id "p1:t1". An empty
// taskID stands for a project without tasks.
Assignment assignment(const QString& projectID, const QString& taskID)
{
    return Assignment { .id = projectID + u':' + taskID,
        .projectID = projectID,
        .projectName = QStringLiteral("Project ") + projectID,
        .clientName = QStringLiteral("Client"),
        .taskID = taskID,
        .taskName = QStringLiteral("Task ") + taskID };
}

class TrackerAppModelStartTodayTest : public TrackerAppModelCommandTestBed {
protected:
    void buildReady()
    {
        // Offers a taskless project p2 and p1/t1. p1/t1 matches the helper's default entry, so
        // that entry can be continued.
        buildPlain();
        TrackerAppModelProbe::writer(*model).setAssignments({ assignment("p2", ""), assignment("p1", "t1") });
    }

    // Read from the model's state on every call, so work dates follow the model's own organization
    // settings.
    OrganizationCalendar calendar() const { return model->state().organizationTimeSettings.calendar(); }

    // An entry of the work day that holds `startedAt`, on `projectID`/`taskID` with the note
    // "Planning", billable; running unless `seconds` is given.
    TimeEntry entry(const char* id, Instant startedAt, std::optional<qint64> seconds = std::nullopt,
        const char* projectID = "p1", const char* taskID = "t1") const
    {
        // The end and the single segment's end both come from `seconds`. Without it,
        // durationSeconds is 0 and both ends are empty. An entry started 86,400 seconds before now
        // gets the previous work day as its workDate.
        return TimeEntry({ .id = id,
            .timerID = QStringLiteral("timer-") + id,
            .projectID = projectID,
            .taskID = taskID,
            .note = "Planning",
            .isBillable = true,
            .startedAt = startedAt,
            .endedAt = seconds ? std::optional<Instant>(startedAt.addSeconds(*seconds)) : std::nullopt,
            .durationSeconds = seconds.value_or(0),
            .workDate = calendar().startOfDay(startedAt),
            .segments = { TimeEntrySegment(QString(id) + "-s", startedAt,
                seconds ? std::optional<Instant>(startedAt.addSeconds(*seconds)) : std::nullopt) } });
    }

    // Yesterday's stopped entry that the user continues.
    TimeEntry yesterdays() const { return entry("entry-y", clock.now().subtractSeconds(qint64(86'400)), 1800); }

    // Pumps events until the transport holds one call of `operation` or the task ends early. The
    // second check fails the test when the task ended without sending. The returned task stays
    // unfinished until the test answers the call.
    template <class T> StartedTask<T> held(QCoro::Task<T> task, const char* operation)
    {
        StartedTask<T> started(std::move(task));
        EXPECT_TRUE(processEventsUntil([&] { return remote.held(operation) == 1 || started.done(); }));
        EXPECT_EQ(remote.held(operation), 1);
        return started;
    }

    template <class T> void finish(StartedTask<T>& task)
    {
        // Pumps events after an answer until the coroutine completes, so result() and the model
        // state reflect that answer.
        EXPECT_TRUE(processEventsUntil([&] { return task.done(); }));
    }

    // An idle prompt of ten minutes up to now on `entry`, which applies while it runs.
    IdlePrompt promptFor(const TimeEntry& running) const
    {
        // The prompt id comes from the fake UUID source, so it is the same on every run. The 600
        // seconds are the ten idle minutes.
        return IdlePrompt(FakeUuidSource::nth(80), running.id, 600, clock.now());
    }
};

TEST_F(TrackerAppModelStartTodayTest, StartTodayIsRefusedUnlessTheEntryMayBeContinuedNow)
{
    buildReady();
    const Instant now = clock.now();
    // Confirms the baseline is accepted, so each refused row shows the effect of its own
    // arrangement alone.
    const TimeEntry continued = yesterdays();
    ASSERT_TRUE(model->canStartToday(continued));

    // Differs from `continued` only in having no end time.
    TimeEntry running = continued;
    running.endedAt.reset();
    const struct {
        const char* situation;
        std::function<void()> arrange;
        TimeEntry entry;
    } cases[] = {
        { "expired session", [&] { clock.setNow(savedSession->expiresAt); }, continued },
        { "offline store needs a sign-in", [&] { TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(true); },
            continued },
        { "saved-time review",
            [&] { TrackerAppModelProbe::writer(*model).setOfflineReview(QStringLiteral("Check the saved time.")); },
            continued },
        { "a command runs", [&] { TrackerAppModelProbe::writer(*model).setIsActionBusy(true); }, continued },
        { "a start waits for the server",
            [&] { TrackerAppModelProbe::writer(*model).setPendingStartActionID(FakeUuidSource::nth(99)); }, continued },
        { "a stop waits for the server",
            [&] { TrackerAppModelProbe::writer(*model).setPendingStopEntryID(QStringLiteral("entry-0")); }, continued },
        { "the entry runs", [] {}, running },
        { "the entry is the current one", [&] { TrackerAppModelProbe::writer(*model).setCurrentEntry(continued); },
            continued },
        { "its project and task are gone",
            [&] { TrackerAppModelProbe::writer(*model).setAssignments({ assignment("p2", "") }); }, continued },
        { "only its project is left",
            [&] { TrackerAppModelProbe::writer(*model).setAssignments({ assignment("p1", "t2") }); }, continued },
    };
    // The rows share one model, so every guarded field is put back first. Otherwise one row's
    // condition would carry into the next, and that row could be refused for the wrong reason.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        // Needed because the expired-session row moves the clock to the session's expiry.
        clock.setNow(now);
        TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(false);
        TrackerAppModelProbe::writer(*model).setOfflineReview(std::nullopt);
        TrackerAppModelProbe::writer(*model).setIsActionBusy(false);
        TrackerAppModelProbe::writer(*model).setPendingStartActionID(std::nullopt);
        TrackerAppModelProbe::writer(*model).setPendingStopEntryID(std::nullopt);
        TrackerAppModelProbe::writer(*model).setCurrentEntry(std::nullopt);
        TrackerAppModelProbe::writer(*model).setAssignments({ assignment("p2", ""), assignment("p1", "t1") });
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        row.arrange();

        // The predicate and the command must agree: runTask yields false, and the refusal text
        // replaces the seeded error.
        EXPECT_FALSE(model->canStartToday(row.entry));
        EXPECT_FALSE(runTask(model->startToday(row.entry, now)));
        EXPECT_EQ(model->state().lastError, kStartTodayText);
    }
    // After all ten rows there is still no remote call and the generation is 0, so every refusal
    // happens before an action begins.
    EXPECT_TRUE(remote.calls().empty());
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 0);
}

TEST_F(TrackerAppModelStartTodayTest, TodaysEntryOfTheSameWorkIsResumedInsteadOfStartingAnother)
{
    buildReady();
    const Instant now = clock.now();
    // One hour after the start of today's work day.
    const Instant morning = calendar().startOfDay(now).addSeconds(qint64(3600));
    const TimeEntry first = entry("entry-1", morning, 600);
    const TimeEntry latest = entry("entry-2", morning.addSeconds(qint64(1800)), 600);
    // Starts an hour after `morning`, after `latest`, but its note differs, so it is not the same
    // work.
    TimeEntry otherNote = entry("entry-3", morning.addSeconds(qint64(3600)), 600);
    otherNote.note = QStringLiteral("Other");
    TrackerAppModelProbe::writer(*model).setTodayEntries({ first, otherNote, latest });

    // `first` starts at `morning` and `latest` 1800 seconds later; both match yesterday's work.
    // The restart must target entry-2, the later of the two, even though entry-3 started later
    // still.
    StartedTask<bool> start = held(model->startToday(yesterdays(), now), "restart");
    // The latest started entry of the same work.
    EXPECT_EQ(remote.calls().back().subject, latest.id);
    // The server's answer is the same entry running again from its original start.
    const TimeEntry resumed = entry("entry-2", latest.startedAt);
    remote.answer("restart", resumed);
    finish(start);
    EXPECT_TRUE(start.result());
    EXPECT_EQ(model->state().currentEntry, resumed);
    // Resuming replaces starting, so no start call is made.
    EXPECT_EQ(remote.count("start"), 0);
}

TEST_F(TrackerAppModelStartTodayTest, NothingIsSentWhenThatWorkRunsOrIsShownAlready)
{
    buildReady();
    const Instant now = clock.now();
    const Instant morning = calendar().startOfDay(now).addSeconds(qint64(3600));
    // Both entries share one start; one runs and one is stopped.
    const TimeEntry running = entry("entry-1", morning);
    const TimeEntry stopped = entry("entry-2", morning, 600);
    const struct {
        const char* situation;
        std::optional<TimeEntry> current;
        std::vector<TimeEntry> today;
    } cases[] = {
        { "it runs", running, {} },
        { "it is the current entry", stopped, { stopped } },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        // The shown-already row puts the stopped entry both as current and in today's list.
        TrackerAppModelProbe::writer(*model).setCurrentEntry(row.current);
        TrackerAppModelProbe::writer(*model).setTodayEntries(row.today);
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        // Succeeds without sending anything, and keeps the earlier error and the current entry as
        // they were.
        EXPECT_TRUE(runTask(model->startToday(yesterdays(), now)));
        EXPECT_EQ(model->state().lastError, kEarlierError);
        EXPECT_EQ(model->state().currentEntry, row.current);
    }
    EXPECT_TRUE(remote.calls().empty());
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 0);
}

TEST_F(TrackerAppModelStartTodayTest, OtherWorkStartsANewTimerOnTheEntrysAssignmentDatedToday)
{
    buildReady();
    const Instant now = clock.now();
    const Instant today = calendar().startOfDay(now);
    const Instant morning = today.addSeconds(qint64(3600));
    // Each of these entries differs from yesterday's work in one field only, so none of them
    // counts as the same work.
    TimeEntry otherNote = entry("entry-1", morning, 600);
    otherNote.note = QStringLiteral("Other");
    TimeEntry otherFlag = entry("entry-2", morning, 600);
    otherFlag.isBillable = false;
    const TimeEntry earlierToday = entry("entry-t", morning, 600);
    // A day old, on the taskless project p2, so the request it produces carries no taskID.
    const TimeEntry noTask = entry("entry-p", now.subtractSeconds(qint64(86'400)), 600, "p2", "");
    const struct {
        const char* situation;
        std::vector<TimeEntry> today;
        TimeEntry continued;
        // Every row dates the request today. continueExisting is false only when the continued
        // entry is itself one of today's entries.
        StartTimerRequest sent;
    } cases[] = {
        { "another note today", { otherNote }, yesterdays(),
            StartTimerRequest({ .projectID = "p1",
                .taskID = QString("t1"),
                .note = "Planning",
                .isBillable = true,
                .workDate = today,
                .continueExisting = true }) },
        { "another billable flag today", { otherFlag }, yesterdays(),
            StartTimerRequest({ .projectID = "p1",
                .taskID = QString("t1"),
                .note = "Planning",
                .isBillable = true,
                .workDate = today,
                .continueExisting = true }) },
        // The entry itself is not its own same work.
        { "an entry of today", { earlierToday }, earlierToday,
            StartTimerRequest({ .projectID = "p1",
                .taskID = QString("t1"),
                .note = "Planning",
                .isBillable = true,
                .workDate = today,
                .continueExisting = false }) },
        { "a project without tasks", {}, noTask,
            StartTimerRequest({ .projectID = "p2",
                .note = "Planning",
                .isBillable = true,
                .workDate = today,
                .continueExisting = true }) },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        // Cleared each row, so the entry started by the previous row is not seen as running work.
        TrackerAppModelProbe::writer(*model).setCurrentEntry(std::nullopt);
        TrackerAppModelProbe::writer(*model).setTodayEntries(row.today);
        StartedTask<bool> start = held(model->startToday(row.continued, now), "start");
        EXPECT_EQ(remote.calls().back().start, row.sent);
        remote.answer("start", entry("entry-new", now));
        finish(start);
        EXPECT_TRUE(start.result());
        ASSERT_TRUE(model->state().currentEntry);
        EXPECT_EQ(model->state().currentEntry->id, QStringLiteral("entry-new"));
    }
    // None of these rows resumes an entry.
    EXPECT_EQ(remote.count("restart"), 0);
}

TEST_F(TrackerAppModelStartTodayTest, OnTheOfflineLayerTheLayerDatesTheNewStart)
{
    buildOffline();
    const Instant now = clock.now();
    const TimeEntry continued = entry("entry-y", now.subtractSeconds(qint64(86'400)), 1800);

    // While the offline owner is not ready, both the predicate and the command refuse with the
    // same text.
    TrackerAppModelProbe::setOfflineOwnerReady(*model, false);
    EXPECT_FALSE(model->canStartToday(continued));
    EXPECT_FALSE(runTask(model->startToday(continued, now)));
    EXPECT_EQ(model->state().lastError, kStartTodayText);
    TrackerAppModelProbe::setOfflineOwnerReady(*model, true);

    // Chosen a moment before midnight and carried out after it: a work date of that evening would
    // send the start to the server as one on another day; without one the layer records it now.
    const Instant lastEvening = calendar().startOfDay(now).subtractSeconds(qint64(1));
    // If today's work day starts at S, lastEvening is S - 1, which belongs to the day before. The
    // entry is still dated S.
    EXPECT_TRUE(runTask(model->startToday(continued, lastEvening)));
    // The offline layer records the start locally instead of calling the server.
    EXPECT_EQ(remote.count("start"), 0);
    ASSERT_TRUE(model->state().currentEntry);
    EXPECT_TRUE(model->state().currentEntry->isRunning());
    EXPECT_EQ(model->state().currentEntry->projectID, QStringLiteral("p1"));
    EXPECT_EQ(model->state().currentEntry->note, QStringLiteral("Planning"));
    EXPECT_EQ(model->state().currentEntry->workDate, calendar().startOfDay(now));
    // Exactly one offline event, a start that carries the note and the billable flag from the
    // continued entry.
    ASSERT_EQ(model->state().offlineEvents.size(), 1u);
    EXPECT_EQ(model->state().offlineEvents[0].kind, QStringLiteral("start"));
    EXPECT_EQ(model->state().offlineEvents[0].note, QStringLiteral("Planning"));
    EXPECT_EQ(model->state().offlineEvents[0].billable, true);
}

TEST_F(TrackerAppModelStartTodayTest, AShortcutPressStopsTheRunningTimer)
{
    buildReady();
    const Instant now = clock.now();
    const TimeEntry running = entry("entry-1", now.subtractSeconds(qint64(600)));
    TrackerAppModelProbe::writer(*model).setCurrentEntry(running);
    // The selection matches the running work, yet the press still stops rather than starts.
    model->setSelectedAssignment(assignment("p1", "t1"));

    // The handler the model gave the shortcut manager.
    ASSERT_TRUE(shortcuts.onShortcut());
    // Calls the handler directly, as the shortcut manager would on a key press.
    shortcuts.onShortcut()();
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("stop") == 1; }));
    EXPECT_EQ(remote.calls().back().subject, running.id);
    const TimeEntry stopped = entry("entry-1", running.startedAt, 600);
    remote.answer("stop", stopped);
    // The handler hands the test no task to wait on, so the test waits until the model clears
    // isActionBusy.
    ASSERT_TRUE(processEventsUntil([&] { return !model->state().isActionBusy; }));
    EXPECT_FALSE(model->state().currentEntry);
    // The stopped entry moves into today's list and no entry is current.
    EXPECT_EQ(model->state().todayEntries, std::vector<TimeEntry> { stopped });
    EXPECT_EQ(remote.count("start"), 0);
}

TEST_F(TrackerAppModelStartTodayTest, TheShortcutStartsTheSelectionWhenNoTimerRuns)
{
    buildReady();
    const Instant now = clock.now();
    model->setSelectedAssignment(assignment("p1", "t1"));
    model->setNote(QStringLiteral("Review"));
    // A prompt left over from an entry that no longer runs does not hold the start back.
    TrackerAppModelProbe::writer(*model).setIdlePrompt(promptFor(entry("entry-0", now.subtractSeconds(qint64(3600)))));

    StartedTask<void> toggle = held(TrackerAppModelProbe::toggleTimerFromShortcut(*model), "start");
    // Unlike startToday, the shortcut sends no workDate and leaves continueExisting at its
    // default.
    EXPECT_EQ(remote.calls().back().start,
        StartTimerRequest({ .projectID = "p1", .taskID = QString("t1"), .note = "Review", .isBillable = true }));
    const TimeEntry started = entry("entry-1", now);
    remote.answer("start", started);
    finish(toggle);
    ASSERT_TRUE(model->state().currentEntry);
    EXPECT_EQ(model->state().currentEntry->id, started.id);
}

TEST_F(TrackerAppModelStartTodayTest, TheShortcutDoesNothingWhileAnIdleDecisionWaitsAndElseShowsRefusals)
{
    buildReady();
    const Instant now = clock.now();
    const TimeEntry running = entry("entry-1", now.subtractSeconds(qint64(3600)));
    const struct {
        const char* situation;
        std::function<void()> arrange;
        QString expected;
    } cases[] = {
        // Neither a stop of the running timer nor a start.
        { "an idle decision waits",
            [&] {
                // With an idle prompt on the running entry, the shortcut neither stops nor starts,
                // and sets no error.
                TrackerAppModelProbe::writer(*model).setCurrentEntry(running);
                TrackerAppModelProbe::writer(*model).setIdlePrompt(promptFor(running));
            },
            kEarlierError },
        // The entry shows as stopped, so the shortcut starts, which the plain path refuses.
        { "a stop waits for the server",
            [&] {
                TrackerAppModelProbe::writer(*model).setCurrentEntry(running);
                TrackerAppModelProbe::writer(*model).setPendingStopEntryID(running.id);
                // A pending stop one minute old.
                TrackerAppModelProbe::setPendingStopDate(*model, now.subtractSeconds(qint64(60)));
            },
            QStringLiteral("The new timer will be available after the current timer finishes stopping.") },
        { "nothing selected", [&] { model->setSelectedAssignment(std::nullopt); },
            QStringLiteral("Choose a project and task first.") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        // Each row starts from no current entry, no prompt, no pending stop and a selected p1/t1.
        TrackerAppModelProbe::writer(*model).setCurrentEntry(std::nullopt);
        TrackerAppModelProbe::writer(*model).setIdlePrompt(std::nullopt);
        TrackerAppModelProbe::writer(*model).setPendingStopEntryID(std::nullopt);
        TrackerAppModelProbe::setPendingStopDate(*model, std::nullopt);
        model->setSelectedAssignment(assignment("p1", "t1"));
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        row.arrange();
        // Snapshot taken after arranging, so the check shows the shortcut left the current entry
        // alone.
        const std::optional<TimeEntry> current = model->state().currentEntry;

        // The return value is ignored; the outcome is read from the model state.
        runTask(TrackerAppModelProbe::toggleTimerFromShortcut(*model));
        EXPECT_EQ(model->state().lastError, row.expected);
        EXPECT_EQ(model->state().currentEntry, current);
        // No refused press leaves the model busy.
        EXPECT_FALSE(model->state().isActionBusy);
    }
    // Across the three rows nothing reached the server and no action generation began.
    EXPECT_TRUE(remote.calls().empty());
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 0);
}

} // namespace
