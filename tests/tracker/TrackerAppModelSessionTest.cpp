/*
 * Tests when an asynchronous answer still belongs to the session. A ResponseContext pairs a
 * session generation with a storage owner, and it is current only in its generation while both the
 * model and the auth manager show that owner, or both show none. Further tests cover invalidation
 * clearing the queue view and the idle prompt. They also cover the wait for the auth manager's
 * state to reach the model, bounded at 100 sleeps of 1 ms on the fake clock. Finally they check
 * how signIn and signOut bump the generation, report errors and drop the pending start. The
 * fixture's finish helper advances the fake clock by 1 ms per check so sleeping waits can end.
 */
#include "TrackerAppModel.h"

#include "ProcessEvents.h"
#include "RunTask.h"
#include "StartedTask.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

using Probe = TrackerAppModelProbe;

const QString kIncompatibleText = QStringLiteral("This sign-in configuration does not match the app server.");
const QString kLocalOnlyText = QStringLiteral(
    "Signed out on this computer. The server could not be reached, so its session will expire normally.");
const QString kSignOutFailedText = QStringLiteral("Could not clear the saved sign-in session. Try signing out again.");
const QString kEarlierError = QStringLiteral("An earlier failure.");

UserSession sessionOf(const QString& userID, std::optional<QString> workspaceID = std::nullopt)
{
    // The fixed expiry and the overridden user id and email keep two users apart. A workspace id
    // makes storageOwnerID differ from userID.
    UserSession session = trackerTestSession(Instant::fromUnix(1'800'000'000), std::move(workspaceID));
    session.userID = userID;
    session.email = userID + QStringLiteral("@fernbrook.example");
    return session;
}

QueuedAction savedAction()
{
    QueuedAction action;
    // A fixed id, so the placeholder id in the sign-out test can be rebuilt from this action's
    // idempotency key.
    action.id = FakeUuidSource::nth(90);
    action.createdAt = Instant::fromUnix(1'699'990'000);
    return action;
}

IdlePrompt promptFor(const QString& entryID)
{
    return IdlePrompt(FakeUuidSource::nth(91), entryID, 400, Instant::fromUnix(1'699'999'000));
}

TimeEntry runningEntry(const QString& id)
{
    return TimeEntry({ .id = id, .projectID = QStringLiteral("p1"), .startedAt = Instant::fromUnix(1'699'996'400) });
}

class TrackerAppModelSessionTest : public TrackerAppModelTestBed {
protected:
    TrackerAppModelSessionTest() { observesSystemEvents = false; }

    // The 1 ms sleeps of the propagation wait among everything asked of the clock.
    long propagationSleeps() const
    {
        // Only delays of exactly 1 ms are counted, so other sleeps requested of the clock do not
        // disturb the bound checks.
        return std::ranges::count(clock.requestedDelays(), std::chrono::nanoseconds(1ms));
    }

    // Runs the model's command to its end, moving the clock by 1 ms on every look.
    void finish(StartedTask<void>& task)
    {
        // The clock only moves while the task is unfinished, so it stops when the task ends and
        // each check can let one pending sleep expire.
        ASSERT_TRUE(processEventsUntil([&] {
            if (!task.done())
                clock.advance(1ms);
            return task.done();
        }));
        task.result();
    }

    // Lets what the model queued while it was built run first.
    void buildSettled()
    {
        build();
        // Running the event loop for 1 ms lets work queued during construction finish before a
        // test changes any state.
        processEventsFor(1ms);
    }

    bool isCurrent(const ResponseContext& context) const { return Probe::isCurrent(*model, context); }
    ResponseContext now() const { return Probe::responseContext(*model); }
};

TEST_F(TrackerAppModelSessionTest, AContextIsCurrentInItsGenerationWhileBothStatesShowItsOwner)
{
    struct Case {
        std::string name;
        AuthState modelState;
        std::optional<QString> owner;
        qint64 generationOffset;
        bool current;
    };
    // The owner of a workspace session is not its user id.
    const UserSession saved = sessionOf(QStringLiteral("user-7"), QStringLiteral("ws-1"));
    const UserSession other = sessionOf(QStringLiteral("user-8"));
    // Guarantees that the case using the user id in place of the owner really tests a different
    // value.
    ASSERT_NE(saved.storageOwnerID(), saved.userID);
    const QString owner = saved.storageOwnerID();

    const std::vector<Case> managerSignedIn = {
        { "the same owner and generation", AuthState::signedIn(saved), owner, 0, true },
        { "an older generation", AuthState::signedIn(saved), owner, -1, false },
        { "a later generation", AuthState::signedIn(saved), owner, 1, false },
        { "the user id instead of the owner", AuthState::signedIn(saved), saved.userID, 0, false },
        { "no owner while a session is shown", AuthState::signedIn(saved), std::nullopt, 0, false },
        { "the model shows another owner", AuthState::signedIn(other), other.storageOwnerID(), 0, false },
        { "the model shows no session", AuthState::signedOut(), std::nullopt, 0, false },
        { "the model shows no session, the context the owner", AuthState::signedOut(), owner, 0, false },
    };
    // With the manager signed out, an ownerless context in the current generation counts as
    // current even when the model shows a failed or authorizing state.
    const std::vector<Case> managerSignedOut = {
        { "no session on either side", AuthState::signedOut(), std::nullopt, 0, true },
        { "a failed sign-in carries no session", AuthState::failed(QStringLiteral("No.")), std::nullopt, 0, true },
        { "a sign-in under way carries no session", AuthState::authorizing(), std::nullopt, 0, true },
        { "an older generation", AuthState::signedOut(), std::nullopt, -1, false },
        { "only the model shows the session", AuthState::signedIn(saved), owner, 0, false },
        { "an owner where neither shows one", AuthState::signedOut(), owner, 0, false },
    };

    // The model is built twice, once with a saved session so the manager starts signed in and once
    // without.
    for (const bool signedIn : { true, false }) {
        model.reset();
        savedSession = signedIn ? std::optional(saved) : std::nullopt;
        buildSettled();
        ASSERT_EQ(auth->state(), signedIn ? AuthState::signedIn(saved) : AuthState::signedOut());
        // Invalidating first gives a known generation, so offsets of -1 and +1 fall on either side
        // of it.
        Probe::invalidateAsyncResponses(*model);
        const qint64 generation = Probe::sessionGeneration(*model);
        for (const Case& c : signedIn ? managerSignedIn : managerSignedOut) {
            SCOPED_TRACE((signedIn ? "manager signed in: " : "manager signed out: ") + c.name);
            // Changes only the model's mirror of the auth state, so the cases can make the model
            // and the manager disagree.
            Probe::setAuthState(*model, c.modelState);
            EXPECT_EQ(isCurrent(ResponseContext { generation + c.generationOffset, c.owner }), c.current);
        }
    }
}

TEST_F(TrackerAppModelSessionTest, InvalidationForgetsTheQueueViewAndTheIdlePrompt)
{
    buildSettled();
    idleSource->reading = 2h;
    idleMonitor.start();
    ASSERT_TRUE(processEventsUntil([&] { return idleMonitor.idleSeconds() >= 7200; }));
    ASSERT_TRUE(idleMonitor.shouldPrompt(QStringLiteral("entry-1")));
    TrackerAppModelProbe::writer(*model).setQueueState(OfflineQueueState { .pending = { savedAction() } });
    TrackerAppModelProbe::writer(*model).setIdlePrompt(promptFor(QStringLiteral("entry-1")));
    const ResponseContext before = now();

    const ResponseContext returned = Probe::invalidateAsyncResponses(*model);

    EXPECT_EQ(returned.generation, before.generation + 1);
    EXPECT_EQ(returned, now());
    EXPECT_TRUE(isCurrent(returned));
    EXPECT_FALSE(isCurrent(before));
    EXPECT_EQ(model->state().queueState, OfflineQueueState {});
    EXPECT_FALSE(model->state().idlePrompt);
    EXPECT_FALSE(idleMonitor.lastPromptEntryID());
    // The same entry may be offered a prompt again.
    EXPECT_TRUE(idleMonitor.shouldPrompt(QStringLiteral("entry-1")));
}

TEST_F(TrackerAppModelSessionTest, ANewSessionTheModelHasNotMirroredLeavesNoContextCurrent)
{
    buildSettled();
    const ResponseContext first = now();
    const ResponseContext second = now();
    ASSERT_FALSE(first.ownerUserID);
    EXPECT_TRUE(isCurrent(first));
    EXPECT_TRUE(isCurrent(second));

    // The session manager signs in on its own. Its observers hear of it at once; the model
    // follows on a later turn, so this looks at the moment in between.
    const UserSession session = sessionOf(QStringLiteral("user-7"));
    // Every field defaults to true, so each EXPECT_FALSE below only passes if the handler actually
    // recorded false.
    struct Seen {
        bool first = true;
        bool fresh = true;
        bool freshHasOwner = true;
        bool forged = true;
    };
    std::optional<Seen> seen;
    QObject::connect(auth.get(), &AuthManager::stateChanged, model.get(), [&](const AuthState& state) {
        // Acts only in the moment when the manager is signed in but the model does not yet show
        // the session.
        if (!state.is<AuthState::SignedIn>() || model->state().authState.session())
            return;
        const ResponseContext fresh = now();
        // forged pairs the fresh generation with the new owner. It is still not current, because
        // the model shows no session.
        seen = Seen { isCurrent(first), isCurrent(fresh), fresh.ownerUserID.has_value(),
            isCurrent(ResponseContext { fresh.generation, session.storageOwnerID() }) };
    });
    StartedTask<void> signIn(auth->signIn(false));
    ASSERT_TRUE(processEventsUntil([&] { return authorizationClient.callCount() == 1; }));
    FakeAuthorizationClient::answer(authorizationClient.lastCall(), session);
    ASSERT_TRUE(processEventsUntil([&] { return signIn.done(); }));

    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->first);
    EXPECT_FALSE(seen->fresh);
    EXPECT_FALSE(seen->freshHasOwner);
    EXPECT_FALSE(seen->forged);

    // Once the model mirrors the manager, a new context is current while both older ones stay
    // stale.
    ASSERT_TRUE(processEventsUntil([&] { return model->state().authState == auth->state(); }));
    EXPECT_TRUE(isCurrent(now()));
    EXPECT_FALSE(isCurrent(first));
    EXPECT_FALSE(isCurrent(second));
}

TEST_F(TrackerAppModelSessionTest, ThePropagationWaitGivesUpAfterAHundredSleepsOfOneMillisecond)
{
    savedSession = sessionOf(QStringLiteral("user-7"));
    buildSettled();
    // The manager is signed in while the model is forced to signed out, so the states never agree
    // and the wait must reach its bound.
    Probe::setAuthState(*model, AuthState::signedOut());
    clock.clearRequestedDelays();

    StartedTask<void> wait(Probe::waitForAuthStatePropagation(*model));
    finish(wait);

    EXPECT_EQ(propagationSleeps(), 100);
    // The wait gives up without making the states agree.
    EXPECT_NE(model->state().authState, auth->state());
}

TEST_F(TrackerAppModelSessionTest, ThePropagationWaitReturnsAtOnceWhenTheStatesAgreeAcrossOneTurn)
{
    buildSettled();
    clock.clearRequestedDelays();
    // The states already agree, so the wait returns without requesting any 1 ms sleep.
    runTask(Probe::waitForAuthStatePropagation(*model));
    EXPECT_EQ(propagationSleeps(), 0);

    // Equal when first compared, different after the yield: the wait sleeps and compares again.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this] { Probe::setAuthState(*model, AuthState::failed(QStringLiteral("Changed meanwhile."))); },
        Qt::QueuedConnection);
    StartedTask<void> wait(Probe::waitForAuthStatePropagation(*model));
    ASSERT_TRUE(processEventsUntil([&] { return propagationSleeps() == 1 || wait.done(); }));
    ASSERT_FALSE(wait.done());
    // Restoring agreement and then advancing 1 ms ends the single sleep, so the wait returns after
    // exactly one.
    Probe::setAuthState(*model, AuthState::signedOut());
    clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return wait.done(); }));
    EXPECT_EQ(propagationSleeps(), 1);
}

TEST_F(TrackerAppModelSessionTest, AContextFromBeforeASignInIsStaleWhateverTheOutcome)
{
    // Whatever the sign-in's outcome, the old context must stay stale and lastError must be left
    // alone.
    enum class Outcome { sameUser, otherUser, browserFailure, userCancelled };
    struct Case {
        std::string name;
        Outcome outcome;
    };
    const UserSession saved = sessionOf(QStringLiteral("user-7"));
    const UserSession other = sessionOf(QStringLiteral("user-8"));
    const std::vector<Case> cases = {
        { "the same user again", Outcome::sameUser },
        { "another user", Outcome::otherUser },
        { "the browser sign-in fails", Outcome::browserFailure },
        { "the user gives up", Outcome::userCancelled },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        savedSession = saved;
        buildSettled();
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        clock.clearRequestedDelays();
        const ResponseContext before = now();
        const int calls = authorizationClient.callCount();

        StartedTask<void> signIn(model->signIn());
        // Stale as soon as the sign-in begins.
        EXPECT_EQ(Probe::sessionGeneration(*model), before.generation + 1);
        EXPECT_FALSE(isCurrent(before));
        ASSERT_TRUE(processEventsUntil([&] { return authorizationClient.callCount() == calls + 1; }));
        switch (c.outcome) {
        case Outcome::sameUser:
            FakeAuthorizationClient::answer(authorizationClient.lastCall(), saved);
            break;
        case Outcome::otherUser:
            FakeAuthorizationClient::answer(authorizationClient.lastCall(), other);
            break;
        case Outcome::browserFailure:
            FakeAuthorizationClient::fail(
                authorizationClient.lastCall(), std::make_exception_ptr(std::runtime_error("browser gone")));
            break;
        case Outcome::userCancelled:
            // Cancelling through the manager while the authorization call is still outstanding.
            auth->cancelSignIn();
            break;
        }
        finish(signIn);

        EXPECT_EQ(
            auth->state().is<AuthState::SignedIn>(), c.outcome == Outcome::sameUser || c.outcome == Outcome::otherUser);
        // Back once the model shows the new state, well before the bound.
        EXPECT_EQ(model->state().authState, auth->state());
        // The bound is 100 sleeps, so staying below it shows the wait ended because the states
        // agreed.
        EXPECT_LT(propagationSleeps(), 100);
        EXPECT_EQ(model->state().lastError, kEarlierError);
        // Even though the model shows what the session manager shows.
        EXPECT_FALSE(isCurrent(before));
        EXPECT_TRUE(isCurrent(now()));
    }
}

TEST_F(TrackerAppModelSessionTest, AnIncompatibleConfigurationRefusesBothCommandsAndInvalidatesNothing)
{
    // Each command runs against an OAuth configuration built apart from the test deployment's
    // server configuration, which the model rejects as incompatible.
    const std::vector<std::pair<std::string, std::function<QCoro::Task<void>(TrackerAppModel&)>>> commands = {
        { "sign in", [](TrackerAppModel& m) { return m.signIn(); } },
        { "sign out", [](TrackerAppModel& m) { return m.signOut(); } },
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        model.reset();
        savedSession = sessionOf(QStringLiteral("user-7"));
        authConfiguration = OAuthConfiguration(
            ServerConfiguration(QStringLiteral("https://preview.fernbrook.example"), false, kTrackerTestDeployment),
            QStringLiteral("fernbrook.example"));
        build();
        // A queue view, an idle prompt and a placeholder are set so the test can check that none
        // of them is cleared.
        const OfflineQueueState queue { .pending = { savedAction() } };
        TrackerAppModelProbe::writer(*model).setQueueState(queue);
        TrackerAppModelProbe::writer(*model).setIdlePrompt(promptFor(QStringLiteral("entry-1")));
        TrackerAppModelProbe::writer(*model).setPendingStartActionID(savedAction().id);
        const ResponseContext before = now();

        runTask(command(*model));

        EXPECT_EQ(model->state().lastError, kIncompatibleText);
        EXPECT_EQ(Probe::sessionGeneration(*model), before.generation);
        EXPECT_EQ(model->state().queueState, queue);
        EXPECT_TRUE(model->state().idlePrompt);
        EXPECT_TRUE(model->state().pendingStartActionID);
        // Neither command reaches the authorization client or the token store, and the manager
        // stays signed in.
        EXPECT_EQ(authorizationClient.callCount(), 0);
        EXPECT_EQ(tokenStore.clearCount, 0);
        EXPECT_TRUE(auth->state().is<AuthState::SignedIn>());
    }
}

TEST_F(TrackerAppModelSessionTest, SignOutReportsItsOutcomeAndAlwaysDropsThePendingStart)
{
    struct Case {
        std::string name;
        bool hasSession;
        bool eraseFails;
        // An injected interface keeps the entry it shows when the user's data goes, so only the
        // command decides about it.
        bool injected;
        QString currentID;
        std::optional<QString> error;
        bool currentKept;
    };
    // A current entry with this id counts as the pending start's placeholder: the prefix followed
    // by the saved action's idempotency key.
    const QString placeholderID = QStringLiteral("pending-start-") + savedAction().idempotencyKey();
    const std::vector<Case> cases = {
        { "nothing to revoke", false, false, false, placeholderID, std::nullopt, false },
        { "no server sign-out", true, false, false, placeholderID, kLocalOnlyText, false },
        { "the saved session stays", true, true, false, placeholderID, kSignOutFailedText, false },
        { "an injected interface's placeholder", true, false, true, placeholderID, kLocalOnlyText, false },
        { "a server entry is no placeholder", true, false, true, QStringLiteral("entry-9"), kLocalOnlyText, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        savedSession = c.hasSession ? std::optional(sessionOf(QStringLiteral("user-7"))) : std::nullopt;
        // A failing erase of the saved session should leave the manager in SignOutFailed and
        // report kSignOutFailedText.
        tokenStore.clearFailure = c.eraseFails ? std::make_exception_ptr(std::runtime_error("locked")) : nullptr;
        // Selects the injected interface for this row.
        useCustomAPI = c.injected;
        buildSettled();
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        TrackerAppModelProbe::writer(*model).setPendingStartActionID(savedAction().id);
        TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry(c.currentID));
        const ResponseContext before = now();

        StartedTask<void> signOut(model->signOut());
        // The generation moves when signOut starts, before it finishes.
        EXPECT_EQ(Probe::sessionGeneration(*model), before.generation + 1);
        finish(signOut);

        EXPECT_EQ(model->state().lastError, c.error);
        EXPECT_FALSE(model->state().pendingStartActionID);
        // Only the injected interface showing a server entry keeps its current entry. Every other
        // row loses it.
        EXPECT_EQ(model->state().currentEntry.has_value(), c.currentKept);
        EXPECT_FALSE(isCurrent(before));
        EXPECT_EQ(auth->state().is<AuthState::SignOutFailed>(), c.eraseFails);
    }
}

} // namespace
