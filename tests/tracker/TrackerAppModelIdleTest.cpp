/*
 * Checks how the tracker's app model turns idle readings into idle prompts: which running entry
 * and reading give a prompt and with what span, when the threshold handler and beginIdleReview may
 * make one, how a return time is frozen onto a prompt, when a prompt counts as active, and how the
 * offline layer stores it. Each test builds the model on the command test bed with a controlled
 * clock, idle source and held server. It then drives the model either through the probe's private
 * hooks or through the monitor's own one-second polling. Most tests are tables whose rows first
 * reset the state they touch, then arrange their own case.
 */
#include "TrackerAppModel.h"

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "IdleMonitor.h"
#include "OfflineStoreError.h"
#include "OfflineTrackingAPI.h"
#include "ProcessEvents.h"
#include "TrackerAppModelCommandTestBed.h"
#include "TrackerAppModelProbe.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

using Probe = TrackerAppModelProbe;

// Set as lastError before an action, so a test can tell whether a failed save replaced it or a
// successful one left it alone.
const QString kEarlierError = QStringLiteral("An earlier message.");

// Idle detection over the real idle monitor (its source and the clock are fakes) and the held
// server. The monitor's threshold is 300 s, as the model's default preference.
class TrackerAppModelIdleTest : public TrackerAppModelCommandTestBed {
protected:
    // An entry running since two hours before `openSince`, paused once, its open stretch begun at
    // `openSince`.
    static TimeEntry runningEntry(const char* id, Instant openSince)
    {
        // With openSince = t−3600 the entry starts at t−10800, its first segment ends at t−10200,
        // and the open segment begins at t−3600. The wide gap lets a test see whether a span is
        // counted from the entry's start or from its open stretch.
        const Instant first = openSince.subtractSeconds(qint64(7200));
        // "v3" is the version a prompt's timerVersion must carry over.
        return TimeEntry({ .id = id,
            .timerID = QStringLiteral("timer-") + id,
            .projectID = "p1",
            .taskID = "t1",
            .startedAt = first,
            .segments = { TimeEntrySegment(QString(id) + "-1", first, first.addSeconds(qint64(600))),
                TimeEntrySegment(QString(id) + "-2", openSince) },
            .offlineVersion = QStringLiteral("v3") });
    }

    // Taken by value, so the caller's entry stays running; the entry and its last segment close at
    // the same instant.
    static TimeEntry stopped(TimeEntry entry, Instant at)
    {
        entry.endedAt = at;
        entry.segments.back().endedAt = at;
        return entry;
    }

    // Brings a running entry in as the server's snapshot does.
    void applySnapshotWith(const TimeEntry& current)
    {
        // Only the running entry and the server date are set; apply must accept the snapshot under
        // the model's own response context, or the helper fails.
        TrackerSnapshot snapshot;
        snapshot.current = current;
        snapshot.serverDate = clock.now();
        ASSERT_TRUE(Probe::apply(*model, snapshot, Probe::responseContext(*model)));
    }

    // Returns once everything queued before it (the monitor's published values included) has been
    // handled.
    void deliverQueued()
    {
        // Queued calls run in the order they were posted, so once this lambda has run, everything
        // posted before it has been handled too.
        bool reached = false;
        QMetaObject::invokeMethod(
            model.get(), [&reached] { reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(processEventsUntil([&] { return reached; }));
    }

    // The monitor polls every second while the user is idle: lets its next poll find
    // `readingSeconds` at the wall time `at`, then lets the model take in what the poll published.
    void pollAt(Instant at, qint64 readingSeconds)
    {
        // Each poll the monitor schedules asks the clock for one more one-second delay. Waiting
        // until there are more such requests than polls already consumed makes sure the timer this
        // call is about to fire exists.
        const auto armed
            = [&] { return std::ranges::count(clock.requestedDelays(), std::chrono::nanoseconds(1s)) > m_pollsDone; };
        ASSERT_TRUE(processEventsUntil(armed));
        // Counts this poll as consumed, so the next call waits for a fresh one.
        ++m_pollsDone;
        idleSource->reading = std::chrono::seconds(readingSeconds);
        // Starting one second short and advancing by 1 s fires the pending one-second delay
        // exactly at `at`; the query count shows that exactly one poll read the source.
        clock.setNow(at.subtractSeconds(qint64(1)));
        const int queries = idleSource->queries;
        clock.advance(1s);
        ASSERT_EQ(idleSource->queries, queries + 1);
        ASSERT_EQ(clock.now(), at);
        // The model reacts to the published reading only once the queue is drained.
        deliverQueued();
    }

    // A model whose idle monitor found the user away for `idleSeconds` when it started.
    void buildAwayFor(qint64 idleSeconds)
    {
        // The reading must be in place before the model is built, because the monitor takes its
        // first reading at start.
        idleSource->reading = std::chrono::seconds(idleSeconds);
        buildPlain();
        ASSERT_EQ(idleMonitor.idleSeconds(), idleSeconds);
    }

    // Polls consumed by pollAt so far, compared with the number of one-second delays requested.
    std::ptrdiff_t m_pollsDone = 0;
};

// The rows show the span is the smaller of the reading and the whole seconds since the open
// stretch began, and a prompt needs a span at least the threshold. For example, a stretch open for
// 300.75 s gives 300, which prompts, and its observedFrom is the stretch's exact start. A reading
// of the qint64 maximum is clipped to the 3600 s stretch.
TEST_F(TrackerAppModelIdleTest, TheCandidateCountsOnlyTheOpenStretchAndReachesTheThresholdInclusively)
{
    // Without system events the monitor does not poll, so only the direct calls below reach the
    // model.
    observesSystemEvents = false;
    buildPlain();
    const Instant t = clock.now();
    const TimeEntry longRunning = runningEntry("e1", t.subtractSeconds(qint64(3600)));
    TimeEntry withoutSegments = longRunning;
    withoutSegments.segments.clear();
    // With no segments the span counts from startedAt (500 s here), and without an offline version
    // the prompt's timerVersion must be empty as well.
    withoutSegments.startedAt = t.subtractSeconds(qint64(500));
    withoutSegments.offlineVersion.reset();
    TimeEntry twoOpen = longRunning;
    // Reopening the first segment leaves two open segments, which gives no prompt at all.
    twoOpen.segments.front().endedAt.reset();

    // Rows bundle the entry, the reading and the threshold preference with the expected span and
    // start.
    const struct {
        const char* name;
        TimeEntry entry;
        qint64 idleSeconds;
        qint64 threshold;
        // The expected prompt's idle seconds and start; none for no prompt.
        std::optional<std::pair<qint64, Instant>> expected;
    } cases[] = {
        { "idle within the open stretch", longRunning, 600, 300, { { 600, t.subtractSeconds(qint64(600)) } } },
        { "exactly the threshold", longRunning, 300, 300, { { 300, t.subtractSeconds(qint64(300)) } } },
        { "a second short", longRunning, 299, 300, std::nullopt },
        { "clipped to the open stretch", runningEntry("e1", t.subtractSeconds(qint64(400))), 600, 300,
            { { 400, t.subtractSeconds(qint64(400)) } } },
        { "clipped below the threshold", runningEntry("e1", t.subtractSeconds(qint64(120))), 600, 300, std::nullopt },
        { "clipped to exactly the threshold", runningEntry("e1", t.subtractSeconds(qint64(300))), 600, 300,
            { { 300, t.subtractSeconds(qint64(300)) } } },
        { "half a second short", runningEntry("e1", t.addSeconds(-299.5)), 600, 300, std::nullopt },
        { "the fraction dropped", runningEntry("e1", t.addSeconds(-300.75)), 600, 300,
            { { 300, t.addSeconds(-300.75) } } },
        { "no segments: since the start", withoutSegments, 600, 300, { { 500, t.subtractSeconds(qint64(500)) } } },
        { "two open segments", twoOpen, 600, 300, std::nullopt },
        { "stopped", stopped(longRunning, t), 600, 300, std::nullopt },
        // The monitor raises a threshold below a minute; the model compares with the preference.
        { "a threshold below the monitor's floor", longRunning, 45, 30, { { 45, t.subtractSeconds(qint64(45)) } } },
        { "a longer threshold", longRunning, 600, 900, std::nullopt },
        { "an absurd reading", longRunning, std::numeric_limits<qint64>::max(), 300,
            { { 3600, t.subtractSeconds(qint64(3600)) } } },
    };
    // Each row writes its own threshold into the preferences first, because the candidate compares
    // with the preference and not with the monitor's threshold.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        AppPreferences preferences = model->state().preferences;
        preferences.idleThresholdSeconds = row.threshold;
        TrackerAppModelProbe::writer(*model).setPreferences(preferences);

        const std::optional<IdlePrompt> prompt = Probe::idlePromptCandidate(*model, row.entry, row.idleSeconds, t);
        ASSERT_EQ(prompt.has_value(), row.expected.has_value());
        if (!prompt)
            continue;
        // The id is checked against the injected uuid source at its current count of ids handed
        // out.
        EXPECT_EQ(prompt->id, FakeUuidSource::nth(uuids.count()));
        EXPECT_EQ(prompt->entryID, row.entry.id);
        EXPECT_EQ(prompt->idleSeconds, row.expected->first);
        EXPECT_EQ(prompt->observedFrom, row.expected->second);
        // detectedAt is the `now` passed in, not the start of the observed span.
        EXPECT_EQ(prompt->detectedAt, t);
        EXPECT_FALSE(prompt->returnedAt.has_value());
        EXPECT_EQ(prompt->timerVersion, row.entry.offlineVersion);
    }
}

TEST_F(TrackerAppModelIdleTest, APromptIsMadeOnlyForARunningStretchWhileASessionIsPresentAndNothingWaits)
{
    // The monitor's own reading is 600 s; both paths below report that value whatever they are
    // given.
    buildAwayFor(600);
    const Instant t = clock.now();
    // Copied so that each row can restore a signed-in state after an earlier row replaced it.
    const UserSession session = *savedSession;
    const TimeEntry entry = runningEntry("e1", t.subtractSeconds(qint64(3600)));
    // A prompt for another entry, standing for one already shown.
    const IdlePrompt shown(FakeUuidSource::nth(999), QStringLiteral("other"), 42, t);

    const struct {
        const char* name;
        std::function<void()> arrange;
        // A prompt made by the monitor's threshold handler, which then has marked the entry, and
        // one made by beginIdleReview.
        bool reachedPrompts;
        // Whether beginIdleReview makes a prompt for this row.
        bool reviewPrompts;
    } cases[] = {
        { "a running entry", [] {}, true, true },
        // Only a session's presence counts, not its expiry.
        { "an expired session",
            [&] { Probe::setAuthState(*model, AuthState::signedIn(trackerTestSession(t.subtractSeconds(qint64(1))))); },
            true, true },
        { "signed out", [&] { Probe::setAuthState(*model, AuthState::signedOut()); }, false, false },
        { "a prompt is shown", [&] { TrackerAppModelProbe::writer(*model).setIdlePrompt(shown); }, false, false },
        { "saved time waits for review",
            [&] { TrackerAppModelProbe::writer(*model).setOfflineReview(QStringLiteral("Check.")); }, false, false },
        { "no current entry", [&] { TrackerAppModelProbe::writer(*model).setCurrentEntry(std::nullopt); }, false,
            false },
        { "a stopped entry", [&] { TrackerAppModelProbe::writer(*model).setCurrentEntry(stopped(entry, t)); }, false,
            false },
        // Started on another device during the absence: not marked, so it prompts once its own
        // span is long enough.
        { "a young open stretch",
            [&] {
                // The open stretch is 120 s, so the 600 s reading is clipped below the 300 s
                // threshold.
                TrackerAppModelProbe::writer(*model).setCurrentEntry(
                    runningEntry("e1", t.subtractSeconds(qint64(120))));
            },
            false, false },
        { "two open segments",
            [&] {
                // With the first segment reopened the entry has two open segments.
                TimeEntry twoOpen = entry;
                twoOpen.segments.front().endedAt.reset();
                TrackerAppModelProbe::writer(*model).setCurrentEntry(twoOpen);
            },
            false, false },
        // The monitor allows one prompt per entry; beginIdleReview does not ask it.
        { "the entry was prompted already", [&] { ASSERT_TRUE(idleMonitor.shouldPrompt(QStringLiteral("e1"))); }, false,
            true },
    };
    // Every row is run once through the threshold handler and once through beginIdleReview, each
    // time from the same reset state.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        for (const bool viaMonitor : { true, false }) {
            SCOPED_TRACE(viaMonitor ? "threshold reached" : "begin review");
            Probe::setAuthState(*model, AuthState::signedIn(session));
            TrackerAppModelProbe::writer(*model).setIdlePrompt(std::nullopt);
            TrackerAppModelProbe::writer(*model).setOfflineReview(std::nullopt);
            TrackerAppModelProbe::writer(*model).setCurrentEntry(entry);
            idleMonitor.resetPrompt();
            row.arrange();
            // Recorded so that a row that must not prompt can be shown to have changed neither the
            // prompt nor the monitor's mark.
            const std::optional<QString> markedBefore = idleMonitor.lastPromptEntryID();
            const std::optional<IdlePrompt> before = model->state().idlePrompt;

            if (viaMonitor)
                // The reported value is not used: the monitor's own reading is.
                Probe::idleThresholdReached(*model, 0);
            else
                model->beginIdleReview(600, t);

            const bool prompts = viaMonitor ? row.reachedPrompts : row.reviewPrompts;
            if (!prompts) {
                EXPECT_EQ(model->state().idlePrompt, before);
                EXPECT_EQ(idleMonitor.lastPromptEntryID(), markedBefore);
                continue;
            }
            ASSERT_TRUE(model->state().idlePrompt.has_value());
            EXPECT_EQ(model->state().idlePrompt->entryID, QStringLiteral("e1"));
            EXPECT_EQ(model->state().idlePrompt->idleSeconds, 600);
            // The 600 s reading lies inside the 3600 s open stretch, so no clipping applies.
            EXPECT_EQ(model->state().idlePrompt->observedFrom, t.subtractSeconds(qint64(600)));
            EXPECT_EQ(model->state().idlePrompt->detectedAt, t);
            // Only the threshold path marks the entry on the monitor.
            if (viaMonitor) {
                EXPECT_EQ(idleMonitor.lastPromptEntryID(), QStringLiteral("e1"));
            }
        }
    }
}

// The away period began 600 s before t0, but the entry's own open stretch is shorter, so the
// prompt waits until that stretch alone is 300 s long.
TEST_F(TrackerAppModelIdleTest, ATimerStartedDuringTheAbsenceIsPromptedWhenItsOwnSpanReachesTheThreshold)
{
    buildAwayFor(600);
    const Instant t0 = clock.now();
    const Instant awaySince = t0.subtractSeconds(qint64(600));
    const auto readingAt = [&](Instant at) { return at.wholeSecondsSince(awaySince); };
    // Started on another device 2 minutes ago; it arrives with the next snapshot.
    const Instant started = t0.subtractSeconds(qint64(119));
    const TimeEntry entry = runningEntry("e1", started);
    applySnapshotWith(entry);

    // At 120 s and 299 s the readings (601 and 780) are clipped to the stretch, below 300, so
    // nothing is prompted or marked.
    for (const qint64 sinceStart : { 120, 299 }) {
        SCOPED_TRACE(sinceStart);
        const Instant at = started.addSeconds(sinceStart);
        pollAt(at, readingAt(at));
        EXPECT_FALSE(model->state().idlePrompt.has_value());
        EXPECT_FALSE(idleMonitor.lastPromptEntryID().has_value());
    }

    // At 300 s the clipped span reaches the threshold, which counts inclusively.
    const Instant detected = started.addSeconds(qint64(300));
    pollAt(detected, readingAt(detected));
    ASSERT_TRUE(model->state().idlePrompt.has_value());
    const IdlePrompt prompt = *model->state().idlePrompt;
    EXPECT_EQ(prompt.entryID, QStringLiteral("e1"));
    EXPECT_EQ(prompt.idleSeconds, 300);
    EXPECT_EQ(prompt.observedFrom, started);
    EXPECT_EQ(prompt.detectedAt, detected);
    EXPECT_EQ(prompt.timerVersion, QStringLiteral("v3"));
    EXPECT_EQ(idleMonitor.lastPromptEntryID(), QStringLiteral("e1"));
    EXPECT_EQ(model->activeIdlePrompt(), prompt);

    // Still away: the one prompt stays as it was made.
    const Instant later = detected.addSeconds(qint64(1));
    // The span is not raised by later polls: the prompt still says 300 s.
    pollAt(later, readingAt(later));
    EXPECT_EQ(model->state().idlePrompt, prompt);
}

TEST_F(TrackerAppModelIdleTest, ComingBackAfterFiveMinutesFreezesTheReturnAtTheLastInputAndRunsAPassAtOnce)
{
    // A starting reading of 400 s is already past the 300 s threshold.
    buildAwayFor(400);
    // The first value arrives by itself once the model is built.
    EXPECT_EQ(Probe::lastObservedIdleSeconds(*model), 400);
    const Instant t0 = clock.now();
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry("e1", t0.subtractSeconds(qint64(3600))));

    // The first poll finds the user still away, so a prompt is made for the running entry.
    pollAt(t0.addSeconds(qint64(1)), 401);
    ASSERT_TRUE(model->state().idlePrompt.has_value());
    EXPECT_EQ(model->state().idlePrompt->detectedAt, t0.addSeconds(qint64(1)));
    EXPECT_FALSE(model->state().idlePrompt->returnedAt.has_value());
    // No snapshot has been asked for while the user is away.
    EXPECT_EQ(remote.count("snapshot"), 0);

    // Input 3 s before the next poll; the loop's own sleep would last 10 s more.
    pollAt(t0.addSeconds(qint64(10)), 3);
    // The return is the poll's time less the reading: t0+10 − 3 s = t0+7.
    EXPECT_EQ(model->state().idlePrompt->returnedAt, t0.addSeconds(qint64(7)));
    EXPECT_EQ(Probe::lastObservedIdleSeconds(*model), 3);
    // The reading falling from above 300 to below wakes the reconcile loop, which asks the held
    // server for a snapshot at once instead of after its sleep.
    ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
    TrackerSnapshot shown;
    shown.current = model->state().currentEntry;
    shown.serverDate = clock.now();
    // Answered with the model's own current entry, so the pass has nothing else to change.
    remote.answer("snapshot", shown);
    ASSERT_TRUE(processEventsUntil([&] { return !model->state().isSyncing; }));
    // The pass consumed the wake request.
    EXPECT_FALSE(Probe::immediateReconcileRequested(*model));
}

// The rows show that any fall in the reading freezes the return at now minus the new reading, with
// a negative reading counted as zero. An equal or rising reading freezes nothing. The loop is
// woken only when the previous reading was 300 or more and the new one is below 300.
TEST_F(TrackerAppModelIdleTest, EachIdleReadingFreezesAReturnBeforeItIsStoredAndWakesTheLoopOnlyAfterFiveMinutes)
{
    // Without system events the monitor does not poll. The reconcile loop runs, but a stand-in
    // takes the place of its sleep for each reading, and the loop's own sleep is put back after,
    // so that the loop neither runs a pass here nor outlives the model.
    observesSystemEvents = false;
    buildPlain();
    const Instant t = clock.now();
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry("e1", t.subtractSeconds(qint64(3600))));

    // Crossing 300 s in either direction also starts the shared preferences' synchronisation,
    // which has no effect to observe yet.
    const struct {
        qint64 previous;
        qint64 next;
        // The return is frozen this many seconds before now; none when nothing is frozen.
        std::optional<qint64> returnedSecondsAgo;
        bool wakesLoop;
    } cases[] = {
        { 400, 3, 3, true },
        { 300, 299, 299, true },
        { 299, 0, 0, false },
        { 10, -5, 0, false },
        { 299, 300, std::nullopt, false },
        { 300, 300, std::nullopt, false },
        { 500, 600, std::nullopt, false },
        { 0, 0, std::nullopt, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.previous << " -> " << row.next);
        TrackerAppModelProbe::writer(*model).setIdlePrompt(std::nullopt);
        // Detected 1000 s back, so every frozen return in the table lies after the detection and
        // is kept as computed.
        model->beginIdleReview(600, t.subtractSeconds(qint64(1000)));
        ASSERT_TRUE(model->state().idlePrompt.has_value());
        // Each row sets its own previous reading and clears the wake flag, so earlier rows leave
        // no trace.
        Probe::setLastObservedIdleSeconds(*model, row.previous);
        Probe::setImmediateReconcileRequested(*model, false);
        // The loop's sleep handle is kept aside. A task that is already done takes its place, and
        // that task's cancellation shows whether the loop was woken.
        const std::optional<TaskHandle> loopSleep = Probe::reconcileSleep(*model);
        ASSERT_TRUE(loopSleep.has_value());
        const TaskHandle sleep = spawn([](CancelToken) -> QCoro::Task<void> { co_return; });
        Probe::setReconcileSleep(*model, sleep);
        // What the model held when the frozen prompt was published.
        std::optional<std::pair<qint64, bool>> atFreeze;
        // Records the stored reading and the wake flag at the first change that carries a
        // returnedAt, that is, the moment of freezing.
        const QMetaObject::Connection watch = QObject::connect(model.get(), &TrackerAppModel::changed, [&] {
            if (!atFreeze && model->state().idlePrompt && model->state().idlePrompt->returnedAt)
                atFreeze.emplace(Probe::lastObservedIdleSeconds(*model), Probe::immediateReconcileRequested(*model));
        });

        // Delivered straight to the model's handler, not through the monitor.
        Probe::idleSecondsChanged(*model, row.next);
        QObject::disconnect(watch);
        Probe::setReconcileSleep(*model, *loopSleep);

        EXPECT_EQ(Probe::lastObservedIdleSeconds(*model), row.next);
        EXPECT_EQ(Probe::immediateReconcileRequested(*model), row.wakesLoop);
        EXPECT_EQ(sleep.isCancelled(), row.wakesLoop);
        if (!row.returnedSecondsAgo) {
            EXPECT_FALSE(model->state().idlePrompt->returnedAt.has_value());
            EXPECT_FALSE(atFreeze.has_value());
            continue;
        }
        EXPECT_EQ(model->state().idlePrompt->returnedAt, t.subtractSeconds(*row.returnedSecondsAgo));
        // Frozen first, with the reading before this one still stored and the loop not yet woken.
        EXPECT_EQ(atFreeze, std::make_pair(row.previous, false));
    }
}

// The rows show that the first freeze wins and a date before the detection is raised to the
// detection. In "before, then after", the first call freezes at the detection and the later date
// is ignored.
TEST_F(TrackerAppModelIdleTest, TheReturnIsFrozenOnceAndNeverBeforeTheDetection)
{
    observesSystemEvents = false;
    buildPlain();
    const Instant t = clock.now();
    const Instant detected = t.subtractSeconds(qint64(100));
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry("e1", t.subtractSeconds(qint64(3600))));
    const auto after = [&](qint64 seconds) { return detected.addSeconds(seconds); };

    const struct {
        const char* name;
        std::vector<Instant> dates;
        Instant returnedAt;
    } cases[] = {
        { "after the detection", { after(40) }, after(40) },
        { "at the detection", { detected }, detected },
        { "before the detection", { after(-50) }, detected },
        { "twice", { after(40), after(80) }, after(40) },
        { "before, then after", { after(-50), after(80) }, detected },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TrackerAppModelProbe::writer(*model).setIdlePrompt(std::nullopt);
        model->beginIdleReview(600, detected);
        ASSERT_TRUE(model->state().idlePrompt.has_value());
        // Only returnedAt may differ from the prompt as made.
        IdlePrompt expected = *model->state().idlePrompt;
        expected.returnedAt = row.returnedAt;

        for (const Instant date : row.dates)
            model->freezeIdleDecision(date);
        EXPECT_EQ(model->state().idlePrompt, expected);
    }
}

TEST_F(TrackerAppModelIdleTest, OnlyAPromptOfTheRunningStretchIsActiveWhileTheSessionIsUsable)
{
    buildOffline();
    const Instant t = clock.now();
    const TimeEntry entry = runningEntry("e1", t.subtractSeconds(qint64(3600)));
    TimeEntry reopened = entry;
    // Closing the open segment 50 s ago and opening a new one there means the prompt's stretch is
    // no longer the running one.
    reopened.segments.back().endedAt = t.subtractSeconds(qint64(50));
    reopened.segments.push_back(TimeEntrySegment(QStringLiteral("e1-3"), t.subtractSeconds(qint64(50))));

    const struct {
        const char* name;
        std::function<void()> arrange;
        bool active;
    } cases[] = {
        { "usable", [] {}, true },
        { "the session expired",
            [&] { Probe::setAuthState(*model, AuthState::signedIn(trackerTestSession(t.subtractSeconds(qint64(1))))); },
            false },
        { "the offline store needs a sign-in",
            [&] { TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(true); }, false },
        { "the offline owner is not ready", [&] { Probe::setOfflineOwnerReady(*model, false); }, false },
        { "another entry runs",
            [&] {
                TrackerAppModelProbe::writer(*model).setCurrentEntry(
                    runningEntry("e2", t.subtractSeconds(qint64(3600))));
            },
            false },
        { "the entry stopped", [&] { TrackerAppModelProbe::writer(*model).setCurrentEntry(stopped(entry, t)); },
            false },
        { "a new stretch began since", [&] { TrackerAppModelProbe::writer(*model).setCurrentEntry(reopened); }, false },
        { "no current entry", [&] { TrackerAppModelProbe::writer(*model).setCurrentEntry(std::nullopt); }, false },
        { "no prompt", [&] { TrackerAppModelProbe::writer(*model).setIdlePrompt(std::nullopt); }, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts from a usable session, a ready offline owner, the entry running and a
        // fresh prompt.
        Probe::setAuthState(*model, AuthState::signedIn(*savedSession));
        TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(false);
        Probe::setOfflineOwnerReady(*model, true);
        TrackerAppModelProbe::writer(*model).setCurrentEntry(entry);
        TrackerAppModelProbe::writer(*model).setIdlePrompt(std::nullopt);
        model->beginIdleReview(600, t);
        ASSERT_TRUE(model->state().idlePrompt.has_value());
        row.arrange();
        const std::optional<IdlePrompt> prompt = model->state().idlePrompt;

        // Every arrangement except "usable" makes the prompt inactive, though it stays in state.
        EXPECT_EQ(model->activeIdlePrompt().has_value(), row.active);
        if (row.active) {
            EXPECT_EQ(model->activeIdlePrompt(), prompt);
        }
        // Only the active prompt is frozen.
        model->freezeIdleDecision(t.addSeconds(qint64(5)));
        EXPECT_EQ(model->state().idlePrompt && model->state().idlePrompt->returnedAt.has_value(), row.active);
    }
    // Lets the saves queued by these rows run before the test ends.
    deliverQueued();
}

TEST_F(TrackerAppModelIdleTest, TheOfflineLayerSavesEachChangeOfThePromptAndAFailedSaveKeepsItInMemory)
{
    buildOffline();
    const Instant t = clock.now();
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry("e1", t.subtractSeconds(qint64(3600))));
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);

    model->beginIdleReview(600, t);
    ASSERT_TRUE(model->state().idlePrompt.has_value());
    // Saved on a later turn: detection does not wait for the store.
    EXPECT_TRUE(layer.status().idlePrompts.empty());
    ASSERT_TRUE(processEventsUntil([&] { return layer.status().idlePrompts.size() == 1; }));
    EXPECT_EQ(layer.status().idlePrompts.front(), *model->state().idlePrompt);

    model->freezeIdleDecision(t.addSeconds(qint64(5)));
    ASSERT_TRUE(processEventsUntil([&] { return layer.status().idlePrompts.front().returnedAt.has_value(); }));
    // The frozen prompt replaces the stored one rather than adding a second.
    EXPECT_EQ(layer.status().idlePrompts, std::vector<IdlePrompt> { *model->state().idlePrompt });
    // A successful save leaves the earlier message in place.
    EXPECT_EQ(model->state().lastError, kEarlierError);

    // The store's folder cannot be written any more.
    const QString folder = directory.filePath(QStringLiteral("offline"));
    // The folder is replaced by a plain file at the same path, so the store cannot write there.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("in the way");
    blocker.close();
    TrackerAppModelProbe::writer(*model).setIdlePrompt(std::nullopt);
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry("e2", t.subtractSeconds(qint64(3600))));
    // A new prompt for a different entry, whose save must fail.
    model->beginIdleReview(700, t);
    ASSERT_TRUE(model->state().idlePrompt.has_value());
    const IdlePrompt unsaved = *model->state().idlePrompt;

    // The expected message joins a fixed prefix with the store's description of a folder error.
    const QString failed = QStringLiteral("Could not save the idle period: ")
        + OfflineStoreError(OfflineStoreError::Kind::folder).errorDescription();
    ASSERT_TRUE(processEventsUntil([&] { return model->state().lastError != kEarlierError; }));
    EXPECT_EQ(model->state().lastError, failed);
    // The prompt stays in memory although it was not saved.
    EXPECT_EQ(model->state().idlePrompt, unsaved);
    // The store still holds only e1's earlier prompt.
    EXPECT_EQ(layer.status().idlePrompts.size(), 1u);
    EXPECT_EQ(layer.status().idlePrompts.front().entryID, QStringLiteral("e1"));
    // Removes the file so the directory can be cleaned up.
    QFile::remove(folder);
}

TEST_F(TrackerAppModelIdleTest, WithAnInjectedInterfaceThePromptLivesInMemoryOnly)
{
    // The plain build has no offline layer, so nothing is saved and no save can fail.
    buildPlain();
    const Instant t = clock.now();
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry("e1", t.subtractSeconds(qint64(3600))));
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);

    model->beginIdleReview(600, t);
    model->freezeIdleDecision(t.addSeconds(qint64(5)));
    // Draining the queue shows that no later work reports an error.
    deliverQueued();
    ASSERT_TRUE(model->state().idlePrompt.has_value());
    EXPECT_EQ(model->state().idlePrompt->returnedAt, t.addSeconds(qint64(5)));
    EXPECT_EQ(model->state().lastError, kEarlierError);
}

TEST_F(TrackerAppModelIdleTest, APromptWhoseEntryStoppedElsewhereIsRetiredAndAnyEntryMayPromptAgain)
{
    buildAwayFor(600);
    const Instant t = clock.now();
    const TimeEntry entry = runningEntry("e1", t.subtractSeconds(qint64(3600)));
    applySnapshotWith(entry);
    // The reported 600 is not used; the monitor's own reading from the build is.
    Probe::idleThresholdReached(*model, 600);
    ASSERT_TRUE(model->state().idlePrompt.has_value());
    ASSERT_EQ(idleMonitor.lastPromptEntryID(), QStringLiteral("e1"));

    TrackerSnapshot elsewhere;
    elsewhere.current = stopped(entry, t);
    elsewhere.serverDate = t;
    // The snapshot shows the same entry stopped, which retires its prompt and clears the monitor's
    // mark.
    ASSERT_TRUE(Probe::apply(*model, elsewhere, Probe::responseContext(*model)));
    EXPECT_FALSE(model->state().idlePrompt.has_value());
    EXPECT_FALSE(idleMonitor.lastPromptEntryID().has_value());

    // The same entry, resumed, may prompt again.
    applySnapshotWith(runningEntry("e1", t.subtractSeconds(qint64(900))));
    Probe::idleThresholdReached(*model, 600);
    ASSERT_TRUE(model->state().idlePrompt.has_value());
    // The reading is within the stretch, so the span runs from t−600.
    EXPECT_EQ(model->state().idlePrompt->observedFrom, t.subtractSeconds(qint64(600)));
}

} // namespace
