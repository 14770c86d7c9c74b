/*
 * Tests how TrackerAppModel takes in a server snapshot and how it shows and hides the back-online
 * notice, working through TrackerAppModelProbe on a model built by the TrackerAppModelTestBed
 * fixture. Snapshot tests build a model and set its state through the probe's writer or its public
 * setters. They then apply a TrackerSnapshot with a response context and read the result from
 * model->state(). Parameterised suites cover carrying the selection over, the pending-stop marker,
 * and stale contexts, where apply must return false and change nothing. Reconnection tests arm
 * recovery, pass an OfflineTrackingStatus and advance the fake clock past the six-second hide
 * sleep, while a FakeNotificationCenter records settings requests and posted notifications.
 */
#include "TrackerAppModel.h"

#include "FakeNotificationCenter.h"
#include "ProcessEvents.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

// The project ID is the same as the assignment ID, and the client and task are fixed, so only the
// ID, the name and the favourite flag tell two assignments apart. The sort checks depend on
// exactly those fields.
Assignment assignment(const QString& id, const QString& projectName, bool favorite = false)
{
    return Assignment { .id = id,
        .projectID = id,
        .projectName = projectName,
        .clientName = QStringLiteral("Fernbrook"),
        .taskID = QStringLiteral("t"),
        .taskName = QStringLiteral("Build"),
        .isFavorite = favorite };
}

// Every entry starts at the same fixed instant and records 600 seconds. With running set, endedAt
// stays empty so the entry counts as open, even though durationSeconds still says 600.
TimeEntry entry(const QString& id, bool running = false)
{
    const Instant start = Instant::fromUnix(1'700'000'000);
    return TimeEntry({ .id = id,
        .projectID = QStringLiteral("p"),
        .projectName = QStringLiteral("Orchard"),
        .startedAt = start,
        .endedAt = running ? std::nullopt : std::optional<Instant>(start.addSeconds(qint64(600))),
        .durationSeconds = 600 });
}

// Only the ID and the creation time are filled in; every other field of the action keeps its
// default.
QueuedAction queuedAction(const char* uuid)
{
    QueuedAction action;
    action.id = QUuid(QString::fromLatin1(uuid));
    action.createdAt = Instant::fromUnix(1'700'000'000);
    return action;
}

// Fixture for snapshot tests; its apply helper always hands over the model's own current response
// context.
class TrackerAppModelSnapshotTest : public TrackerAppModelTestBed {
protected:
    bool apply(const TrackerSnapshot& snapshot)
    {
        // Because the context is read from the model at the moment of the call, the snapshot
        // counts as current unless the test changed the model's session or invalidated responses
        // before calling it.
        return TrackerAppModelProbe::apply(*model, snapshot, TrackerAppModelProbe::responseContext(*model));
    }
};

TEST_F(TrackerAppModelSnapshotTest, ReplacesTheListsCurrentEntryWorkDatesAndSortedAssignments)
{
    build();
    // The assignments arrive unsorted on purpose: only "m" is a favourite, and "aster" is
    // lower-case, so a case-sensitive comparison would put it after "Zinnia" and give m, z, a
    // instead of m, a, z.
    const TrackerSnapshot snapshot {
        .current = entry(QStringLiteral("running"), true),
        .todayEntries = { entry(QStringLiteral("a")), entry(QStringLiteral("b")) },
        .weekEntries = { entry(QStringLiteral("c")) },
        .assignments = { assignment(QStringLiteral("z"), QStringLiteral("Zinnia")),
            assignment(QStringLiteral("m"), QStringLiteral("Marsh"), true),
            assignment(QStringLiteral("a"), QStringLiteral("aster")) },
        .todayWorkDate = QStringLiteral("2024-03-05"),
        .weekStartWorkDate = QStringLiteral("2024-03-04"),
        .weekEndWorkDate = QStringLiteral("2024-03-10"),
        .organizationTimeSettings = OrganizationTimeSettings(QStringLiteral("Europe/Berlin"), 0),
    };
    EXPECT_TRUE(apply(snapshot));

    EXPECT_EQ(model->state().currentEntry, snapshot.current);
    EXPECT_EQ(model->state().todayEntries, snapshot.todayEntries);
    EXPECT_EQ(model->state().weekEntries, snapshot.weekEntries);
    // The model's settings are a plain value, while the snapshot carries them as an optional, so
    // the snapshot side is dereferenced for the comparison.
    EXPECT_EQ(model->state().organizationTimeSettings, *snapshot.organizationTimeSettings);
    EXPECT_EQ(model->state().todayWorkDate, snapshot.todayWorkDate);
    EXPECT_EQ(model->state().weekStartWorkDate, snapshot.weekStartWorkDate);
    EXPECT_EQ(model->state().weekEndWorkDate, snapshot.weekEndWorkDate);
    std::vector<QString> order;
    for (const Assignment& a : model->state().assignments)
        order.push_back(a.id);
    // Favourites first, then by name ignoring case.
    EXPECT_EQ(order, (std::vector<QString> { QStringLiteral("m"), QStringLiteral("a"), QStringLiteral("z") }));
}

TEST_F(TrackerAppModelSnapshotTest, AbsentSettingsAreKeptAndAbsentWorkDatesCleared)
{
    build();
    const OrganizationTimeSettings berlin(QStringLiteral("Europe/Berlin"), 0);
    // The first snapshot fills in all three work dates and the settings, giving the empty snapshot
    // below something to keep or clear.
    ASSERT_TRUE(apply(TrackerSnapshot { .todayWorkDate = QStringLiteral("2024-03-05"),
        .weekStartWorkDate = QStringLiteral("2024-03-04"),
        .weekEndWorkDate = QStringLiteral("2024-03-10"),
        .organizationTimeSettings = berlin }));

    // An empty snapshot shows the two rules apart: the settings keep their last value when the
    // snapshot has none, but each work date follows the snapshot and becomes empty.
    ASSERT_TRUE(apply(TrackerSnapshot {}));
    EXPECT_EQ(model->state().organizationTimeSettings, berlin);
    EXPECT_FALSE(model->state().todayWorkDate);
    EXPECT_FALSE(model->state().weekStartWorkDate);
    EXPECT_FALSE(model->state().weekEndWorkDate);
}

// One row of the selection suite: the selection made before the snapshot, the assignments the
// snapshot offers, and the selection expected afterwards. The name labels the generated test.
struct SelectionCase {
    const char* name;
    std::optional<Assignment> selected;
    std::vector<Assignment> offered;
    std::optional<Assignment> expected;
};

// gtest calls PrintTo to describe a parameter; printing only the row name keeps failure output
// readable instead of a byte dump of the struct.
void PrintTo(const SelectionCase& row, std::ostream* out)
{
    *out << row.name;
}

class TrackerAppModelSnapshotSelectionTest : public TrackerAppModelSnapshotTest,
                                             public ::testing::WithParamInterface<SelectionCase> { };

TEST_P(TrackerAppModelSnapshotSelectionTest, CarriesTheSelectionOver)
{
    const SelectionCase& row = GetParam();
    build();
    // The selection is made before the snapshot, and the snapshot carries nothing but assignments,
    // so any change to the selection comes from how assignments are handled.
    model->setSelectedAssignment(row.selected);
    ASSERT_TRUE(apply(TrackerSnapshot { .assignments = row.offered }));
    EXPECT_EQ(model->state().selectedAssignment, row.expected);
}

// Keeps the ID but changes the name and sets the favourite flag, so a selection matched by ID ends
// up equal to the offered copy and not to the old value.
Assignment renamed(Assignment a)
{
    a.projectName = QStringLiteral("Orchard (renamed)");
    a.isFavorite = true;
    return a;
}

// Shared by the rows below; willow is the only favourite, so it sorts first even when it is
// offered last.
const Assignment orchard = assignment(QStringLiteral("orchard"), QStringLiteral("Orchard"));
const Assignment birch = assignment(QStringLiteral("birch"), QStringLiteral("Birch"));
const Assignment willow = assignment(QStringLiteral("willow"), QStringLiteral("Willow"), true);

// Rows: a selection whose ID is offered again becomes the offered copy; a selection no longer
// offered is kept unchanged; with no selection, the first assignment in sorted order is picked
// (willow, the favourite); with nothing offered, the selection stays empty. The last lambda names
// each generated test after its row.
INSTANTIATE_TEST_SUITE_P(Cases, TrackerAppModelSnapshotSelectionTest,
    ::testing::Values(
        SelectionCase { "freshCopyOfTheSelected", orchard, { birch, renamed(orchard) }, renamed(orchard) },
        SelectionCase { "selectionNoLongerOfferedIsKept", orchard, { birch, willow }, orchard },
        SelectionCase { "noSelectionTakesTheFirstInSortedOrder", std::nullopt, { orchard, birch, willow }, willow },
        SelectionCase { "noSelectionAndNothingOffered", std::nullopt, {}, std::nullopt }),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST_F(TrackerAppModelSnapshotTest, APendingStartKeepsItsPlaceholderWhileTheServerShowsNoCurrentEntry)
{
    build();
    const QueuedAction start = queuedAction("{6f1c2d3e-0000-4000-8000-000000000001}");
    // Setting a pending start through the probe also puts a placeholder in as the current entry,
    // which the assertion below relies on.
    TrackerAppModelProbe::setPendingStart(*model, start, StartTimerRequest({ .projectID = QStringLiteral("p") }));
    const std::optional<TimeEntry> placeholder = model->state().currentEntry;
    ASSERT_TRUE(placeholder);

    const std::vector<TimeEntry> today { entry(QStringLiteral("a")) };
    // The snapshot has no current entry, yet while a start is pending the placeholder and
    // pendingStartActionID survive, and only the lists are replaced.
    ASSERT_TRUE(apply(TrackerSnapshot { .todayEntries = today, .weekEntries = today }));
    EXPECT_EQ(model->state().currentEntry, placeholder);
    EXPECT_EQ(model->state().pendingStartActionID, start.id);
    EXPECT_EQ(model->state().todayEntries, today);
    EXPECT_EQ(model->state().weekEntries, today);
}

TEST_F(TrackerAppModelSnapshotTest, WithoutAPendingStartTheCurrentEntryIsClearedAfterTheListsAreReplaced)
{
    build();
    TrackerAppModelProbe::writer(*model).setCurrentEntry(entry(QStringLiteral("running"), true));
    const std::vector<TimeEntry> today { entry(QStringLiteral("running")) };
    std::optional<std::vector<TimeEntry>> todayWhenCleared;
    // Records today's entries at the first change signal that finds no current entry. If the model
    // cleared the entry before replacing the lists, the recorded list would be the old one and the
    // comparison with today below would fail.
    QObject::connect(model.get(), &TrackerAppModel::changed, [&] {
        if (!model->state().currentEntry && !todayWhenCleared)
            todayWhenCleared = model->state().todayEntries;
    });

    ASSERT_TRUE(apply(TrackerSnapshot { .todayEntries = today, .weekEntries = today }));
    EXPECT_FALSE(model->state().currentEntry);
    EXPECT_EQ(todayWhenCleared, today);
}

struct PendingStopCase {
    const char* name;
    // Empty means the server reports no current entry; otherwise it is the ID of the running entry
    // the server reports.
    std::optional<QString> serverCurrentID;
    bool kept;
};

void PrintTo(const PendingStopCase& row, std::ostream* out)
{
    *out << row.name;
}

class TrackerAppModelSnapshotPendingStopTest : public TrackerAppModelSnapshotTest,
                                               public ::testing::WithParamInterface<PendingStopCase> { };

TEST_P(TrackerAppModelSnapshotPendingStopTest, TheMarkerStaysOnlyWhileTheServerShowsTheEntryRunning)
{
    const PendingStopCase& row = GetParam();
    build();
    const Instant stoppedAt = clock.now();
    // Entry E runs with a pending stop and its date, as though a stop were still on its way to the
    // server.
    TrackerAppModelProbe::writer(*model).setCurrentEntry(entry(QStringLiteral("E"), true));
    TrackerAppModelProbe::writer(*model).setPendingStopEntryID(QStringLiteral("E"));
    TrackerAppModelProbe::setPendingStopDate(*model, stoppedAt);

    TrackerSnapshot snapshot;
    if (row.serverCurrentID)
        snapshot.current = entry(*row.serverCurrentID, true);
    ASSERT_TRUE(apply(snapshot));

    // The marker and its date are kept or cleared together: they are kept only when the server
    // still shows E as the running entry.
    EXPECT_EQ(model->state().pendingStopEntryID, row.kept ? std::optional<QString>(QStringLiteral("E")) : std::nullopt);
    EXPECT_EQ(TrackerAppModelProbe::pendingStopDate(*model), row.kept ? std::optional(stoppedAt) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackerAppModelSnapshotPendingStopTest,
    ::testing::Values(PendingStopCase { "sameEntryStillCurrent", QStringLiteral("E"), true },
        PendingStopCase { "anotherEntryCurrent", QStringLiteral("F"), false },
        PendingStopCase { "noCurrentEntry", std::nullopt, false }),
    [](const ::testing::TestParamInfo<PendingStopCase>& info) { return std::string(info.param.name); });

struct StaleContextCase {
    const char* name;
    // Runs after the context has been captured, so that the captured context no longer counts as
    // current.
    std::function<void(TrackerAppModel&)> makeStale;
};

void PrintTo(const StaleContextCase& row, std::ostream* out)
{
    *out << row.name;
}

class TrackerAppModelSnapshotStaleTest : public TrackerAppModelSnapshotTest,
                                         public ::testing::WithParamInterface<StaleContextCase> { };

TEST_P(TrackerAppModelSnapshotStaleTest, AStaleContextChangesNothing)
{
    // The saved session expires an hour after now, so the session itself is still valid and only
    // makeStale makes the context stale.
    savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
    build();
    const ResponseContext context = TrackerAppModelProbe::responseContext(*model);
    ASSERT_TRUE(TrackerAppModelProbe::isCurrent(*model, context));
    GetParam().makeStale(*model);
    // changes counts the model's change signals; it must not move when a stale snapshot arrives.
    const int before = changes;

    const TrackerSnapshot snapshot { .current = entry(QStringLiteral("running"), true),
        .todayEntries = { entry(QStringLiteral("a")) },
        .assignments = { orchard },
        .todayWorkDate = QStringLiteral("2024-03-05"),
        .organizationTimeSettings = OrganizationTimeSettings(QStringLiteral("Europe/Berlin"), 0) };
    // Every field of this snapshot differs from a freshly built model, so even a partial apply
    // would show up in one of the checks below.
    EXPECT_FALSE(TrackerAppModelProbe::apply(*model, snapshot, context));
    EXPECT_EQ(changes, before);
    EXPECT_FALSE(model->state().currentEntry);
    EXPECT_TRUE(model->state().todayEntries.empty());
    EXPECT_TRUE(model->state().assignments.empty());
    EXPECT_FALSE(model->state().selectedAssignment);
    EXPECT_FALSE(model->state().todayWorkDate);
    EXPECT_EQ(model->state().organizationTimeSettings, OrganizationTimeSettings::serverDefault());
}

// Three ways a captured context becomes stale: the async responses are invalidated, another user
// is signed in, or no one is signed in.
INSTANTIATE_TEST_SUITE_P(Cases, TrackerAppModelSnapshotStaleTest,
    ::testing::Values(StaleContextCase { "afterAnInvalidation",
                          [](TrackerAppModel& m) { TrackerAppModelProbe::invalidateAsyncResponses(m); } },
        StaleContextCase { "modelShowsAnotherOwner",
            [](TrackerAppModel& m) {
                // A session for a different user ID, so the model's owner no longer matches the
                // one recorded in the context.
                UserSession other = trackerTestSession(Instant::fromUnix(1'800'000'000));
                other.userID = QStringLiteral("user-8");
                TrackerAppModelProbe::setAuthState(m, AuthState::signedIn(other));
            } },
        StaleContextCase { "modelShowsNoSession",
            [](TrackerAppModel& m) { TrackerAppModelProbe::setAuthState(m, AuthState::signedOut()); } }),
    [](const ::testing::TestParamInfo<StaleContextCase>& info) { return std::string(info.param.name); });

// The back-online notice.

OfflineTrackingStatus onlineStatus()
{
    // A default status, which the tests treat as online with nothing outstanding.
    return OfflineTrackingStatus {};
}

OfflineTrackingStatus offlineStatus()
{
    // Only the offline flag is set; every other field keeps its default.
    return OfflineTrackingStatus { .offline = true };
}

class TrackerAppModelReconnectionTest : public TrackerAppModelSnapshotTest {
protected:
    void recover()
    {
        // Arming the recovery flag and then reporting an online status is the path that shows the
        // notice.
        TrackerAppModelProbe::setAwaitingOfflineRecovery(*model, true);
        TrackerAppModelProbe::updateReconnectionNotice(*model, onlineStatus());
    }

    // Hide tasks started so far, each with its sleep.
    int hideSleepsStarted() const { return int(std::ranges::count(clock.requestedDelays(), 6s)); }

    // Waits until the hide task of the notice just shown sleeps: the notification task started
    // before it, and with an answer that does not wait has finished by then.
    void waitForHideSleep(int count = 1)
    {
        // The count of six-second delays requested from the fake clock tells how many hide tasks
        // have started sleeping.
        ASSERT_TRUE(processEventsUntil([&] { return hideSleepsStarted() == count; }));
    }

    // Notifications go to this centre only in tests that point the notifications member at it
    // before build.
    FakeNotificationCenter center;
};

TEST_F(TrackerAppModelReconnectionTest, ShownOnceAndHiddenSixSecondsLater)
{
    build();
    settle();
    recover();
    EXPECT_TRUE(model->state().showReconnectionNotice);
    // Showing the notice uses up the armed flag, so a later online status alone does not show it
    // again.
    EXPECT_FALSE(TrackerAppModelProbe::awaitingOfflineRecovery(*model));
    waitForHideSleep();

    // Another clean refresh finds nothing to announce.
    const int before = changes;
    // A second online report finds nothing armed: it sends no change signal, and the running hide
    // task is neither cancelled nor replaced.
    TrackerAppModelProbe::updateReconnectionNotice(*model, onlineStatus());
    EXPECT_EQ(changes, before);
    ASSERT_TRUE(TrackerAppModelProbe::reconnectionNoticeTask(*model));
    EXPECT_FALSE(TrackerAppModelProbe::reconnectionNoticeTask(*model)->isCancelled());

    // One nanosecond short of six seconds the notice still shows; the final nanosecond lets the
    // sleep end and the notice hide.
    clock.advance(6s - 1ns);
    processEventsFor(1ms);
    EXPECT_TRUE(model->state().showReconnectionNotice);
    clock.advance(1ns);
    EXPECT_TRUE(processEventsUntil([&] { return !model->state().showReconnectionNotice; }));
    // Only one hide sleep was ever started, so the second refresh did not start another hide task.
    EXPECT_EQ(hideSleepsStarted(), 1);
}

TEST_F(TrackerAppModelReconnectionTest, ASecondRecoveryWithinSixSecondsKeepsTheNoticeSixSecondsAfterIt)
{
    build();
    settle();
    recover();
    waitForHideSleep();
    // Four seconds into the first notice a second recovery starts a second hide sleep, which ends
    // at 4 + 6 = 10 seconds.
    clock.advance(4s);
    // A lost network path arms the notice again without hiding it.
    recover();
    EXPECT_TRUE(model->state().showReconnectionNotice);
    waitForHideSleep(2);

    // At 9 seconds the first task's deadline of 6 has passed, yet the notice still shows, so the
    // earlier task no longer hides it. The next second reaches 10 and hides it.
    clock.advance(5s);
    processEventsFor(1ms);
    EXPECT_TRUE(model->state().showReconnectionNotice);
    clock.advance(1s);
    EXPECT_TRUE(processEventsUntil([&] { return !model->state().showReconnectionNotice; }));
}

TEST_F(TrackerAppModelReconnectionTest, GoingOfflineHidesTheNoticeAtOnceAndArmsTheNextOne)
{
    build();
    settle();
    recover();
    waitForHideSleep();

    // An offline status hides the notice at once and arms recovery again for the next online
    // report.
    TrackerAppModelProbe::updateReconnectionNotice(*model, offlineStatus());
    EXPECT_FALSE(model->state().showReconnectionNotice);
    EXPECT_TRUE(TrackerAppModelProbe::awaitingOfflineRecovery(*model));
    // The hide task that still runs finds nothing to do.
    clock.advance(6s);
    processEventsFor(1ms);
    EXPECT_FALSE(model->state().showReconnectionNotice);

    // Back online, the newly armed notice shows again and starts a second hide sleep.
    TrackerAppModelProbe::updateReconnectionNotice(*model, onlineStatus());
    EXPECT_TRUE(model->state().showReconnectionNotice);
    waitForHideSleep(2);
    // Lets the second hide sleep finish before the fixture tears down.
    clock.advance(6s);
}

TEST_F(TrackerAppModelReconnectionTest, TheHideTaskEndsWithTheModel)
{
    build();
    settle();
    recover();
    waitForHideSleep();

    // Its sleep must not outlive the model: the clock, which only outlives the model, may go next.
    model.reset();
    // The idle monitor is stopped as well, so the count of pending sleeps checked next is about
    // the model's hide task.
    idleMonitor.stop();
    EXPECT_TRUE(processEventsUntil([&] { return clock.pendingSleepCount() == 0; }));
}

struct ConditionCase {
    const char* name;
    // Breaks one condition for the notice, either in the model or in the status passed to the
    // update.
    std::function<void(TrackerAppModel&, OfflineTrackingStatus&)> spoil;
};

void PrintTo(const ConditionCase& row, std::ostream* out)
{
    *out << row.name;
}

class TrackerAppModelReconnectionConditionTest : public TrackerAppModelReconnectionTest,
                                                 public ::testing::WithParamInterface<ConditionCase> { };

TEST_P(TrackerAppModelReconnectionConditionTest, TheNoticeWaitsUntilEveryConditionClears)
{
    // Public edition with an authorised centre, so whenever the notice does show, a notification
    // is posted and counted below.
    publicEdition = true;
    center.settings.authorization = NotificationAuthorization::authorized;
    notifications = &center;
    build();
    settle();
    TrackerAppModelProbe::setAwaitingOfflineRecovery(*model, true);
    OfflineTrackingStatus status = onlineStatus();
    GetParam().spoil(*model, status);
    // Only the notAwaitingRecovery row clears the armed flag; the other rows leave it set. The
    // refused update must not change it either way.
    const bool wasAwaiting = TrackerAppModelProbe::awaitingOfflineRecovery(*model);

    TrackerAppModelProbe::updateReconnectionNotice(*model, status);
    EXPECT_FALSE(model->state().showReconnectionNotice);
    EXPECT_EQ(TrackerAppModelProbe::awaitingOfflineRecovery(*model), wasAwaiting);
    // No hide task exists while the notice is refused.
    EXPECT_FALSE(TrackerAppModelProbe::reconnectionNoticeTask(*model));

    // The next refresh that finds everything synchronised shows it, when it was armed.
    TrackerAppModelProbe::writer(*model).setQueueState(OfflineQueueState {});
    TrackerAppModelProbe::updateReconnectionNotice(*model, onlineStatus());
    EXPECT_EQ(model->state().showReconnectionNotice, wasAwaiting);
    if (wasAwaiting) {
        waitForHideSleep();
        EXPECT_EQ(center.added.size(), 1u);
        clock.advance(6s);
    }
    // The centre's settings are read exactly once, and only in rows where the notice finally
    // shows.
    EXPECT_EQ(center.settingsRequests, wasAwaiting ? 1 : 0);
}

// Each row spoils one condition: the armed flag, an outstanding offline event, a saved idle
// prompt, a needed sign-in, a review text, a sync message, a queued action, or a kept queue
// conflict.
INSTANTIATE_TEST_SUITE_P(Cases, TrackerAppModelReconnectionConditionTest,
    ::testing::Values(ConditionCase { "notAwaitingRecovery",
                          [](TrackerAppModel& m, OfflineTrackingStatus&) {
                              TrackerAppModelProbe::setAwaitingOfflineRecovery(m, false);
                          } },
        ConditionCase { "offlineEventPending", [](TrackerAppModel&, OfflineTrackingStatus& s) { s.pending = 1; } },
        ConditionCase { "idlePromptSaved", [](TrackerAppModel&, OfflineTrackingStatus& s) { s.idleCount = 1; } },
        ConditionCase { "needsSignIn", [](TrackerAppModel&, OfflineTrackingStatus& s) { s.needsSignIn = true; } },
        ConditionCase { "reviewShown",
            [](TrackerAppModel&, OfflineTrackingStatus& s) { s.review = QStringLiteral("Review saved time."); } },
        ConditionCase { "syncMessageShown",
            [](TrackerAppModel&, OfflineTrackingStatus& s) { s.syncMessage = QStringLiteral("Upload failed."); } },
        ConditionCase { "queuedActionPending",
            [](TrackerAppModel& m, OfflineTrackingStatus&) {
                TrackerAppModelProbe::writer(m).setQueueState(
                    OfflineQueueState { .pending = { queuedAction("{6f1c2d3e-0000-4000-8000-000000000002}") } });
            } },
        ConditionCase { "queueConflictKept",
            [](TrackerAppModel& m, OfflineTrackingStatus&) {
                TrackerAppModelProbe::writer(m).setQueueState(OfflineQueueState { .conflicts
                    = { QueueConflict { .id = QUuid(QStringLiteral("{6f1c2d3e-0000-4000-8000-000000000003}")),
                        .action = queuedAction("{6f1c2d3e-0000-4000-8000-000000000004}"),
                        .message = QStringLiteral("Refused."),
                        .detectedAt = Instant::fromUnix(1'700'000'000) } } });
            } }),
    [](const ::testing::TestParamInfo<ConditionCase>& info) { return std::string(info.param.name); });

struct NotificationCase {
    const char* name;
    // The first four fields set up the fixture; asked says whether the centre's settings are
    // expected to be read, and posted whether the notification is expected to be added.
    bool publicEdition;
    bool observesSystemEvents;
    bool withCenter;
    NotificationAuthorization authorization;
    bool asked;
    bool posted;
};

void PrintTo(const NotificationCase& row, std::ostream* out)
{
    *out << row.name;
}

class TrackerAppModelReconnectionNotificationTest : public TrackerAppModelReconnectionTest,
                                                    public ::testing::WithParamInterface<NotificationCase> { };

TEST_P(TrackerAppModelReconnectionNotificationTest, PostedOnlyInThePublicEditionWhenObservingAndAuthorised)
{
    const NotificationCase& row = GetParam();
    publicEdition = row.publicEdition;
    observesSystemEvents = row.observesSystemEvents;
    // With no centre, the test centre's counters stay at zero, which the rows with asked false
    // rely on.
    notifications = row.withCenter ? &center : nullptr;
    center.settings.authorization = row.authorization;
    build();
    settle();

    recover();
    EXPECT_TRUE(model->state().showReconnectionNotice);
    waitForHideSleep();
    EXPECT_EQ(center.settingsRequests, row.asked ? 1 : 0);
    // It never asks for permission itself.
    EXPECT_EQ(center.authorizationRequests, 0);
    // The notification expected when a row posts one; it is compared as a whole request.
    const NotificationRequest expected { QStringLiteral("tallyfern-reconnected"),
        QStringLiteral("Tallyfern is back online"), QStringLiteral("All saved time has synced.") };
    EXPECT_EQ(center.added, row.posted ? std::vector { expected } : std::vector<NotificationRequest> {});
    clock.advance(6s);
}

// Only the public edition that observes system events and has an authorised centre posts. Denied
// and undetermined authorisation still read the settings but post nothing, and the last three rows
// never read them.
INSTANTIATE_TEST_SUITE_P(Cases, TrackerAppModelReconnectionNotificationTest,
    ::testing::Values(
        NotificationCase { "authorised", true, true, true, NotificationAuthorization::authorized, true, true },
        NotificationCase { "denied", true, true, true, NotificationAuthorization::denied, true, false },
        NotificationCase { "notDetermined", true, true, true, NotificationAuthorization::notDetermined, true, false },
        NotificationCase {
            "notThePublicEdition", false, true, true, NotificationAuthorization::authorized, false, false },
        NotificationCase {
            "notObservingSystemEvents", true, false, true, NotificationAuthorization::authorized, false, false },
        NotificationCase {
            "noNotificationCentre", true, true, false, NotificationAuthorization::authorized, false, false }),
    [](const ::testing::TestParamInfo<NotificationCase>& info) { return std::string(info.param.name); });

TEST_F(TrackerAppModelReconnectionTest, AnAnswerArrivingAfterTheModelIsGonePostsNothing)
{
    publicEdition = true;
    notifications = &center;
    center.settings.authorization = NotificationAuthorization::authorized;
    // The centre holds its settings answer until it is released, so the model can be destroyed
    // while the notification task still waits for it.
    center.holdSettings = true;
    build();
    settle();
    recover();
    // Waits until both the held settings request and the hide sleep exist, so the model is
    // destroyed with both of them pending.
    ASSERT_TRUE(processEventsUntil([&] { return center.heldSettings() == 1 && hideSleepsStarted() == 1; }));

    // The model is destroyed before the answer is released; a notification posted after this point
    // would mean the task outlived its model.
    model.reset();
    center.releaseSettings();
    // The held answer resumes on the next turn; this marker runs after it.
    bool resumed = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { resumed = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(processEventsUntil([&] { return resumed; }));
    EXPECT_TRUE(center.added.empty());
    clock.advance(6s);
}

} // namespace
