/*
 * Tests the model's manual-edit and deletion commands: when time may be edited, which refusal text
 * wins and in what order the checks run, the patch that is sent, how the work date is chosen, how
 * a success updates today's and the week's lists, what a sign-out does to a command in flight, and
 * how failures are kept for replay or recorded as conflicts. Most tests use the plain path through
 * RecordingTrackingAPI, which records each patch and forwards it to the held server. A test starts
 * a command, waits until the server holds the call, then answers or fails it and checks the state.
 * Table rows either reset state with resetEditState or rebuild the model when the saved queue must
 * start empty.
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
#include "RecordingTrackingAPI.h"
#include "RunTask.h"
#include "StartedTask.h"
#include "StopAction.h"
#include "TimeEntryPatchRequest.h"
#include "TrackerAppModelCommandTestBed.h"
#include "TrackerAppModelProbe.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tallyfern;

namespace {

// Put into lastError before each row, so a row that ends with this text shows the command stayed
// silent.
const QString kEarlierError = QStringLiteral("An earlier message.");
const QString kSyncFirstText = QStringLiteral("Connect and sync saved time before editing time.");
const QString kDurationText = QStringLiteral("Enter a duration greater than zero.");
// Shown when a failed call is kept for retry; a rate limit uses its own wording.
const QString kQueuedText = QStringLiteral("Offline. This action is queued and will retry automatically.");

// The assignment id joins the project and task ids with a colon: ("p1", "t1") gives "p1:t1" and
// ("p2", "") gives "p2:".
Assignment assignment(const QString& projectID, const QString& taskID)
{
    return Assignment { .id = projectID + u':' + taskID,
        .projectID = projectID,
        .projectName = QStringLiteral("Project ") + projectID,
        .clientName = QStringLiteral("Client"),
        .taskID = taskID,
        .taskName = QStringLiteral("Task ") + taskID };
}

class TrackerAppModelEditsTest : public TrackerAppModelCommandTestBed {
protected:
    // The plain command path over the held server, seen through the patch recorder.
    void buildRecorded()
    {
        customTrackingAPI = &recorder;
        build();
        settle();
        answerInitialRefresh();
    }

    // A fresh model and saved-action queue for one case of a table.
    void rebuildRecorded()
    {
        // The data folder is removed after the model is gone, which drops the saved queue file, so
        // the next build starts with an empty queue. Patches are cleared so that patches.back()
        // belongs to the new row.
        model.reset();
        QDir(dataFolder).removeRecursively();
        recorder.patches.clear();
        buildRecorded();
    }

    // An entry on p1/t1 of the work day that holds `startedAt`; running unless `seconds` is given.
    TimeEntry entry(const char* id, Instant startedAt, std::optional<qint64> seconds = std::nullopt) const
    {
        // workDate is the calendar's start of the start day. With seconds, endedAt is startedAt
        // plus that many seconds: 3600 s before now with 1800 ends 1800 s before now.
        return TimeEntry({ .id = id,
            .timerID = QStringLiteral("timer-") + id,
            .projectID = "p1",
            .taskID = "t1",
            .note = "Planning",
            .isBillable = true,
            .startedAt = startedAt,
            .endedAt = seconds ? std::optional<Instant>(startedAt.addSeconds(*seconds)) : std::nullopt,
            .durationSeconds = seconds.value_or(0),
            .workDate = calendar().startOfDay(startedAt) });
    }

    // Reads the organisation's calendar from the model's state, so it needs a built model.
    OrganizationCalendar calendar() const { return model->state().organizationTimeSettings.calendar(); }

    // Starts the command and runs events until the server holds the named call, or until the
    // command finishes without reaching it; in that case the second check fails. The returned task
    // is still waiting for the server's answer.
    template <class T> StartedTask<T> held(QCoro::Task<T> task, const char* operation)
    {
        StartedTask<T> started(std::move(task));
        EXPECT_TRUE(processEventsUntil([&] { return remote.held(operation) == 1 || started.done(); }));
        EXPECT_EQ(remote.held(operation), 1);
        return started;
    }

    bool finish(StartedTask<bool>& task)
    {
        // Runs events until the command ends, then returns its result.
        EXPECT_TRUE(processEventsUntil([&] { return task.done(); }));
        return task.result();
    }

    // Clears what one case of a table left behind.
    void resetEditState(Instant now)
    {
        // Restores every condition a table row may change. Resetting the clock undoes the
        // expired-session row, and lastError goes back to kEarlierError.
        clock.setNow(now);
        TrackerAppModelProbe::writer(*model).setIsActionBusy(false);
        TrackerAppModelProbe::setIsOffline(*model, false);
        TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(false);
        TrackerAppModelProbe::writer(*model).setOfflineSyncMessage(std::nullopt);
        TrackerAppModelProbe::writer(*model).setOfflinePendingCount(0);
        TrackerAppModelProbe::writer(*model).setOfflineReview(std::nullopt);
        TrackerAppModelProbe::writer(*model).setQueueState({});
        TrackerAppModelProbe::writer(*model).setSavedIdlePrompts({});
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    }

    // A saved action as the queue shows it, for the queue view.
    QueuedAction savedAction() const
    {
        // A pending stop with a fixed id, enough to make the queue non-empty.
        return QueuedAction { .id = FakeUuidSource::nth(90),
            .kind = ActionKind::stop,
            .createdAt = clock.now(),
            .requestData = QByteArrayLiteral(R"({"entryID":"entry-0"})"),
            .expectedEntryID = QStringLiteral("entry-0"),
            .ownerUserID = QStringLiteral("user-7") };
    }

    RecordingTrackingAPI recorder { remote };
};

// Edits are blocked by an expired session, an offline store that needs sign-in, being offline, a
// sync message, unsent offline events, a saved-time review or a pending queued action. Conflicts
// alone, a running command and saved idle periods do not block.
TEST_F(TrackerAppModelEditsTest, TimeIsEditableOnlyWhileNothingWaitsToBeSynchronised)
{
    buildRecorded();
    const Instant now = clock.now();
    const QueueConflict conflict { .id = FakeUuidSource::nth(91),
        .action = savedAction(),
        .message = QStringLiteral("The entry changed on the server."),
        .detectedAt = now };
    const struct {
        const char* situation;
        std::function<void()> arrange;
        bool editable;
    } cases[] = {
        { "everything synchronised", [] {}, true },
        { "expired session", [&] { clock.setNow(savedSession->expiresAt); }, false },
        { "offline store needs a sign-in", [&] { TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(true); },
            false },
        { "offline", [&] { TrackerAppModelProbe::setIsOffline(*model, true); }, false },
        { "synchronisation message",
            [&] { TrackerAppModelProbe::writer(*model).setOfflineSyncMessage(QStringLiteral("Retrying soon.")); },
            false },
        { "one offline event unsent", [&] { TrackerAppModelProbe::writer(*model).setOfflinePendingCount(1); }, false },
        { "saved-time review",
            [&] { TrackerAppModelProbe::writer(*model).setOfflineReview(QStringLiteral("Check the saved time.")); },
            false },
        { "one queued action",
            [&] { TrackerAppModelProbe::writer(*model).setQueueState({ .pending = { savedAction() } }); }, false },
        // What does not hold an edit back.
        { "recorded conflicts only",
            [&] { TrackerAppModelProbe::writer(*model).setQueueState({ .conflicts = { conflict } }); }, true },
        { "a command runs", [&] { TrackerAppModelProbe::writer(*model).setIsActionBusy(true); }, true },
        { "saved idle periods",
            [&] {
                TrackerAppModelProbe::writer(*model).setOfflineIdleCount(2);
                TrackerAppModelProbe::writer(*model).setSavedIdlePrompts(
                    { IdlePrompt(FakeUuidSource::nth(92), "entry-0", 600, now) });
            },
            true },
    };
    // Each row starts from resetEditState, so only its own condition applies.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        resetEditState(now);
        row.arrange();
        EXPECT_EQ(model->canEditTime(), row.editable);
    }
    // Going offline and back follows at once.
    resetEditState(now);
    // canEditTime reads the offline flag on each call, so it flips straight back when the flag
    // clears.
    TrackerAppModelProbe::setIsOffline(*model, true);
    EXPECT_FALSE(model->canEditTime());
    TrackerAppModelProbe::setIsOffline(*model, false);
    EXPECT_TRUE(model->canEditTime());
}

// Deletion checks run in order: first the sync test (review, queued action or expired session all
// give kSyncFirstText, even for a running entry), then the running entry, then unresolved imported
// timestamps, and only last the busy check, which leaves lastError untouched.
TEST_F(TrackerAppModelEditsTest, ARefusedDeletionSaysWhyEvenWhileAnotherCommandRuns)
{
    buildRecorded();
    const Instant now = clock.now();
    const TimeEntry stopped = entry("entry-1", now.subtractSeconds(qint64(3600)), 1800);
    const TimeEntry running = entry("entry-2", now.subtractSeconds(qint64(600)));
    TimeEntry imported = entry("entry-3", now.subtractSeconds(qint64(7200)));
    imported.hasUnresolvedSourceTimestamps = true;
    const QString runningText = QStringLiteral("Running timers must be stopped before they are deleted.");
    const QString importedText
        = QStringLiteral("This imported entry has unresolved source timestamps and cannot be deleted.");
    const auto busy = [&] { TrackerAppModelProbe::writer(*model).setIsActionBusy(true); };
    const struct {
        const char* situation;
        std::function<void()> arrange;
        TimeEntry deleted;
        QString expected;
    } cases[] = {
        { "saved-time review",
            [&] { TrackerAppModelProbe::writer(*model).setOfflineReview(QStringLiteral("Check it.")); }, stopped,
            kSyncFirstText },
        { "one queued action",
            [&] { TrackerAppModelProbe::writer(*model).setQueueState({ .pending = { savedAction() } }); }, stopped,
            kSyncFirstText },
        // The sync test comes first, so an expired session never reaches the sign-in text.
        { "expired session", [&] { clock.setNow(savedSession->expiresAt); }, running, kSyncFirstText },
        { "running entry", [] {}, running, runningText },
        { "running entry while a command runs", busy, running, runningText },
        // Without an end, but its times are unresolved: it is not running.
        { "imported entry without an end", [] {}, imported, importedText },
        { "imported entry while a command runs", busy, imported, importedText },
        // Only the busy test is silent.
        { "a command runs", busy, stopped, kEarlierError },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        resetEditState(now);
        row.arrange();
        // Captured after arrange, so busy rows expect busy to stay true and the rest expect it to
        // stay false.
        const bool wasBusy = model->state().isActionBusy;
        EXPECT_FALSE(runTask(model->deleteEntry(row.deleted)));
        EXPECT_EQ(model->state().lastError, row.expected);
        EXPECT_EQ(model->state().isActionBusy, wasBusy);
    }
    // No call reached the server and the action generation never moved, so no refused command
    // started.
    EXPECT_TRUE(remote.calls().empty());
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 0);
}

// Edit checks run in order: the sync test (review, offline, expired session), then unresolved
// imported timestamps, then the duration, and the busy check last. For a stopped or unknown entry
// a missing, zero or negative duration is refused.
TEST_F(TrackerAppModelEditsTest, ARefusedEditSaysWhyEvenWhileAnotherCommandRuns)
{
    buildRecorded();
    const Instant now = clock.now();
    const TimeEntry stopped = entry("entry-1", now.subtractSeconds(qint64(3600)), 1800);
    TimeEntry imported = entry("entry-3", now.subtractSeconds(qint64(7200)), 600);
    imported.hasUnresolvedSourceTimestamps = true;
    // Listed for today so the model finds both entries by id; "entry-9" is in no list and still
    // meets the duration check.
    TrackerAppModelProbe::writer(*model).setTodayEntries({ stopped, imported });
    const QString importedText
        = QStringLiteral("This imported entry has unresolved source timestamps and cannot be edited.");
    const auto busy = [&] { TrackerAppModelProbe::writer(*model).setIsActionBusy(true); };
    const struct {
        const char* situation;
        std::function<void()> arrange;
        QString entryID;
        std::optional<qint64> duration;
        QString expected;
    } cases[] = {
        { "saved-time review",
            [&] { TrackerAppModelProbe::writer(*model).setOfflineReview(QStringLiteral("Check it.")); }, "entry-1", 600,
            kSyncFirstText },
        { "offline", [&] { TrackerAppModelProbe::setIsOffline(*model, true); }, "entry-1", 600, kSyncFirstText },
        { "expired session", [&] { clock.setNow(savedSession->expiresAt); }, "entry-3", std::nullopt, kSyncFirstText },
        { "imported entry", [] {}, "entry-3", 600, importedText },
        { "imported entry while a command runs", busy, "entry-3", std::nullopt, importedText },
        { "stopped entry without a duration", [] {}, "entry-1", std::nullopt, kDurationText },
        { "stopped entry with no time", [] {}, "entry-1", 0, kDurationText },
        { "stopped entry with a negative duration", [] {}, "entry-1", -60, kDurationText },
        { "unknown entry without a duration", [] {}, "entry-9", std::nullopt, kDurationText },
        { "no duration while a command runs", busy, "entry-1", std::nullopt, kDurationText },
        // Only the busy test is silent.
        { "a command runs", busy, "entry-1", 600, kEarlierError },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        resetEditState(now);
        row.arrange();
        const bool wasBusy = model->state().isActionBusy;
        EXPECT_FALSE(runTask(model->updateManualEntry(
            row.entryID, assignment("p1", "t1"), row.duration, QStringLiteral("Notes"), true, std::nullopt)));
        EXPECT_EQ(model->state().lastError, row.expected);
        EXPECT_EQ(model->state().isActionBusy, wasBusy);
    }
    EXPECT_TRUE(remote.calls().empty());
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 0);
}

// For a running entry the duration is never sent, whatever is given (0, 5400, −5 or none), and the
// task id is always present, even when empty.
TEST_F(TrackerAppModelEditsTest, ARunningEntryIsEditedWithoutItsDurationAndTheTaskIsAlwaysSent)
{
    buildRecorded();
    const Instant now = clock.now();
    // The running entry is known only as the current entry.
    const TimeEntry running = entry("entry-2", now.subtractSeconds(qint64(600)));
    TrackerAppModelProbe::writer(*model).setCurrentEntry(running);
    for (const std::optional<qint64> duration :
        { std::optional<qint64>(0), std::optional<qint64>(5400), std::optional<qint64>(-5), std::optional<qint64>() }) {
        // −1 labels the row without a duration.
        SCOPED_TRACE(duration ? *duration : -1);
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        // A project without tasks: the empty task id is still sent.
        StartedTask<bool> edit = held(model->updateManualEntry(QStringLiteral("entry-2"), assignment("p2", ""),
                                          duration, QStringLiteral("Design review"), false, std::nullopt),
            "updateManual");
        ASSERT_FALSE(recorder.patches.empty());
        const TimeEntryPatchRequest& patch = recorder.patches.back();
        EXPECT_EQ(patch,
            TimeEntryPatchRequest({ .projectID = "p2",
                .taskID = QString(),
                .note = "Design review",
                .isBillable = false,
                .workDate = calendar().startOfDay(now) }));
        // has_value separates an empty task id that is sent from one that is left out.
        EXPECT_TRUE(patch.taskID.has_value());
        EXPECT_FALSE(patch.durationSeconds);

        TimeEntry updated = running;
        updated.projectID = QStringLiteral("p2");
        updated.taskID = QString();
        updated.note = QStringLiteral("Design review");
        remote.answer("updateManual", updated);
        // Each iteration ends its command, so the next starts with the model not busy.
        EXPECT_TRUE(finish(edit));
        // A running entry comes back as the current entry.
        EXPECT_EQ(model->state().currentEntry, updated);
        EXPECT_FALSE(model->state().lastError);
    }
}

// A chosen date is reduced to its day's start. Without one, the date is looked up by entry id,
// today's list before the week's, then the current entry, and otherwise today. Worked case:
// "entry-b" is noon today in today's list but yesterday in the week's, so the start of today wins.
TEST_F(TrackerAppModelEditsTest, TheWorkDateIsTheStartOfTheChosenDayInTheOrganisationsZone)
{
    buildRecorded();
    const Instant now = clock.now();
    // Noon of today's calendar day; whole-day offsets from it stay at noon, away from day
    // boundaries.
    const Instant noon = calendar().startOfDay(now).addSeconds(qint64(12 * 3600));
    const Instant twoDaysAgo = noon.subtractSeconds(qint64(2 * 86'400));
    const Instant yesterday = noon.subtractSeconds(qint64(86'400));
    // Entries whose work dates are not midnights, so that the reduction to a day's start shows.
    TimeEntry inWeek = entry("entry-w", twoDaysAgo, 1800);
    inWeek.workDate = twoDaysAgo.addSeconds(qint64(3 * 3600));
    TimeEntry todaysCopy = entry("entry-b", noon.subtractSeconds(qint64(7200)), 1800);
    todaysCopy.workDate = noon;
    TimeEntry weeksCopy = todaysCopy;
    weeksCopy.workDate = yesterday;
    TimeEntry current = entry("entry-c", yesterday, 900);
    current.workDate = yesterday.addSeconds(qint64(60));
    TrackerAppModelProbe::writer(*model).setTodayEntries({ todaysCopy });
    TrackerAppModelProbe::writer(*model).setWeekEntries({ inWeek, weeksCopy });
    TrackerAppModelProbe::writer(*model).setCurrentEntry(current);

    const struct {
        const char* situation;
        QString entryID;
        std::optional<Instant> workDate;
        Instant expected;
    } cases[] = {
        { "the chosen date", "entry-w", yesterday.addSeconds(qint64(5 * 3600)), calendar().startOfDay(yesterday) },
        { "the week's entry", "entry-w", std::nullopt, calendar().startOfDay(twoDaysAgo) },
        { "today's copy before the week's", "entry-b", std::nullopt, calendar().startOfDay(noon) },
        { "the current entry", "entry-c", std::nullopt, calendar().startOfDay(yesterday) },
        // Singapore's midnight of the clock's day: 2023-11-15 00:00 +08:00.
        { "unknown entry: today", "entry-9", std::nullopt, Instant::fromUnix(1'699'977'600) },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        StartedTask<bool> edit = held(model->updateManualEntry(row.entryID, assignment("p1", "t1"), 2700,
                                          QStringLiteral("Planning"), true, row.workDate),
            "updateManual");
        ASSERT_FALSE(recorder.patches.empty());
        EXPECT_EQ(recorder.patches.back().workDate, row.expected);
        EXPECT_EQ(recorder.patches.back().durationSeconds, 2700);
        // subject is the entry id the call targets.
        EXPECT_EQ(remote.calls().back().subject, row.entryID);
        // Failing each row with a validation error ends the command, so the next row can start.
        remote.fail("updateManual", APIError::validation(QStringLiteral("Not today.")));
        EXPECT_FALSE(finish(edit));
        // A refusal is recorded as a conflict, which does not hold the next edit back.
        EXPECT_EQ(model->state().lastError, QStringLiteral("Not today."));
    }
}

// A success replaces the entry in both lists in place and keeps their order; a deletion removes it
// from both. Each command raises the action generation by one (1, then 2), sends a canonical UUID
// as its idempotency key, clears lastError and busy, and leaves the queue empty.
TEST_F(TrackerAppModelEditsTest, ASuccessReplacesOrRemovesTheEntryInBothLists)
{
    buildRecorded();
    const Instant now = clock.now();
    const TimeEntry earlier = entry("entry-0", now.subtractSeconds(qint64(86'400)), 600);
    const TimeEntry first = entry("entry-1", now.subtractSeconds(qint64(7200)), 1800);
    const TimeEntry second = entry("entry-2", now.subtractSeconds(qint64(3600)), 900);
    TrackerAppModelProbe::writer(*model).setTodayEntries({ first, second });
    TrackerAppModelProbe::writer(*model).setWeekEntries({ earlier, first, second });
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);

    StartedTask<bool> edit = held(model->updateManualEntry(QStringLiteral("entry-1"), assignment("p1", "t1"), 5400,
                                      QStringLiteral("Longer"), true, std::nullopt),
        "updateManual");
    EXPECT_TRUE(model->state().isActionBusy);
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 1);
    ASSERT_TRUE(remote.calls().back().idempotencyKey);
    EXPECT_TRUE(isCanonicalUuidText(*remote.calls().back().idempotencyKey));
    TimeEntry edited = first;
    edited.note = QStringLiteral("Longer");
    edited.durationSeconds = 5400;
    remote.answer("updateManual", edited);
    EXPECT_TRUE(finish(edit));
    EXPECT_EQ(model->state().todayEntries, (std::vector<TimeEntry> { edited, second }));
    EXPECT_EQ(model->state().weekEntries, (std::vector<TimeEntry> { earlier, edited, second }));
    EXPECT_FALSE(model->state().lastError);
    EXPECT_FALSE(model->state().isActionBusy);

    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    StartedTask<bool> deletion = held(model->deleteEntry(second), "deleteEntry");
    EXPECT_TRUE(model->state().isActionBusy);
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 2);
    EXPECT_EQ(remote.calls().back().subject, second.id);
    ASSERT_TRUE(remote.calls().back().idempotencyKey);
    EXPECT_TRUE(isCanonicalUuidText(*remote.calls().back().idempotencyKey));
    remote.answer("deleteEntry");
    EXPECT_TRUE(finish(deletion));
    EXPECT_EQ(model->state().todayEntries, (std::vector<TimeEntry> { edited }));
    EXPECT_EQ(model->state().weekEntries, (std::vector<TimeEntry> { earlier, edited }));
    EXPECT_FALSE(model->state().lastError);
    EXPECT_FALSE(model->state().isActionBusy);
    EXPECT_TRUE(TrackerAppModelProbe::queue(*model).state().pending.empty());
}

// The server's answer arrives after a sign-out. The command then reports false, both lists stay as
// they were, lastError keeps what the sign-out left, and busy is cleared.
TEST_F(TrackerAppModelEditsTest, ASuccessAfterASignOutChangesNothing)
{
    for (const bool deletion : { false, true }) {
        SCOPED_TRACE(deletion ? "deletion" : "edit");
        rebuildRecorded();
        const Instant now = clock.now();
        const TimeEntry stopped = entry("entry-1", now.subtractSeconds(qint64(3600)), 1800);
        TrackerAppModelProbe::writer(*model).setTodayEntries({ stopped });
        TrackerAppModelProbe::writer(*model).setWeekEntries({ stopped });

        std::optional<StartedTask<bool>> command;
        if (deletion)
            command.emplace(held(model->deleteEntry(stopped), "deleteEntry"));
        else
            command.emplace(held(model->updateManualEntry(QStringLiteral("entry-1"), assignment("p1", "t1"), 600,
                                     QStringLiteral("Shorter"), true, std::nullopt),
                "updateManual"));
        signOut();
        // Taken from the state, so the later comparison does not depend on the sign-out's text.
        const std::optional<QString> signOutMessage = model->state().lastError;

        if (deletion) {
            remote.answer("deleteEntry");
        } else {
            TimeEntry edited = stopped;
            edited.durationSeconds = 600;
            remote.answer("updateManual", edited);
        }
        EXPECT_FALSE(finish(*command));
        EXPECT_EQ(model->state().todayEntries, std::vector<TimeEntry> { stopped });
        EXPECT_EQ(model->state().weekEntries, std::vector<TimeEntry> { stopped });
        EXPECT_EQ(model->state().lastError, signOutMessage);
        EXPECT_FALSE(model->state().isActionBusy);
    }
}

// Offline, 503 and rate-limited failures are kept as pending actions, and the command returns true
// with a queued message. A validation refusal is not kept but is recorded as a conflict and shown.
// A 404 is only shown. In every case today's list is unchanged and busy is cleared.
TEST_F(TrackerAppModelEditsTest, AFailedCallIsKeptForReplayUnderItsKeyOrReported)
{
    enum class Command { edit, deletion };
    const struct {
        Command command;
        APIError error;
        bool kept;
        QString message;
    } cases[] = {
        { Command::deletion, APIError::offline(), true, kQueuedText },
        { Command::edit, APIError::server(503, QStringLiteral("Down")), true, kQueuedText },
        { Command::edit, APIError::rateLimited(30), true,
            QStringLiteral("Tallyfern is busy. This action is queued and will retry shortly.") },
        { Command::deletion, APIError::validation(QStringLiteral("That week is locked.")), false,
            QStringLiteral("That week is locked.") },
        { Command::edit, APIError::server(404, QStringLiteral("Not found")), false,
            QStringLiteral("Server error (404): Not found") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message.toStdString());
        rebuildRecorded();
        const Instant now = clock.now();
        const TimeEntry stopped = entry("entry-1", now.subtractSeconds(qint64(3600)), 1800);
        TrackerAppModelProbe::writer(*model).setTodayEntries({ stopped });
        const bool deletion = row.command == Command::deletion;
        const char* operation = deletion ? "deleteEntry" : "updateManual";

        StartedTask<bool> command = deletion
            ? held(model->deleteEntry(stopped), operation)
            : held(model->updateManualEntry(QStringLiteral("entry-1"), assignment("p1", "t1"), 2700,
                       QStringLiteral("Shorter"), true, std::nullopt),
                operation);
        // The key is taken from the held call before it fails, for comparison with the saved
        // action.
        const QString key = *remote.calls().back().idempotencyKey;
        remote.fail(operation, row.error);
        EXPECT_EQ(finish(command), row.kept);
        EXPECT_EQ(model->state().lastError, row.message);
        EXPECT_FALSE(model->state().isActionBusy);
        EXPECT_EQ(model->state().todayEntries, std::vector<TimeEntry> { stopped });

        const OfflineQueueState saved = TrackerAppModelProbe::queue(*model).state();
        // The action to inspect: the pending one when kept, the conflict's action after a
        // validation refusal, and none after a plain server error.
        const std::vector<QueuedAction> recorded = row.kept ? saved.pending
            : saved.conflicts.empty()                       ? std::vector<QueuedAction> {}
                                                            : std::vector<QueuedAction> { saved.conflicts[0].action };
        if (!row.kept) {
            EXPECT_TRUE(saved.pending.empty());
            // A validation refusal is recorded as a conflict; a plain server error is only shown.
            EXPECT_EQ(saved.conflicts.size(), row.error.kind() == APIError::Kind::validation ? 1u : 0u);
            // A plain server error leaves nothing to inspect.
            if (recorded.empty())
                continue;
        }
        ASSERT_EQ(recorded.size(), 1u);
        const QueuedAction& action = recorded[0];
        // The key sent is the action's identity, so a replay sends it again.
        EXPECT_EQ(action.idempotencyKey(), key);
        EXPECT_EQ(action.kind, deletion ? ActionKind::deleteEntry : ActionKind::manualEdit);
        // The clock does not move during the row, so the action's creation time equals now.
        EXPECT_EQ(action.createdAt, now);
        EXPECT_EQ(action.expectedEntryID, stopped.id);
        EXPECT_EQ(action.ownerUserID, QStringLiteral("user-7"));
        EXPECT_EQ(action.attempts, 0);
        // requestData is decoded with the organisation's settings. A deletion stores a StopAction
        // holding only the entry id; an edit stores the exact patch that was sent.
        const JsonDecoder decoder = JsonDecoder::timeTracker(model->state().organizationTimeSettings);
        if (deletion)
            EXPECT_EQ(decoder.decode<StopAction>(action.requestData), StopAction { stopped.id });
        else
            EXPECT_EQ(decoder.decode<TimeEntryPatchRequest>(action.requestData), recorder.patches.back());
    }
}

// On the offline layer, a deletion needs the offline owner to be ready. Until then editing is
// blocked with the sync-first text. Once ready, the deletion goes through the layer, which calls
// the server's delete and then reloads a snapshot before the command ends.
TEST_F(TrackerAppModelEditsTest, OnTheOfflineLayerADeletionNeedsTheOwnerAndGoesThroughTheLayer)
{
    buildOffline();
    const Instant now = clock.now();
    const TimeEntry stopped = entry("entry-1", now.subtractSeconds(qint64(3600)), 1800);
    TrackerAppModelProbe::writer(*model).setTodayEntries({ stopped });

    TrackerAppModelProbe::setOfflineOwnerReady(*model, false);
    EXPECT_FALSE(model->canEditTime());
    EXPECT_FALSE(runTask(model->deleteEntry(stopped)));
    EXPECT_EQ(model->state().lastError, kSyncFirstText);
    TrackerAppModelProbe::setOfflineOwnerReady(*model, true);
    ASSERT_TRUE(model->canEditTime());

    // The owner is ready now, so this deletion reaches the server's delete call.
    StartedTask<bool> deletion = held(model->deleteEntry(stopped), "deleteEntry");
    remote.answer("deleteEntry");
    // The layer reloads the server's state before it answers.
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
    // The reloaded server state is answered at the current time, after which the command can
    // finish.
    remote.answer("snapshot", offlinetest::serverState(clock.now()));
    EXPECT_TRUE(finish(deletion));
    // The deleted entry leaves today's list.
    EXPECT_TRUE(model->state().todayEntries.empty());
    EXPECT_FALSE(model->state().lastError);
    EXPECT_FALSE(model->state().isActionBusy);
}

} // namespace
