/*
 * Tests when TrackerAppModel refuses a workspace switch, which reason it shows, and what a
 * permitted switch does. The fixture signs a model in to workspace ws-1 on a server built with the
 * public-customer flag. Most tests set model state directly through TrackerAppModelProbe and its
 * writer. They then read workspaceSwitchBlockReason, or run switchWorkspace and compare lastError,
 * the session generation, the idle prompt and the authorization client's call count with their
 * values from before. The last test drives a switch through the browser sign-in while watching
 * AuthManager's stateChanged signal, and it answers the follow-up refresh before each next case.
 */
#include "TrackerAppModel.h"

#include "RunTask.h"
#include "StartedTask.h"
#include "TrackerAppModelCommandTestBed.h"
#include "TrackerAppModelProbe.h"

#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tallyfern;

namespace {

using Probe = TrackerAppModelProbe;

// The model's reasons are compared with these texts by value. kBusyText covers both a command and
// a refresh, kReconnectText covers offline and a needed sign-in, and kSavedTimeText covers all
// four saved-time conditions.
const QString kLoadingText = QStringLiteral("Wait for your workspace to load.");
const QString kBusyText = QStringLiteral("Wait for the current action to finish.");
const QString kTimerText = QStringLiteral("Stop your timer before switching workspaces.");
const QString kReconnectText = QStringLiteral("Reconnect before switching workspaces.");
const QString kSavedTimeText = QStringLiteral("Sync or review your saved time before switching workspaces.");
// Planted as lastError before a switch, so a test can tell whether the switch wrote its own
// message or left this one in place.
const QString kEarlierError = QStringLiteral("An earlier failure.");

// Only the second public host honours the public-customer flag.
ServerConfiguration publicCustomerServer()
{
    // The second argument sets the public-customer flag; the refusal test shows that a switch on
    // another server is silently refused.
    return ServerConfiguration(QStringLiteral("https://public.fernbrook.example"), true, kTrackerTestDeployment);
}

TimeEntry runningEntry(const QString& id)
{
    // Has a start and no end, so it counts as a running timer.
    return TimeEntry({ .id = id, .projectID = QStringLiteral("p1"), .startedAt = Instant::fromUnix(1'699'996'400) });
}

TimeEntry stoppedEntry(const QString& id)
{
    // Ends 1800 seconds after its start, which matches durationSeconds; as current entry it shows
    // no running timer.
    return TimeEntry({ .id = id,
        .projectID = QStringLiteral("p1"),
        .startedAt = Instant::fromUnix(1'699'996'400),
        .endedAt = Instant::fromUnix(1'699'998'200),
        .durationSeconds = 1800 });
}

QueuedAction savedAction()
{
    // Only id and createdAt are filled in; the tests only need the action to occupy a slot in the
    // queue's lists.
    QueuedAction action;
    action.id = FakeUuidSource::nth(90);
    action.createdAt = Instant::fromUnix(1'699'990'000);
    return action;
}

IdlePrompt promptFor(const QString& entryID)
{
    // Tests check whether this prompt is still present after a switch, which shows whether the
    // switch cleared the session's state.
    return IdlePrompt(FakeUuidSource::nth(91), entryID, 400, Instant::fromUnix(1'699'999'000));
}

// A model signed in to a workspace of a public-customer server, over the held server.
class TrackerAppModelWorkspaceTest : public TrackerAppModelCommandTestBed {
protected:
    void SetUp() override
    {
        TrackerAppModelCommandTestBed::SetUp();
        // Set before any model exists, because every test builds its own model afterwards.
        observesSystemEvents = false;
        server = publicCustomerServer();
        // The session that the build helpers sign in with; tests that rebuild the model restore it
        // first.
        savedSession = workspaceSession(QStringLiteral("ws-1"));
    }

    UserSession workspaceSession(const QString& workspaceID) const
    {
        // Expires an hour after the test clock's current time; for "ws-2" the name becomes
        // "Workspace ws-2".
        UserSession session = trackerTestSession(clock.now().addSeconds(qint64(3600)), workspaceID);
        session.workspaceName = QStringLiteral("Workspace ") + workspaceID;
        return session;
    }

    // Nothing that forbids a switch holds.
    void clearBlocks()
    {
        // Puts every condition from the first test's rows into its non-blocking state, with the
        // owner marked ready, which is the reverse of the loading row.
        Probe::setOfflineOwnerReady(*model, true);
        TrackerAppModelProbe::writer(*model).setIsActionBusy(false);
        TrackerAppModelProbe::writer(*model).setIsSyncing(false);
        TrackerAppModelProbe::writer(*model).setCurrentEntry(std::nullopt);
        TrackerAppModelProbe::writer(*model).setPendingStopEntryID(std::nullopt);
        Probe::setPendingStopDate(*model, std::nullopt);
        TrackerAppModelProbe::setIsOffline(*model, false);
        TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(false);
        TrackerAppModelProbe::writer(*model).setOfflinePendingCount(0);
        TrackerAppModelProbe::writer(*model).setOfflineReview(std::nullopt);
        TrackerAppModelProbe::writer(*model).setOfflineIdleCount(0);
        // A default queue state empties both the pending list and the conflicts list.
        TrackerAppModelProbe::writer(*model).setQueueState(OfflineQueueState {});
    }

    // The follow-up of a new session refreshes; the server answers with an empty picture.
    void answerFollowUpRefresh()
    {
        // Waits until remote holds exactly one snapshot request before answering it; a failed
        // ASSERT here ends only this helper, not the calling test.
        ASSERT_TRUE(processEventsUntil([&] { return remote.held("snapshot") == 1; }));
        TrackerSnapshot snapshot;
        // Only serverDate is set, so the answer carries no entries or projects.
        snapshot.serverDate = clock.now();
        remote.answer("snapshot", snapshot);
        // Without this wait, the next case would start with a refresh still running and be blocked
        // with kBusyText.
        ASSERT_TRUE(processEventsUntil([&] { return !model->state().isSyncing; }));
    }
};

TEST_F(TrackerAppModelWorkspaceTest, TheFirstReasonInTheFixedOrderIsShownAndABlockedSwitchShowsIt)
{
    struct Row {
        std::string name;
        std::function<void(TrackerAppModel&)> set;
        QString reason;
    };
    // Each condition as it holds in the model; the saved-action queue's two lists add up.
    const std::vector<Row> rows = {
        { "the owner is not handed over yet", [](TrackerAppModel& m) { Probe::setOfflineOwnerReady(m, false); },
            kLoadingText },
        { "a command runs", [](TrackerAppModel& m) { TrackerAppModelProbe::writer(m).setIsActionBusy(true); },
            kBusyText },
        { "a refresh runs", [](TrackerAppModel& m) { TrackerAppModelProbe::writer(m).setIsSyncing(true); }, kBusyText },
        { "a timer runs",
            [](TrackerAppModel& m) {
                TrackerAppModelProbe::writer(m).setCurrentEntry(runningEntry(QStringLiteral("entry-1")));
            },
            kTimerText },
        { "offline", [](TrackerAppModel& m) { TrackerAppModelProbe::setIsOffline(m, true); }, kReconnectText },
        { "the offline store needs a sign-in",
            [](TrackerAppModel& m) { TrackerAppModelProbe::writer(m).setOfflineNeedsSignIn(true); }, kReconnectText },
        { "offline events wait", [](TrackerAppModel& m) { TrackerAppModelProbe::writer(m).setOfflinePendingCount(1); },
            kSavedTimeText },
        { "offline time waits for review",
            [](TrackerAppModel& m) {
                TrackerAppModelProbe::writer(m).setOfflineReview(QStringLiteral("Review 1 saved entry."));
            },
            kSavedTimeText },
        { "idle periods are saved", [](TrackerAppModel& m) { TrackerAppModelProbe::writer(m).setOfflineIdleCount(1); },
            kSavedTimeText },
        { "a saved action waits",
            [](TrackerAppModel& m) {
                // Copies the model's queue state instead of starting empty, so the conflict row,
                // which runs after this one, keeps this pending action.
                OfflineQueueState queue = m.state().queueState;
                queue.pending = { savedAction() };
                TrackerAppModelProbe::writer(m).setQueueState(queue);
            },
            kSavedTimeText },
        { "a conflict is recorded",
            [](TrackerAppModel& m) {
                OfflineQueueState queue = m.state().queueState;
                queue.conflicts = { QueueConflict { FakeUuidSource::nth(92), savedAction(), QStringLiteral("Refused."),
                    Instant::fromUnix(1'700'000'000) } };
                TrackerAppModelProbe::writer(m).setQueueState(queue);
            },
            kSavedTimeText },
    };
    // The baseline must show no reason at all; otherwise the per-row checks below could pass on a
    // leftover block.
    buildPlain();
    clearBlocks();
    ASSERT_EQ(model->workspaceSwitchBlockReason(), std::nullopt);

    // Rows before first are cleared and rows from first onward hold. For first = 4 (offline), rows
    // 4 to 10 hold and the result is still kReconnectText, which proves the order of the rows.
    for (size_t first = 0; first < rows.size(); ++first) {
        SCOPED_TRACE(rows[first].name);
        // With every later condition holding too, this one still decides.
        clearBlocks();
        for (size_t row = first; row < rows.size(); ++row)
            rows[row].set(*model);
        EXPECT_EQ(model->workspaceSwitchBlockReason(), rows[first].reason);

        // On its own it blocks too, and a switch shows exactly that reason and does nothing else.
        clearBlocks();
        rows[first].set(*model);
        EXPECT_EQ(model->workspaceSwitchBlockReason(), rows[first].reason);
        // The error, prompt and generation are planted so the asserts below can show that a
        // blocked switch touches only lastError.
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        TrackerAppModelProbe::writer(*model).setIdlePrompt(promptFor(QStringLiteral("entry-1")));
        const qint64 generation = Probe::sessionGeneration(*model);
        runTask(model->switchWorkspace());
        // A blocked switch replaces lastError with its reason, keeps the session generation and
        // idle prompt, and never calls the authorization client.
        EXPECT_EQ(model->state().lastError, rows[first].reason);
        EXPECT_EQ(Probe::sessionGeneration(*model), generation);
        EXPECT_TRUE(model->state().idlePrompt);
        EXPECT_EQ(authorizationClient.callCount(), 0);
    }

    // The offline layer's status sentence is no saved time of its own.
    clearBlocks();
    // A status message on its own must leave the switch unblocked.
    TrackerAppModelProbe::writer(*model).setOfflineSyncMessage(QStringLiteral("Sync paused."));
    EXPECT_EQ(model->workspaceSwitchBlockReason(), std::nullopt);
}

TEST_F(TrackerAppModelWorkspaceTest, ATimerWhoseStopWaitsForTheServerIsShownEndedAndDoesNotBlock)
{
    struct Case {
        std::string name;
        TimeEntry current;
        std::optional<QString> pendingStopID;
        std::optional<QString> reason;
    };
    // The same id serves as the current entry and, in one case, as the pending stop, so that stop
    // refers to this entry.
    const QString id = QStringLiteral("entry-1");
    const std::vector<Case> cases = {
        { "a running timer", runningEntry(id), std::nullopt, kTimerText },
        { "its stop waits for the server", runningEntry(id), id, std::nullopt },
        { "another entry's stop waits", runningEntry(id), QStringLiteral("entry-2"), kTimerText },
        { "a stopped entry", stoppedEntry(id), std::nullopt, std::nullopt },
    };
    buildPlain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearBlocks();
        TrackerAppModelProbe::writer(*model).setCurrentEntry(c.current);
        // A pending stop is set as both an entry id and a date, here the clock's current time.
        if (c.pendingStopID) {
            TrackerAppModelProbe::writer(*model).setPendingStopEntryID(c.pendingStopID);
            Probe::setPendingStopDate(*model, clock.now());
        }
        // Only a pending stop that names the current entry unblocks; a stop for "entry-2" still
        // gives kTimerText.
        EXPECT_EQ(model->workspaceSwitchBlockReason(), c.reason);
    }
}

TEST_F(TrackerAppModelWorkspaceTest, UntilTheFirstHandOverAfterLaunchTheWorkspaceIsLoading)
{
    // Routes requests through remote, which holds each one until the test answers; build runs the
    // full launch, unlike buildPlain.
    customTrackingAPI = &remote;
    build();
    EXPECT_EQ(model->workspaceSwitchBlockReason(), kLoadingText);
    settle();
    answerInitialRefresh();
    // The loading reason clears only after the initial refresh has been answered.
    EXPECT_EQ(model->workspaceSwitchBlockReason(), std::nullopt);
}

TEST_F(TrackerAppModelWorkspaceTest, WithoutAPublicCustomerServerASessionOrAMatchingConfigurationTheSwitchIsSilent)
{
    enum class Refusal { ordinaryServer, signedOut, incompatibleConfiguration };
    struct Case {
        std::string name;
        Refusal refusal;
    };
    const std::vector<Case> cases = {
        { "not a server of public customers", Refusal::ordinaryServer },
        { "no session", Refusal::signedOut },
        { "the sign-in configuration belongs to another server", Refusal::incompatibleConfiguration },
    };
    for (const Case& c : cases) {
        // Also when a reason blocks the switch: the refusal comes first and shows nothing.
        for (const bool blocked : { false, true }) {
            SCOPED_TRACE(c.name + (blocked ? ", blocked" : ", nothing blocks"));
            // Drops the previous model and restores the fixture's server, session and
            // configuration, so each case starts from the same inputs.
            model.reset();
            server = publicCustomerServer();
            savedSession = workspaceSession(QStringLiteral("ws-1"));
            authConfiguration.reset();
            customTrackingAPI = &remote;
            switch (c.refusal) {
            case Refusal::ordinaryServer:
                // Swaps in trackerTestServer in place of publicCustomerServer before building.
                server = trackerTestServer();
                buildPlain();
                break;
            case Refusal::signedOut:
                // With no saved session the launch still completes, so refusal cannot come from a
                // launch that is still loading.
                savedSession.reset();
                build();
                settle();
                answerInitialRefresh();
                break;
            case Refusal::incompatibleConfiguration:
                // A configuration for another host with the flag off; after build, the model is
                // handed a session by hand so that only the configuration mismatch refuses.
                authConfiguration
                    = OAuthConfiguration(ServerConfiguration(QStringLiteral("https://preview.fernbrook.example"), false,
                                             kTrackerTestDeployment),
                        QStringLiteral("fernbrook.example"));
                build();
                // The model never follows this session manager; it is shown a session all the same.
                Probe::setAuthState(*model, AuthState::signedIn(*savedSession));
                break;
            }
            clearBlocks();
            if (blocked)
                TrackerAppModelProbe::writer(*model).setIsActionBusy(true);
            // Confirms the blocked variant really has a reason, so the silence checked below comes
            // from the refusal and not from a missing reason.
            ASSERT_EQ(model->workspaceSwitchBlockReason().has_value(), blocked);
            TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
            TrackerAppModelProbe::writer(*model).setIdlePrompt(promptFor(QStringLiteral("entry-1")));
            const qint64 generation = Probe::sessionGeneration(*model);

            runTask(model->switchWorkspace());

            // A silent refusal keeps the old error and prompt, bumps nothing and sends no request
            // to remote.
            EXPECT_EQ(model->state().lastError, kEarlierError);
            EXPECT_EQ(Probe::sessionGeneration(*model), generation);
            EXPECT_TRUE(model->state().idlePrompt);
            EXPECT_EQ(authorizationClient.callCount(), 0);
            EXPECT_TRUE(remote.calls().empty());
        }
    }
}

TEST_F(TrackerAppModelWorkspaceTest, AnExpiredSessionIsStillASessionSoItsBlockReasonShows)
{
    // The session expired 60 seconds before the model is built.
    savedSession->expiresAt = clock.now().addSeconds(qint64(-60));
    buildPlain();
    // The session's end is due at once; the clock wakes what is due on its next move.
    ASSERT_TRUE(processEventsUntil([&] {
        // Advancing by zero fires whatever is already due without moving time forward.
        clock.advance(std::chrono::nanoseconds::zero());
        return model->state().offlineNeedsSignIn;
    }));
    // The store needs a sign-in while the model still shows SignedIn, so the reason comes from the
    // sign-in row rather than a refusal.
    ASSERT_TRUE(model->state().authState.is<AuthState::SignedIn>());

    runTask(model->switchWorkspace());

    EXPECT_EQ(model->state().lastError, kReconnectText);
    EXPECT_EQ(authorizationClient.callCount(), 0);
}

TEST_F(TrackerAppModelWorkspaceTest, ASwitchSignsInWithAWorkspaceChoiceAfterDroppingWhatTheOldSessionHadInFlight)
{
    enum class Outcome { chosen, cancelled, browserFailure };
    struct Case {
        std::string name;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        { "another workspace is chosen", Outcome::chosen },
        { "the user gives up", Outcome::cancelled },
        { "the browser sign-in fails", Outcome::browserFailure },
    };
    // The two sessions differ in storage owner, so the final auth state shows which of them won.
    const UserSession previous = *savedSession;
    const UserSession chosen = workspaceSession(QStringLiteral("ws-2"));
    ASSERT_NE(previous.storageOwnerID(), chosen.storageOwnerID());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        buildPlain();
        ASSERT_EQ(model->workspaceSwitchBlockReason(), std::nullopt);
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        TrackerAppModelProbe::writer(*model).setIdlePrompt(promptFor(QStringLiteral("entry-1")));
        const ResponseContext before = Probe::responseContext(*model);
        const qint64 commands = Probe::actionGeneration(*model);
        const int calls = authorizationClient.callCount();

        // What the model had dropped by the time the browser sign-in began (the model itself
        // follows the session manager only on a later turn).
        std::optional<qint64> generationAtSignIn;
        // Starts true so that, if no Authorizing state is ever seen, the EXPECT_FALSE below fails.
        bool promptAtSignIn = true;
        const QMetaObject::Connection watch
            = QObject::connect(auth.get(), &AuthManager::stateChanged, [&](const AuthState& state) {
                  // Only the first Authorizing state is recorded; later signals are ignored.
                  if (!state.is<AuthState::Authorizing>() || generationAtSignIn)
                      return;
                  generationAtSignIn = Probe::sessionGeneration(*model);
                  promptAtSignIn = model->state().idlePrompt.has_value();
              });

        // StartedTask keeps the switch pending while the test drives the browser sign-in by hand.
        StartedTask<void> switching(model->switchWorkspace());
        ASSERT_TRUE(processEventsUntil([&] { return authorizationClient.callCount() == calls + 1; }));
        QObject::disconnect(watch);
        // The sign-in the switch starts asks the user to pick a workspace.
        EXPECT_TRUE(authorizationClient.lastCall().configuration.selectWorkspace());
        // The switch raised the session generation by exactly one before the browser opened, and
        // it had already cleared the idle prompt.
        EXPECT_EQ(generationAtSignIn, before.generation + 1);
        EXPECT_FALSE(promptAtSignIn);
        EXPECT_FALSE(model->state().isActionBusy);

        // While the browser is open the model shows no session: a second switch is refused
        // silently and starts no second sign-in.
        ASSERT_TRUE(processEventsUntil([&] { return model->state().authState.is<AuthState::Authorizing>(); }));
        // The silent refusal of the second switch is shown by the call count staying one above its
        // value from before.
        runTask(model->switchWorkspace());
        EXPECT_EQ(authorizationClient.callCount(), calls + 1);

        switch (c.outcome) {
        case Outcome::chosen:
            FakeAuthorizationClient::answer(authorizationClient.lastCall(), chosen);
            break;
        case Outcome::cancelled:
            auth->cancelSignIn();
            break;
        case Outcome::browserFailure:
            FakeAuthorizationClient::fail(
                authorizationClient.lastCall(), std::make_exception_ptr(std::runtime_error("browser gone")));
            break;
        }
        // Runs the started switch to its end after the chosen outcome.
        finishSessionCommand(switching);

        // Back once the model shows the session manager's state; a choice that did not complete
        // leaves the previous workspace signed in, and no message either way.
        EXPECT_EQ(model->state().authState, auth->state());
        EXPECT_EQ(auth->state(), AuthState::signedIn(c.outcome == Outcome::chosen ? chosen : previous));
        EXPECT_EQ(model->state().lastError, kEarlierError);
        // The switch raised no action generation, so a command started earlier would not be
        // dropped on this account.
        EXPECT_EQ(Probe::actionGeneration(*model), commands);
        // A result of the old sign-in that arrives now is dropped, also when its owner is back.
        EXPECT_FALSE(Probe::apply(*model, runningEntry(QStringLiteral("late")), before));
        EXPECT_FALSE(model->state().currentEntry);

        // Every outcome leads to a follow-up refresh; clearing the recorded calls keeps them out
        // of the next case's checks.
        answerFollowUpRefresh();
        remote.forgetCalls();
    }
}

} // namespace
