#include "TrackerAppModel.h"

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "CanonicalUuid.h"
#include "HeldSyncTransport.h"
#include "IdleMonitor.h"
#include "JsonCoders.h"
#include "LongTimerStretch.h"
#include "OfflineActionQueue.h"
#include "ProcessEvents.h"
#include "RecordingTrackingAPI.h"
#include "RunTask.h"
#include "StartedTask.h"
#include "TrackerAppModelCommandTestBed.h"
#include "TrackerAppModelProbe.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

const QString kEarlierError = QStringLiteral("An earlier message.");
const QString kSyncFirstText = QStringLiteral("Connect and sync saved time before editing time.");
const QString kQueuedOfflineText = QStringLiteral("Offline. This action is queued and will retry automatically.");

class TrackerAppModelIdleResolutionTest : public TrackerAppModelCommandTestBed {
protected:
    // The plain command path, with the held server behind the recording interface.
    void buildRecorded()
    {
        customTrackingAPI = &recorded;
        build();
        settle();
        answerInitialRefresh();
    }

    // A fresh model for the next case of a table, with nothing left from the last one.
    void rebuild()
    {
        model.reset();
        QDir(dataFolder).removeRecursively();
        store->clear();
        recorded.idleRequests.clear();
        recorded.idleKeys.clear();
        buildRecorded();
    }

    // "entry-1" of timer "timer-1", version "v7", running for the last hour.
    TimeEntry runningEntry() const
    {
        return offlinetest::runningEntry("entry-1", "timer-1", clock.now().subtractSeconds(qint64(3600)));
    }

    // Ten minutes of idle time that ended a minute ago, detected then, not yet marked as returned.
    IdlePrompt promptFor(const TimeEntry& entry) const
    {
        IdlePrompt prompt(FakeUuidSource::nth(500), entry.id, 600, clock.now().subtractSeconds(qint64(60)));
        prompt.observedFrom = clock.now().subtractSeconds(qint64(660));
        prompt.timerVersion = entry.offlineVersion;
        return prompt;
    }

    void show(const TimeEntry& entry, const IdlePrompt& prompt)
    {
        TrackerAppModelProbe::writer(*model).setCurrentEntry(entry);
        TrackerAppModelProbe::writer(*model).setIdlePrompt(prompt);
    }

    // Starts the decision and waits until its refresh asks the server (or it ended without one).
    StartedTask<void> begin(
        IdleResolution resolution, bool stopTimer = false, std::optional<Assignment> replacement = std::nullopt)
    {
        StartedTask<void> task(model->resolveIdle(resolution, stopTimer, std::move(replacement)));
        EXPECT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1 || task.done(); }));
        return task;
    }

    // Answers the refresh with the server's running entry and waits until the decision reaches
    // the server (true) or ends without a call.
    bool answerRefresh(StartedTask<void>& task, const std::optional<TimeEntry>& current)
    {
        remote.answer("snapshot", offlinetest::serverState(clock.now(), QStringLiteral("rev-2"), current));
        EXPECT_TRUE(processEventsUntil([&] { return remote.held("resolveIdle") == 1 || task.done(); }));
        return remote.held("resolveIdle") == 1;
    }

    void finish(StartedTask<void>& task)
    {
        ASSERT_TRUE(processEventsUntil([&] { return task.done(); }));
        task.result();
    }

    // Lets the idle monitor allow a prompt for `entryID`, as its poll does when the user is away.
    void markPrompted(const QString& entryID)
    {
        idleSource->reading = 90s;
        idleMonitor.configure(60, 30);
        idleMonitor.start();
        ASSERT_TRUE(idleMonitor.shouldPrompt(entryID));
        ASSERT_EQ(idleMonitor.lastPromptEntryID(), entryID);
    }

    std::optional<QString> stretchRecord() const
    {
        const QString key = LongTimerStretch::key(QStringLiteral("user-7"));
        return store->contains(key) ? std::optional<QString>(store->value(key).toString()) : std::nullopt;
    }

    // The offline layer keeps the saved prompts while every call reaches the held server past it,
    // as a replayed decision does in the application (it goes to the HTTP client directly).
    void buildBesideLayer(const TimeEntry& running)
    {
        customTrackingAPI = &remote;
        customOfflineLayer = &layer;
        build();
        settle();
        answerInitialRefresh(std::optional<std::optional<TimeEntry>>(running));
        // The layer's baseline for the signed-in owner, as its first snapshot seals it.
        StartedTask<TrackerSnapshot> baseline(layer.snapshot());
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        remote.answer("snapshot", offlinetest::serverState(clock.now(), QStringLiteral("rev-1"), running));
        ASSERT_TRUE(processEventsUntil([&] { return baseline.done(); }));
        remote.forgetCalls();
    }

    // Shows `prompt` of `entry`, saved in the layer, and starts the decision until its refresh is
    // answered and it reaches the server. The refresh reads the saved prompt, with the moment the
    // user came back to decide.
    StartedTask<void> decideSaved(const TimeEntry& entry, const IdlePrompt& prompt, IdleResolution resolution)
    {
        layer.rememberIdle(prompt);
        show(entry, prompt);
        StartedTask<void> task = begin(resolution);
        EXPECT_TRUE(answerRefresh(task, entry));
        EXPECT_EQ(model->state().savedIdlePrompts.size(), 1u);
        if (!model->state().savedIdlePrompts.empty()) {
            EXPECT_EQ(model->state().savedIdlePrompts[0].id, prompt.id);
        }
        return task;
    }

    // A refresh the server answers with `running` still running.
    void refreshShowing(const TimeEntry& running)
    {
        StartedTask<void> refresh(model->refresh());
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        remote.answer("snapshot", offlinetest::serverState(clock.now(), QStringLiteral("rev-2"), running));
        finish(refresh);
    }

    RecordingTrackingAPI recorded { remote };
};

TEST_F(TrackerAppModelIdleResolutionTest, TheDecisionIsCheckedAgainstAFreshStateAndSentWithBothFlagsHeld)
{
    buildRecorded();
    const TimeEntry entry = runningEntry();
    const IdlePrompt prompt = promptFor(entry);
    show(entry, prompt);
    const Instant decidedAt = clock.now();

    // Every change of the two flags, in order.
    std::vector<std::pair<bool, bool>> flags;
    QObject::connect(model.get(), &TrackerAppModel::changed, model.get(),
        [&] { flags.emplace_back(model->state().isResolvingIdle, model->state().isActionBusy); });

    const Assignment other = offlinetest::assignment("p2", "t9");
    StartedTask<void> task = begin(IdleResolution::keep, false, other);
    ASSERT_EQ(remote.held("snapshot"), 1);
    EXPECT_TRUE(model->state().isResolvingIdle);
    EXPECT_FALSE(model->state().isActionBusy);
    // The user came back when deciding; the next poll may be later.
    ASSERT_TRUE(model->state().idlePrompt);
    EXPECT_EQ(model->state().idlePrompt->returnedAt, decidedAt);

    // A second decision while the first one waits returns at once, changing nothing.
    const int before = changes;
    runTask(model->resolveIdle(IdleResolution::remove, true, std::nullopt));
    EXPECT_EQ(changes, before);
    EXPECT_EQ(remote.count("snapshot"), 1);

    clock.advance(2s);
    ASSERT_TRUE(answerRefresh(task, entry));
    EXPECT_TRUE(model->state().isResolvingIdle);
    EXPECT_TRUE(model->state().isActionBusy);
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 1);

    // The timer's id names the entry; keep sends no replacement even when one is passed.
    IdleResolutionRequest expected(QStringLiteral("timer-1"), 660, IdleResolution::keep);
    expected.expectedVersion = QStringLiteral("v7");
    expected.idleStartedAt = *prompt.observedFrom;
    expected.idleEndedAt = decidedAt;
    expected.stopTimer = false;
    ASSERT_EQ(recorded.idleRequests.size(), 1u);
    EXPECT_EQ(recorded.idleRequests[0], expected);
    EXPECT_TRUE(isCanonicalUuidText(recorded.idleKeys[0]));

    markPrompted(entry.id);
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    TimeEntry answered = entry;
    answered.offlineVersion = QStringLiteral("v8");
    remote.answer("resolveIdle", answered);
    finish(task);

    EXPECT_EQ(model->state().currentEntry, answered);
    EXPECT_FALSE(model->state().idlePrompt);
    EXPECT_FALSE(model->state().lastError);
    EXPECT_FALSE(idleMonitor.lastPromptEntryID());
    EXPECT_TRUE(TrackerAppModelProbe::queue(*model).state().pending.empty());
    // The stretch the decision settled is not reminded about.
    EXPECT_EQ(stretchRecord(), LongTimerStretch::identity(entry.id, entry.startedAt));

    // Resolving is held over both waits, busy only around the server call, and resolving ends last.
    std::vector<std::pair<bool, bool>> transitions;
    for (const auto& state : flags) {
        if (transitions.empty() || transitions.back() != state)
            transitions.push_back(state);
    }
    const std::vector<std::pair<bool, bool>> expectedTransitions { { true, false }, { true, true }, { true, false },
        { false, false } };
    EXPECT_EQ(transitions, expectedTransitions);
    ASSERT_GE(flags.size(), 2u);
    EXPECT_TRUE(flags[flags.size() - 2].first);
}

TEST_F(TrackerAppModelIdleResolutionTest, RefusalsEndWithTheirMessageInTheOrderOfTheChecks)
{
    const QUuid replacingID = FakeUuidSource::nth(501);
    const struct {
        const char* situation;
        // Before the decision, and while its refresh waits for the server.
        std::function<void()> arrange;
        std::function<void()> duringRefresh;
        bool refreshes;
        IdleResolution resolution;
        std::optional<QString> message;
        // The server's running entry in that refresh; "entry-1" when true.
        bool serverShowsEntry = true;
    } cases[] = {
        { "a command runs", [&] { TrackerAppModelProbe::writer(*model).setIsActionBusy(true); }, nullptr, false,
            IdleResolution::keep, kEarlierError },
        { "a decision is being sent", [&] { TrackerAppModelProbe::writer(*model).setIsResolvingIdle(true); }, nullptr,
            false, IdleResolution::keep, kEarlierError },
        { "saved actions wait to sync",
            [&] {
                OfflineQueueState state;
                state.pending.push_back(QueuedAction { .id = FakeUuidSource::nth(600),
                    .kind = ActionKind::stop,
                    .createdAt = clock.now(),
                    .requestData = QByteArrayLiteral(R"({"entryID":"entry-0"})"),
                    .expectedEntryID = std::nullopt,
                    .ownerUserID = QStringLiteral("user-7"),
                    .attempts = 0 });
                TrackerAppModelProbe::writer(*model).setQueueState(state);
            },
            nullptr, false, IdleResolution::keep, kSyncFirstText },
        { "offline time waits to sync", [&] { TrackerAppModelProbe::writer(*model).setOfflinePendingCount(1); },
            nullptr, false, IdleResolution::keep, kSyncFirstText },
        // The sign-in test comes after the sync test: an expired session is told to sync.
        { "the session expired",
            [&] {
                TrackerAppModelProbe::setAuthState(
                    *model, AuthState::signedIn(trackerTestSession(clock.now().subtractSeconds(qint64(1)))));
            },
            nullptr, false, IdleResolution::keep, kSyncFirstText },
        { "no prompt", [&] { TrackerAppModelProbe::writer(*model).setIdlePrompt(std::nullopt); }, nullptr, false,
            IdleResolution::keep, kEarlierError },
        { "a prompt of another entry",
            [&] {
                IdlePrompt other = *model->state().idlePrompt;
                other.entryID = QStringLiteral("entry-9");
                TrackerAppModelProbe::writer(*model).setIdlePrompt(other);
            },
            nullptr, false, IdleResolution::keep, kEarlierError },
        // From here the refresh has run, and a good refresh clears the earlier message.
        { "a saved action came to light",
            [&] {
                TrackerAppModelProbe::queue(*model).enqueue(QueuedAction { .id = FakeUuidSource::nth(601),
                    .kind = ActionKind::stop,
                    .createdAt = clock.now(),
                    .requestData = QByteArrayLiteral(R"({"entryID":"entry-0"})"),
                    .expectedEntryID = std::nullopt,
                    .ownerUserID = QStringLiteral("user-7"),
                    .attempts = 0 });
            },
            nullptr, true, IdleResolution::keep, kSyncFirstText },
        { "the server runs another entry", nullptr, nullptr, true, IdleResolution::keep, std::nullopt, false },
        { "the prompt was replaced meanwhile", nullptr,
            [&] {
                IdlePrompt replacing = *model->state().idlePrompt;
                replacing.id = replacingID;
                TrackerAppModelProbe::writer(*model).setIdlePrompt(replacing);
            },
            true, IdleResolution::keep, std::nullopt },
        { "reassign without an assignment", nullptr, nullptr, true, IdleResolution::reassign,
            QStringLiteral("Choose the assignment for the idle time first.") },
        { "under a second of idle time",
            [&] {
                IdlePrompt brief = *model->state().idlePrompt;
                brief.returnedAt = brief.observedFrom->addSeconds(0.4);
                TrackerAppModelProbe::writer(*model).setIdlePrompt(brief);
            },
            nullptr, true, IdleResolution::remove,
            QStringLiteral("This idle period is too short to correct. Refresh and review again.") },
        { "another command began meanwhile", nullptr,
            [&] { TrackerAppModelProbe::writer(*model).setIsActionBusy(true); }, true, IdleResolution::keep,
            std::nullopt },
    };
    bool first = true;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        if (first)
            buildRecorded();
        else
            rebuild();
        first = false;
        const TimeEntry entry = runningEntry();
        show(entry, promptFor(entry));
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        if (row.arrange)
            row.arrange();
        const std::optional<IdlePrompt> shown = model->state().idlePrompt;
        const bool wasResolving = model->state().isResolvingIdle;
        const bool wasBusy = model->state().isActionBusy;
        const int before = changes;

        StartedTask<void> task = begin(row.resolution);
        bool busyBeforeAnswer = wasBusy;
        if (row.refreshes) {
            ASSERT_EQ(remote.held("snapshot"), 1);
            if (row.duringRefresh)
                row.duringRefresh();
            busyBeforeAnswer = model->state().isActionBusy;
            TimeEntry other = entry;
            other.id = QStringLiteral("entry-2");
            other.timerID = QStringLiteral("timer-2");
            EXPECT_FALSE(answerRefresh(task, row.serverShowsEntry ? entry : other));
        }
        finish(task);

        EXPECT_EQ(model->state().lastError, row.message);
        EXPECT_EQ(remote.count("snapshot"), row.refreshes ? 1 : 0);
        EXPECT_EQ(remote.count("resolveIdle"), 0);
        EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 0);
        EXPECT_FALSE(stretchRecord());
        if (!row.refreshes && row.message == kEarlierError && (wasResolving || wasBusy)) {
            // Returned before anything else: not even the flags moved.
            EXPECT_EQ(changes, before);
            EXPECT_EQ(model->state().isResolvingIdle, wasResolving);
            EXPECT_EQ(model->state().isActionBusy, wasBusy);
            continue;
        }
        EXPECT_FALSE(model->state().isResolvingIdle);
        // The flag of a command that began meanwhile is that command's.
        EXPECT_EQ(model->state().isActionBusy, busyBeforeAnswer);
        // A refused prompt stays for another try (frozen at the moment of the decision).
        if (row.message && shown) {
            ASSERT_TRUE(model->state().idlePrompt);
            EXPECT_EQ(model->state().idlePrompt->id, shown->id);
        }
    }
}

TEST_F(TrackerAppModelIdleResolutionTest, ATimerChangedElsewhereKeepsThePromptWithTheNewVersionForASecondAttempt)
{
    buildRecorded();
    const TimeEntry entry = runningEntry();
    show(entry, promptFor(entry));
    TimeEntry changedElsewhere = entry;
    changedElsewhere.offlineVersion = QStringLiteral("v8");

    StartedTask<void> first = begin(IdleResolution::remove);
    EXPECT_FALSE(answerRefresh(first, changedElsewhere));
    finish(first);
    EXPECT_EQ(model->state().lastError,
        QStringLiteral("The timer changed elsewhere. Review the updated task before correcting idle time."));
    ASSERT_TRUE(model->state().idlePrompt);
    EXPECT_EQ(model->state().idlePrompt->timerVersion, QStringLiteral("v8"));
    EXPECT_EQ(model->state().idlePrompt->returnedAt, clock.now());
    EXPECT_FALSE(model->state().isResolvingIdle);
    EXPECT_FALSE(model->state().isActionBusy);
    EXPECT_EQ(remote.count("resolveIdle"), 0);

    // The user has seen the change; the same decision now goes out against the new version.
    StartedTask<void> second = begin(IdleResolution::remove);
    ASSERT_TRUE(answerRefresh(second, changedElsewhere));
    ASSERT_EQ(recorded.idleRequests.size(), 1u);
    EXPECT_EQ(recorded.idleRequests[0].expectedVersion, QStringLiteral("v8"));
    remote.answer("resolveIdle", changedElsewhere);
    finish(second);
    EXPECT_FALSE(model->state().idlePrompt);
    EXPECT_FALSE(model->state().lastError);
}

TEST_F(TrackerAppModelIdleResolutionTest, OnlyAReassignmentCarriesTheReplacementAndEverySuccessSettlesTheStretch)
{
    const Assignment replacement = offlinetest::assignment("p2", "t9");
    const struct {
        IdleResolution resolution;
        bool stopTimer;
        std::optional<Assignment> replacement;
        std::optional<QString> projectID;
        std::optional<QString> taskID;
    } cases[] = {
        { IdleResolution::keep, false, replacement, std::nullopt, std::nullopt },
        { IdleResolution::remove, false, replacement, std::nullopt, std::nullopt },
        { IdleResolution::remove, true, std::nullopt, std::nullopt, std::nullopt },
        { IdleResolution::reassign, false, replacement, QStringLiteral("p2"), QStringLiteral("t9") },
    };
    bool first = true;
    for (const auto& row : cases) {
        SCOPED_TRACE(idleResolutionText(row.resolution).toStdString() + (row.stopTimer ? ", stopping" : ""));
        if (first)
            buildRecorded();
        else
            rebuild();
        first = false;
        const TimeEntry entry = runningEntry();
        show(entry, promptFor(entry));

        StartedTask<void> task = begin(row.resolution, row.stopTimer, row.replacement);
        ASSERT_TRUE(answerRefresh(task, entry));
        ASSERT_EQ(recorded.idleRequests.size(), 1u);
        const IdleResolutionRequest& sent = recorded.idleRequests[0];
        EXPECT_EQ(sent.resolution, row.resolution);
        EXPECT_EQ(sent.replacementProjectID, row.projectID);
        EXPECT_EQ(sent.replacementTaskID, row.taskID);
        EXPECT_EQ(sent.stopTimer, row.stopTimer);

        // The server ends the entry at the last activity, or opens a new stretch after the idle
        // time: the record names the stretch that was running when the user decided.
        TimeEntry answered = entry;
        const Instant idleStart = *sent.idleStartedAt;
        answered.segments = { TimeEntrySegment(QStringLiteral("entry-1-s"), entry.startedAt, idleStart, qint64(2940)) };
        if (row.stopTimer) {
            answered.endedAt = idleStart;
            answered.durationSeconds = 2940;
        } else {
            answered.segments.push_back(TimeEntrySegment(QStringLiteral("entry-1-s2"), *sent.idleEndedAt));
        }
        remote.answer("resolveIdle", answered);
        finish(task);
        EXPECT_FALSE(model->state().idlePrompt);
        EXPECT_FALSE(model->state().lastError);
        EXPECT_FALSE(model->state().isActionBusy);
        EXPECT_FALSE(model->state().isResolvingIdle);
        EXPECT_EQ(stretchRecord(), LongTimerStretch::identity(entry.id, entry.startedAt));
        if (row.stopTimer) {
            EXPECT_FALSE(model->state().currentEntry);
            EXPECT_EQ(model->state().todayEntries, std::vector<TimeEntry> { answered });
        } else {
            EXPECT_EQ(model->state().currentEntry, answered);
        }
    }
}

TEST_F(TrackerAppModelIdleResolutionTest, TheMonitorMayPromptAgainOnlyForTheResolvedEntry)
{
    for (const QString& prompted : { QStringLiteral("entry-1"), QStringLiteral("entry-9") }) {
        SCOPED_TRACE(prompted.toStdString());
        if (prompted == QStringLiteral("entry-1"))
            buildRecorded();
        else
            rebuild();
        const TimeEntry entry = runningEntry();
        show(entry, promptFor(entry));
        StartedTask<void> task = begin(IdleResolution::keep);
        ASSERT_TRUE(answerRefresh(task, entry));
        markPrompted(prompted);
        // The answer leaves the prompt fitting the entry: nothing else clears the monitor's mark.
        remote.answer("resolveIdle", entry);
        finish(task);
        EXPECT_FALSE(model->state().idlePrompt);
        EXPECT_EQ(
            idleMonitor.lastPromptEntryID(), prompted == entry.id ? std::nullopt : std::optional<QString>(prompted));
        idleMonitor.stop();
        idleSource->reading.reset();
    }
}

TEST_F(TrackerAppModelIdleResolutionTest, AFailedCallIsKeptOrReportedAndOnlyAPassingFailureClearsThePrompt)
{
    const struct {
        APIError error;
        bool transient;
        QString message;
    } cases[] = {
        { APIError::offline(), true, kQueuedOfflineText },
        { APIError::server(503, QStringLiteral("Unavailable")), true, kQueuedOfflineText },
        { APIError::rateLimited(30), true,
            QStringLiteral("Tallyfern is busy. This action is queued and will retry shortly.") },
        { APIError::validation(QStringLiteral("The idle period overlaps another entry.")), false,
            QStringLiteral("The idle period overlaps another entry.") },
        { APIError::server(404, QStringLiteral("Not found")), false, QStringLiteral("Server error (404): Not found") },
    };
    bool first = true;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message.toStdString());
        if (first)
            buildRecorded();
        else
            rebuild();
        first = false;
        const TimeEntry entry = runningEntry();
        show(entry, promptFor(entry));
        const Instant decidedAt = clock.now();

        StartedTask<void> task = begin(IdleResolution::remove, true);
        ASSERT_TRUE(answerRefresh(task, entry));
        markPrompted(entry.id);
        remote.fail("resolveIdle", row.error);
        finish(task);

        EXPECT_EQ(model->state().lastError, row.message);
        EXPECT_FALSE(model->state().isResolvingIdle);
        EXPECT_FALSE(model->state().isActionBusy);
        EXPECT_EQ(model->state().currentEntry, entry);
        EXPECT_FALSE(stretchRecord());
        EXPECT_EQ(model->state().idlePrompt.has_value(), !row.transient);
        EXPECT_EQ(idleMonitor.lastPromptEntryID().has_value(), !row.transient);

        const std::vector<QueuedAction>& pending = TrackerAppModelProbe::queue(*model).state().pending;
        ASSERT_EQ(pending.size(), row.transient ? 1u : 0u);
        if (row.transient) {
            // Kept under the key it was sent with: the action's id in upper case. The request
            // names the timer, the action the entry.
            const QueuedAction& action = pending[0];
            EXPECT_EQ(recorded.idleKeys[0], action.id.toString(QUuid::WithoutBraces).toUpper());
            EXPECT_EQ(action.kind, ActionKind::idleResolution);
            EXPECT_EQ(action.createdAt, decidedAt);
            EXPECT_EQ(action.expectedEntryID, QStringLiteral("entry-1"));
            EXPECT_EQ(action.ownerUserID, QStringLiteral("user-7"));
            EXPECT_EQ(action.attempts, 0);
            const IdleResolutionRequest saved = JsonDecoder::timeTracker(model->state().organizationTimeSettings)
                                                    .decode<IdleResolutionRequest>(action.requestData);
            EXPECT_EQ(saved, recorded.idleRequests[0]);
            EXPECT_EQ(saved.entryID, QStringLiteral("timer-1"));
        }
        idleMonitor.stop();
        idleSource->reading.reset();
    }
}

// A decision kept for replay takes its prompt out of the offline store too: shown again by a
// refresh it could be neither answered nor dismissed while the decision waits, and answered a
// second time once the decision has gone out.
TEST_F(TrackerAppModelIdleResolutionTest, AKeptDecisionsPromptDoesNotComeBackAndIsForgottenOnceReplayed)
{
    const TimeEntry entry = runningEntry();
    buildBesideLayer(entry);
    const IdlePrompt prompt = promptFor(entry);
    StartedTask<void> task = decideSaved(entry, prompt, IdleResolution::remove);
    ASSERT_FALSE(HasFailure());
    remote.fail("resolveIdle", APIError::offline());
    finish(task);
    EXPECT_EQ(model->state().lastError, kQueuedOfflineText);
    ASSERT_EQ(TrackerAppModelProbe::queue(*model).state().pending.size(), 1u);
    EXPECT_TRUE(layer.status().idlePrompts.empty());
    EXPECT_TRUE(model->state().savedIdlePrompts.empty());
    EXPECT_EQ(model->state().offlineIdleCount, 0);

    refreshShowing(entry);
    EXPECT_FALSE(model->state().idlePrompt);
    EXPECT_TRUE(model->state().savedIdlePrompts.empty());

    // A copy the store still holds (it could not be forgotten then, or an earlier run kept it)
    // shows again, and goes once the replayed decision has reached the server.
    layer.rememberIdle(prompt);
    refreshShowing(entry);
    ASSERT_TRUE(model->state().idlePrompt);
    StartedTask<void> pass(TrackerAppModelProbe::reconcileNow(*model, TrackerAppModelProbe::responseContext(*model)));
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("resolveIdle") == 1; }));
    remote.answer("resolveIdle", entry);
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
    EXPECT_TRUE(layer.status().idlePrompts.empty());
    remote.answer("snapshot", offlinetest::serverState(clock.now(), QStringLiteral("rev-3"), entry));
    finish(pass);
    EXPECT_TRUE(TrackerAppModelProbe::queue(*model).state().pending.empty());
    EXPECT_FALSE(model->state().idlePrompt);
    EXPECT_TRUE(model->state().savedIdlePrompts.empty());
    EXPECT_EQ(remote.count("resolveIdle"), 2);
}

TEST_F(TrackerAppModelIdleResolutionTest, AnAnsweredDecisionForgetsItsSavedPromptAtOnce)
{
    const TimeEntry entry = runningEntry();
    buildOffline(entry);
    StartedTask<void> task = decideSaved(entry, promptFor(entry), IdleResolution::keep);
    ASSERT_FALSE(HasFailure());
    remote.answer("resolveIdle", entry);
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1 || task.done(); }));
    if (remote.held("snapshot") == 1)
        remote.answer("snapshot", offlinetest::serverState(clock.now(), QStringLiteral("rev-3"), entry));
    finish(task);

    // The layer forgot the settled prompt; the model must not go on showing it as saved time to
    // review until some later refresh.
    EXPECT_TRUE(layer.status().idlePrompts.empty());
    EXPECT_TRUE(model->state().savedIdlePrompts.empty());
    EXPECT_EQ(model->state().offlineIdleCount, 0);
    EXPECT_FALSE(model->state().idlePrompt);
}

TEST_F(TrackerAppModelIdleResolutionTest, AnAnswerArrivingAfterASignOutChangesNothing)
{
    for (const bool fails : { false, true }) {
        SCOPED_TRACE(fails ? "failed" : "answered");
        if (!fails)
            buildRecorded();
        else
            rebuild();
        const TimeEntry entry = runningEntry();
        show(entry, promptFor(entry));
        StartedTask<void> task = begin(IdleResolution::keep);
        ASSERT_TRUE(answerRefresh(task, entry));
        signOut();
        EXPECT_FALSE(model->state().idlePrompt);
        const std::optional<QString> signOutMessage = model->state().lastError;

        if (fails) {
            remote.fail("resolveIdle", APIError::offline());
        } else {
            TimeEntry answered = entry;
            answered.offlineVersion = QStringLiteral("v8");
            remote.answer("resolveIdle", answered);
        }
        finish(task);
        EXPECT_EQ(model->state().currentEntry, entry);
        EXPECT_FALSE(model->state().idlePrompt);
        EXPECT_EQ(model->state().lastError, signOutMessage);
        EXPECT_FALSE(stretchRecord());
        EXPECT_FALSE(model->state().isActionBusy);
        EXPECT_FALSE(model->state().isResolvingIdle);
        // A failed decision is still kept for the user who made it.
        const std::vector<QueuedAction>& pending = TrackerAppModelProbe::queue(*model).state().pending;
        ASSERT_EQ(pending.size(), fails ? 1u : 0u);
        if (fails) {
            EXPECT_EQ(pending[0].ownerUserID, QStringLiteral("user-7"));
        }
    }
}

TEST_F(TrackerAppModelIdleResolutionTest, AnInjectedOfflineLayerTakesAnEntryWithoutAVersion)
{
    TimeEntry entry = runningEntry();
    entry.offlineVersion.reset();
    buildOffline(entry);
    ASSERT_TRUE(model->canEditTime());
    show(entry, promptFor(entry));

    StartedTask<void> task = begin(IdleResolution::remove);
    ASSERT_TRUE(answerRefresh(task, entry));
    remote.answer("resolveIdle", entry);
    // The layer follows the decision with a new baseline of its own.
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1 || task.done(); }));
    if (remote.held("snapshot") == 1)
        remote.answer("snapshot", offlinetest::serverState(clock.now(), QStringLiteral("rev-3"), entry));
    finish(task);
    EXPECT_FALSE(model->state().idlePrompt);
    EXPECT_FALSE(model->state().lastError);
    EXPECT_FALSE(model->state().isResolvingIdle);
}

// The model's own offline layer over its own HTTP client: a decision needs the timer's version,
// which only the server's state brings.
TEST_F(TrackerAppModelIdleResolutionTest, TheModelsOwnLayerRefusesAnEntryWithoutAVersion)
{
    offlineStore.emplace(directory.filePath(QStringLiteral("offline-tracking")), offlinetest::kKey);
    build();
    settle();
    // The first refresh finds the server out of reach (with nothing saved, the layer has no state
    // to answer from); the state is then set as a good one leaves it, and the decision's own
    // refresh waits for a later turn.
    ASSERT_TRUE(processEventsUntil(
        [&] { return TrackerAppModelProbe::consecutiveSyncFailures(*model) == 1 && !model->state().isSyncing; }));
    TrackerAppModelProbe::setRetryNotBefore(*model, clock.now().addSeconds(qint64(60)));
    TrackerAppModelProbe::setIsOffline(*model, false);
    TrackerAppModelProbe::writer(*model).setOfflineSyncMessage(std::nullopt);
    TrackerAppModelProbe::writer(*model).setOfflinePendingCount(0);
    ASSERT_TRUE(model->canEditTime());
    ASSERT_FALSE(TrackerAppModelProbe::hasCustomAPI(*model));

    TimeEntry entry = runningEntry();
    entry.offlineVersion.reset();
    const IdlePrompt prompt = promptFor(entry);
    show(entry, prompt);
    runTask(model->resolveIdle(IdleResolution::remove, false, std::nullopt));
    EXPECT_EQ(
        model->state().lastError, QStringLiteral("Refresh to load the current timer before reviewing idle time."));
    ASSERT_TRUE(model->state().idlePrompt);
    EXPECT_EQ(model->state().idlePrompt->id, prompt.id);
    EXPECT_FALSE(model->state().isResolvingIdle);
    EXPECT_FALSE(model->state().isActionBusy);
    EXPECT_EQ(TrackerAppModelProbe::actionGeneration(*model), 0);
}

} // namespace
