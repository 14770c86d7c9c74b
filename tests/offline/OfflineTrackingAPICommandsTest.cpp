/*
 * Drives OfflineTrackingAPI's start, stop and restart commands while offline. Each test signs in
 * with a server baseline, moves a fake clock, runs commands and then reads the layer's state, its
 * sealed copy, its status and the calls on the held transport. Recorded events carry the server's
 * clock while returned entries show this computer's, so many expectations add or subtract the
 * server's offset. fillBatch and change write state directly through Access::persist, setting up
 * full batches, reviews or missing revisions in one step.
 */
#include "OfflineTrackingAPITestSupport.h"

#include <QDir>
#include <QFile>

using namespace tallyfern;
using namespace tallyfern::offlinetest;
using namespace std::chrono_literals;

namespace {

// Both are starts the baseline accepts; p1 with task t9, or with no task, is refused below.
const StartTimerRequest kStartP1({ .projectID = "p1", .taskID = QString("t1"), .note = "", .isBillable = true });
const StartTimerRequest kStartP2({ .projectID = "p2", .note = "planning" });

class OfflineTrackingAPICommands : public OfflineLayerTest {
protected:
    // A baseline taken at kStart on a server `offset` seconds ahead, with `running` as its timer.
    void signInAt(double offset, std::optional<TimeEntry> running = std::nullopt)
    {
        // The baseline's time is kStart plus `offset` while the fake clock reads kStart, so a
        // positive offset puts the server ahead, a negative one behind.
        signInWithBaseline(serverState(kStart.addSeconds(offset), QStringLiteral("rev-1"), std::move(running)));
    }

    // Fills the batch with `count` events without going through the commands.
    void fillBatch(qint64 count)
    {
        // Replaces any batch with `count` stop events with ids 0, 1, …; pending counts them, which
        // brings the limit tests near the cap at once.
        OfflineTrackingState filled = state();
        filled.batch = OfflineBatch { .id = "B", .revision = "rev-1" };
        for (qint64 i = 0; i < count; ++i)
            filled.batch->events.push_back(OfflineEvent { .id = QString::number(i), .kind = "stop", .at = kStart });
        Access::persist(m_api, filled);
    }

    // The layer's state with one field changed, sealed.
    template <class Change> void change(Change edit)
    {
        // Reads the current state, applies `edit` and persists the result.
        OfflineTrackingState changed = state();
        edit(changed);
        Access::persist(m_api, changed);
    }
};

} // namespace

TEST_F(OfflineTrackingAPICommands, AStartWhileATimerRunsRecordsItsStopThenTheStartAtOneInstant)
{
    const Instant serverNow = kStart.addSeconds(qint64(40));
    // Server 40 s ahead; by server time e1 has run 600 s when the baseline is taken.
    signInAt(40, runningEntry("e1", "t1", serverNow.subtractSeconds(600)));
    m_clock.advance(2min);

    // Two minutes later the start first records a stop of the running timer, and both events share
    // one server instant, serverNow + 120.
    const TimeEntry started = runTask(m_api.start(kStartP2, "K"));
    const Instant at = serverNow.addSeconds(qint64(120));
    const std::vector<OfflineEvent> events = state().batch->events;
    ASSERT_EQ(kindsOf(events), (std::vector<QString> { "stop", "start" }));
    EXPECT_EQ(events[0],
        (OfflineEvent { .id = events[0].id, .kind = "stop", .at = at, .entryId = "t1", .expectedVersion = "v7" }));
    EXPECT_EQ(events[1],
        (OfflineEvent { .id = events[1].id,
            .kind = "start",
            .at = at,
            .entryId = started.id,
            .projectId = "p2",
            .note = "planning",
            .billable = false }));
    // Event ids are upper-case, while the new entry's id is lower-case.
    EXPECT_EQ(events[0].id, events[0].id.toUpper());
    EXPECT_EQ(state().batch->revision, "rev-1");

    // The new entry: a lower-case local id, running from the captured instant, shown on this
    // computer's clock.
    EXPECT_EQ(started.id, started.id.toLower());
    EXPECT_EQ(started.timerID, started.id);
    EXPECT_EQ(started.taskID, "");
    EXPECT_EQ(started.projectName, "Project p2");
    // The returned start is 40 s earlier, on this computer's clock, while the stored current keeps
    // the server instant.
    EXPECT_EQ(started.startedAt, at.subtractSeconds(40));
    EXPECT_EQ(started.workDate, kTokyo.calendar().startOfDay(at));
    ASSERT_EQ(started.segments.size(), 1u);
    EXPECT_EQ(state().snapshot.current->startedAt, at);
    const std::vector<TimeEntry>& week = state().snapshot.weekEntries;
    ASSERT_EQ(week.size(), 2u);
    EXPECT_EQ(week[1].id, "e1");
    EXPECT_EQ(week[1].endedAt, at);
    // e1 ends at that same instant: 600 s before sign-in plus 120 s is 720.
    EXPECT_EQ(week[1].durationSeconds, 720);
    // A 40 s offset raises no review.
    EXPECT_FALSE(state().review);
    EXPECT_EQ(sealed()->batch, state().batch);
}

TEST_F(OfflineTrackingAPICommands, StopAndResumeCountOnTheServersClockAndShowOnThisComputers)
{
    // Server 30 s behind this computer.
    signInAt(-30);
    const TimeEntry started = runTask(m_api.start(kStartP1, "K"));
    EXPECT_EQ(started.startedAt, kStart);
    m_clock.advance(600s);
    const TimeEntry stopped = runTask(m_api.stop(started.id, "K"));
    // endedAt is the server instant, kStart − 30 + 600 = kStart + 570; the duration is 600 either
    // way.
    EXPECT_EQ(stopped.endedAt, kStart.addSeconds(qint64(570)));
    EXPECT_EQ(stopped.durationSeconds, 600);
    EXPECT_FALSE(m_api.cachedSnapshot()->current);

    m_clock.advance(300s);
    const TimeEntry resumed = runTask(m_api.restart(started.id, "K"));
    EXPECT_TRUE(resumed.isRunning());
    // Resuming keeps the first start and the 600 s in the closed segment; the new segment starts
    // at this computer's now.
    EXPECT_EQ(resumed.startedAt, kStart);
    EXPECT_EQ(resumed.durationSeconds, 600);
    ASSERT_EQ(resumed.segments.size(), 2u);
    EXPECT_EQ(resumed.segments[0].durationSeconds, 600);
    EXPECT_EQ(resumed.segments[1].startedAt, m_clock.now());
    // Read a minute later on this computer's clock: the earlier ten minutes plus one.
    m_clock.advance(60s);
    EXPECT_EQ(m_api.cachedSnapshot()->current->elapsed(m_clock.now()), 660);

    const OfflineEvent resume = state().batch->events.back();
    EXPECT_EQ(resume.kind, "resume");
    EXPECT_EQ(resume.entryId, started.id);
    EXPECT_EQ(resume.projectId, "p1");
    EXPECT_EQ(resume.taskId, "t1");
    // Server time of the resume is kStart − 30 + 900 = kStart + 870; project and task come from
    // the resumed entry.
    EXPECT_EQ(resume.at, kStart.addSeconds(qint64(870)));
    EXPECT_EQ(kindsOf(state().batch->events), (std::vector<QString> { "start", "stop", "resume" }));

    // Resuming what runs already answers it and records nothing, even under review and a full batch.
    change([](OfflineTrackingState& changed) { changed.review = QStringLiteral("Check."); });
    fillBatch(5000);
    // The running entry comes back with its start, and pending stays at 5000: nothing is recorded.
    EXPECT_EQ(runTask(m_api.restart(started.id, "K")).startedAt, kStart);
    EXPECT_EQ(m_api.status().pending, 5000);
}

TEST_F(OfflineTrackingAPICommands, ASuspendRaisesNoReviewButASetClockOrADistantServerDoes)
{
    struct Case {
        const char* name;
        double serverOffset;
        std::function<void(FakeClock&)> meanwhile;
        std::optional<QString> afterStart;
        // A stop writes its own text for a set clock only, never for the server's distance.
        std::optional<QString> afterStop;
    };
    // The two server cases differ in direction as well as size: 300 s ahead passes, while 300.5 s
    // behind is flagged.
    const std::vector<Case> cases {
        { "ten minutes asleep", 0, [](FakeClock& clock) { clock.advance(10min); }, std::nullopt, std::nullopt },
        { "wall clock set back an hour", 0, [](FakeClock& clock) { clock.setNow(clock.now().subtractSeconds(3600)); },
            OfflineTrackingAPI::clockDiffersText, OfflineTrackingAPI::clockChangedText },
        { "server 300 s ahead", 300, [](FakeClock&) {}, std::nullopt, std::nullopt },
        { "server 300.5 s behind", -300.5, [](FakeClock&) {}, OfflineTrackingAPI::clockDiffersText,
            OfflineTrackingAPI::clockDiffersText },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case has its own folder, clock, transport and API, so a review from one case cannot
        // carry into the next.
        QTemporaryDir folder;
        FakeClock clock(kStart);
        HeldSyncTransport remote;
        OfflineTrackingAPI api(remote, OfflineTrackingStore(folder.path(), kKey), clock, m_uuids);
        api.setOwner(kOwnerA, 1);
        StartedTask<TrackerSnapshot> refresh(api.snapshot());
        // This baseline's time sets the server's offset for the case.
        remote.answer("snapshot", serverState(kStart.addSeconds(test.serverOffset)));
        ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
        test.meanwhile(clock);

        const TimeEntry started = runTask(api.start(kStartP1, "K"));
        EXPECT_EQ(api.status().review, test.afterStart);
        runTask(api.stop(started.id, "K"));
        EXPECT_EQ(api.status().review, test.afterStop);
        // A review raised by the start does not refuse the stop: both events are pending in every
        // case.
        EXPECT_EQ(api.status().pending, 2);
    }
}

TEST_F(OfflineTrackingAPICommands, RefusalsLeaveTheStateAsItWas)
{
    const StartTimerRequest withDuration({ .projectID = "p1", .taskID = QString("t1"), .durationSeconds = 900 });
    const StartTimerRequest unassigned({ .projectID = "p1", .taskID = QString("t9") });
    const StartTimerRequest noTask({ .projectID = "p1" });
    using Arrange = std::function<void()>;
    using Act = std::function<QCoro::Task<TimeEntry>()>;
    const Arrange nothing = [] {};
    const Arrange expired = [&] { m_api.setSessionExpired(true); };
    const Arrange offline = [&] { m_api.networkChanged(false); };
    const Arrange noRevision
        = [&] { change([](OfflineTrackingState& changed) { changed.snapshot.offlineRevision.reset(); }); };
    const Arrange underReview
        = [&] { change([](OfflineTrackingState& changed) { changed.review = QStringLiteral("Check."); }); };
    // 1998 pending with e1 running: a start or a resume adds a stop and itself, reaching 2000, and
    // is refused.
    const Arrange full = [&] { fillBatch(1998); };
    const Act start = [&] { return m_api.start(kStartP2, "K"); };
    const Act stopRunning = [&] { return m_api.stop("e1", "K"); };
    const Act resume = [&] { return m_api.restart("e0", "K"); };
    struct Case {
        const char* name;
        Arrange arrange;
        Act act;
        APIError error;
    };
    const std::vector<Case> cases {
        { "start, sign-in needed", expired, start, APIError::unauthorized() },
        { "stop, sign-in needed", expired, stopRunning, APIError::unauthorized() },
        { "resume, sign-in needed", expired, resume, APIError::unauthorized() },
        { "start of another task", nothing, [&] { return m_api.start(unassigned, "K"); },
            APIError::validation(OfflineTrackingAPI::unknownAssignmentText) },
        { "start without the task the assignment names", nothing, [&] { return m_api.start(noTask, "K"); },
            APIError::validation(OfflineTrackingAPI::unknownAssignmentText) },
        { "start with a duration while offline", offline, [&] { return m_api.start(withDuration, "K"); },
            APIError::validation(OfflineTrackingAPI::requireOnlineText) },
        { "start, no revision", noRevision, start, APIError::validation(OfflineTrackingAPI::noRevisionText) },
        { "resume, no revision", noRevision, resume, APIError::validation(OfflineTrackingAPI::noRevisionText) },
        { "stop, no revision", noRevision, stopRunning,
            APIError::validation(OfflineTrackingAPI::noRevisionForStopText) },
        { "start under review", underReview, start, APIError::validation(OfflineTrackingAPI::reviewPendingText) },
        { "resume under review", underReview, resume, APIError::validation(OfflineTrackingAPI::reviewPendingText) },
        { "stop naming the running timer instead of its entry", nothing, [&] { return m_api.stop("t1", "K"); },
            APIError::conflict(OfflineTrackingAPI::runningTimerChangedText) },
        { "resume of an entry not cached", nothing, [&] { return m_api.restart("e404", "K"); },
            APIError::validation(OfflineTrackingAPI::unknownEntryText) },
        { "start over the limit", full, start, APIError::validation(OfflineTrackingAPI::startLimitText) },
        { "resume over the limit", full, resume, APIError::validation(OfflineTrackingAPI::resumeLimitText) },
    };
    // e0 is finished and is the resume target; the server's running e1 is what stop names.
    TimeEntry earlier = runningEntry("e0", "t0", kStart.subtractSeconds(7200));
    earlier.endedAt = kStart.subtractSeconds(3600);
    TrackerSnapshot server = serverState(kStart, QStringLiteral("rev-1"), runningEntry("e1", "t1", kStart));
    server.weekEntries.push_back(earlier);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts over with the owner cleared, the sealed file removed and a fresh
        // sign-in.
        m_api.setOwner(std::nullopt, 1);
        QFile::remove(store().filePath(kOwnerA));
        signInWithBaseline(server);
        test.arrange();
        // Taken after arrange, so only the command's own effect is compared.
        const std::optional<OfflineTrackingState> before = sealed();
        const std::size_t calls = m_remote.calls().size();
        EXPECT_EQ(apiErrorOfTask(test.act()), test.error);
        EXPECT_EQ(sealed()->batch, before->batch);
        EXPECT_EQ(sealed()->snapshot, before->snapshot);
        EXPECT_EQ(state().batch, before->batch);
        // A refused command also makes no remote call.
        EXPECT_EQ(m_remote.calls().size(), calls);
    }

    // Nothing loaded at all.
    m_api.setOwner(std::nullopt, 1);
    QFile::remove(store().filePath(kOwnerA));
    m_api.setOwner(kOwnerA, 1);
    // With no stored state, start is refused with noStateForStartText, stop with a conflict and
    // resume as an unknown entry.
    EXPECT_EQ(
        apiErrorOfTask(m_api.start(withDuration, "K")), APIError::validation(OfflineTrackingAPI::noStateForStartText));
    EXPECT_EQ(apiErrorOfTask(m_api.stop("e1", "K")), APIError::conflict(OfflineTrackingAPI::runningTimerChangedText));
    EXPECT_EQ(apiErrorOfTask(m_api.restart("e1", "K")), APIError::validation(OfflineTrackingAPI::unknownEntryText));
}

TEST_F(OfflineTrackingAPICommands, ThePendingLimitLetsTheLastStartInAndAStopAlwaysThrough)
{
    signInAt(0, runningEntry("e1", "t1", kStart));
    // 1997 pending with e1 running: the start adds a stop and itself, giving 1999.
    fillBatch(1997);
    const TimeEntry started = runTask(m_api.start(kStartP1, "K"));
    EXPECT_EQ(m_api.status().pending, 1999);
    runTask(m_api.stop(started.id, "K"));
    // The stop takes the batch to 2000, which a start or resume may not reach.
    EXPECT_EQ(m_api.status().pending, 2000);
}

TEST_F(OfflineTrackingAPICommands, AStartWithADurationOrForAnotherDayGoesToTheServerAndANewBaselineFollows)
{
    signInAt(0);
    // 07:13 in Tokyo: a work date of today is recorded here, yesterday's goes to the server.
    const StartTimerRequest today({ .projectID = "p1", .taskID = QString("t1"), .workDate = kStart });
    const StartTimerRequest yesterday(
        { .projectID = "p1", .taskID = QString("t1"), .workDate = kStart.subtractSeconds(24 * 3600) });
    runTask(m_api.start(today, "K"));
    EXPECT_EQ(m_api.status().pending, 1);
    // With one event pending, yesterday's start is refused and not sent.
    EXPECT_EQ(apiErrorOfTask(m_api.start(yesterday, "K")), APIError::validation(OfflineTrackingAPI::requireOnlineText));

    // Clearing the batch and the running timer lets the same request go to the server.
    change([](OfflineTrackingState& changed) {
        changed.batch.reset();
        changed.snapshot.current.reset();
    });
    StartedTask<TimeEntry> onServer(m_api.start(yesterday, "K-day"));
    ASSERT_EQ(m_remote.held("start"), 1);
    // The caller's idempotency key and request reach the transport as given.
    EXPECT_EQ(m_remote.calls().back().idempotencyKey, "K-day");
    EXPECT_EQ(m_remote.calls().back().start, yesterday);
    TimeEntry fromServer = runningEntry("e-srv", "t-srv", kStart.subtractSeconds(24 * 3600));
    fromServer.endedAt = kStart;
    m_remote.answer("start", fromServer);
    // After the server's answer the command fetches a new snapshot before finishing, and its rev-2
    // becomes the sealed baseline.
    ASSERT_TRUE(processEventsUntil([&] { return m_remote.held("snapshot") == 1; }));
    m_remote.answer("snapshot", serverState(kStart, QStringLiteral("rev-2")));
    ASSERT_TRUE(processEventsUntil([&] { return onServer.done(); }));
    EXPECT_EQ(onServer.result(), fromServer);
    EXPECT_EQ(sealed()->snapshot.offlineRevision, "rev-2");

    // A failed follow-up is reported in place of the server's entry.
    StartedTask<TimeEntry> failing(m_api.start(yesterday, "K-2"));
    m_remote.answer("start", fromServer);
    ASSERT_TRUE(processEventsUntil([&] { return m_remote.held("snapshot") == 1; }));
    m_remote.fail("snapshot", APIError::malformedResponse());
    ASSERT_TRUE(processEventsUntil([&] { return failing.done(); }));
    // The start itself was answered, yet the command fails with the snapshot's error.
    EXPECT_EQ(apiErrorOf([&] { failing.result(); }), APIError::malformedResponse());
}

TEST_F(OfflineTrackingAPICommands, AFailedSealFailsTheCommandAndChangesNothing)
{
    signInAt(0);
    const QString file = store().filePath(kOwnerA);
    // A directory where the state file belongs makes the seal fail.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    EXPECT_THROW(runTask(m_api.start(kStartP1, "K")), OfflineStoreError);
    // Nothing was recorded: no pending event and no running timer.
    EXPECT_EQ(m_api.status().pending, 0);
    EXPECT_FALSE(state().snapshot.current);

    // With the directory gone the same start succeeds, so nothing from the failure remained.
    ASSERT_TRUE(QDir().rmdir(file));
    runTask(m_api.start(kStartP1, "K"));
    EXPECT_EQ(m_api.status().pending, 1);
}
