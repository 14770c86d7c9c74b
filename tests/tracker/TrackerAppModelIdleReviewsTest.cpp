/*
 * Tests how TrackerAppModel loads, keeps and dismisses saved idle reviews, using two fixtures. The
 * first puts a real OfflineTrackingAPI layer over a held server. Its save() helper stores each
 * prompt in that layer and copies the layer's status into the model through TrackerAppModelProbe.
 * Tests then compare the stored list with the shown list and inject failures by putting a folder
 * where the sealed file was. The second fixture wires the model, the offline layer and an
 * HTTPTimeTrackerAPI to a FakeService on loopback. It checks which entry requests are sent and how
 * server answers reach the review as text.
 */
#include "TrackerAppModel.h"

#include "../offline/OfflineTrackingAPITestSupport.h"
#include "CanonicalUuid.h"
#include "FakeService.h"
#include "HTTPTimeTrackerAPI.h"
#include "OfflineTrackingAPI.h"
#include "ProcessEvents.h"
#include "RunTask.h"
#include "StartedTask.h"
#include "TrackerAppModelCommandTestBed.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

// A marker put into lastError before a command runs: if it is still there afterwards, the command
// left the message alone; if it is cleared, the command went ahead.
const QString kEarlierError = QStringLiteral("An earlier message.");
// The refusal sentences below are compared verbatim with the QString that entryForIdleReview
// returns, so any change of wording in the model must be made here too.
const QString kReconnectText = QStringLiteral("Reconnect to load this saved entry.");
const QString kAccountChangedText = QStringLiteral("Your account changed. Reopen the review.");
const QString kNotFoundText = QStringLiteral(
    "We couldn\u2019t find the entry for this saved review. It may have changed, been removed, or no longer be "
    "accessible.");
const QString kSpansText
    = QStringLiteral("This timer spans multiple entries. Your saved review has been kept for support to check.");

QUuid promptID(int number)
{
    // The number is written in decimal, zero-padded to the 12 digits of the last UUID group, so 7
    // gives 00000000-0000-4000-8000-000000000007. Decimal digits are valid hex, so distinct
    // numbers give distinct valid ids.
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0')));
}

std::vector<QUuid> idsOf(const std::vector<IdlePrompt>& prompts)
{
    // Order is preserved, so comparing two of these vectors also checks that both lists hold the
    // prompts in the same order.
    std::vector<QUuid> ids;
    for (const IdlePrompt& prompt : prompts)
        ids.push_back(prompt.id);
    return ids;
}

bool lists(const std::vector<IdlePrompt>& prompts, const IdlePrompt& prompt)
{
    // Matches on id alone through the projection, so a prompt whose other fields differ still
    // counts as listed.
    return std::ranges::find(prompts, prompt.id, &IdlePrompt::id) != prompts.end();
}

// The loaded entry's id, or the text of the refusal.
QString outcomeText(const IdleReviewEntry& outcome)
{
    // Both alternatives become one string, so a single EXPECT_EQ can expect either a loaded
    // entry's id or a refusal sentence.
    if (const auto* entry = std::get_if<TimeEntry>(&outcome))
        return entry->id;
    return std::get<QString>(outcome);
}

// Never by throwing: the review shows whatever comes back.
QString loadOutcome(TrackerAppModel& model, const IdlePrompt& prompt)
{
    std::optional<IdleReviewEntry> outcome;
    // EXPECT_NO_THROW records a failure but lets the test go on. The optional then stays empty.
    EXPECT_NO_THROW(outcome.emplace(runTask(model.entryForIdleReview(prompt))));
    // "threw" equals no entry id or expected sentence, so a throwing load also fails the caller's
    // comparison.
    return outcome ? outcomeText(*outcome) : QStringLiteral("threw");
}

// A signed-in model whose saved idle periods are kept by a real offline layer over a held server.
class TrackerAppModelIdleReviewsTest : public TrackerAppModelCommandTestBed {
protected:
    // A prompt of `entryID`'s idle period, saved in the offline store and listed by the model as
    // the layer reports it.
    IdlePrompt save(int number, const QString& entryID)
    {
        // 600 idle seconds, detected a minute before the fake clock's current time.
        IdlePrompt prompt(promptID(number), entryID, 600, clock.now().subtractSeconds(60));
        // The prompt must reach the store first; the status read next then already includes it.
        layer.rememberIdle(prompt);
        const OfflineTrackingStatus status = layer.status();
        // The model gets exactly the layer's list and count, so shown and stored lists agree
        // before any command runs.
        TrackerAppModelProbe::writer(*model).setSavedIdlePrompts(status.idlePrompts);
        TrackerAppModelProbe::writer(*model).setOfflineIdleCount(status.idleCount);
        return prompt;
    }

    std::vector<QUuid> storedIDs() const { return idsOf(layer.status().idlePrompts); }
    std::vector<QUuid> shownIDs() const { return idsOf(model->state().savedIdlePrompts); }

    // The sealed file of the layer's owner, which a folder in its place keeps from being written.
    // The test bed gives the layer its owner before the model is built, at a generation the
    // model's first session does not outrank, so the layer keeps that owner.
    QString sealedFile() const
    {
        // Builds a store over the same folder and key as the fixture's layer only to ask for its
        // per-owner file path; nothing is written here.
        return OfflineTrackingStore(directory.filePath(QStringLiteral("offline")), offlinetest::kKey)
            .filePath(offlinetest::kOwnerA);
    }
    void blockSealing() const
    {
        // The sealed file already exists because save() wrote it. Removing it and creating a
        // folder of the same name makes the layer's next write fail, while its in-memory list
        // stays as it was.
        ASSERT_TRUE(QFile::remove(sealedFile()));
        ASSERT_TRUE(QDir().mkdir(sealedFile()));
    }
    // rmdir succeeds only on an empty folder; afterwards the path is free, so the store can write
    // its file again.
    void unblockSealing() const { ASSERT_TRUE(QDir().rmdir(sealedFile())); }
};

// One precondition of the readiness table. apply(model, true) sets the condition and apply(model,
// false) undoes it. The three flags say whether loading, keeping and dismissing should go ahead
// while it holds.
struct ReadinessCase {
    const char* name;
    std::function<void(TrackerAppModel&, bool)> apply;
    bool loads;
    bool keeps;
    bool dismisses;
};

// Loading needs the server; keeping needs time to be editable; dismissing works offline and while
// saved time waits, but not without a usable session or while a command runs.
TEST_F(TrackerAppModelIdleReviewsTest, EachMemberHasItsOwnReadiness)
{
    buildOffline();
    const UserSession session = *savedSession;
    UserSession expired = session;
    // A session that expires exactly at the current instant already counts as unusable for all
    // three members.
    expired.expiresAt = clock.now();
    const ReadinessCase cases[] = {
        { "ready", [](TrackerAppModel&, bool) {}, true, true, true },
        { "offline", [](TrackerAppModel& m, bool on) { TrackerAppModelProbe::setIsOffline(m, on); }, false, false,
            true },
        { "offline store needs sign-in",
            [](TrackerAppModel& m, bool on) { TrackerAppModelProbe::writer(m).setOfflineNeedsSignIn(on); }, false,
            false, false },
        { "session expired",
            [&](TrackerAppModel& m, bool on) {
                // Switching off restores the original session, so the next case starts signed in
                // with a valid session again.
                TrackerAppModelProbe::setAuthState(m, AuthState::signedIn(on ? expired : session));
            },
            false, false, false },
        { "offline owner not ready",
            [](TrackerAppModel& m, bool on) { TrackerAppModelProbe::setOfflineOwnerReady(m, !on); }, false, false,
            false },
        { "saved time waits",
            [](TrackerAppModel& m, bool on) { TrackerAppModelProbe::writer(m).setOfflinePendingCount(on ? 1 : 0); },
            true, false, true },
        { "review pending",
            [](TrackerAppModel& m, bool on) {
                TrackerAppModelProbe::writer(m).setOfflineReview(
                    on ? std::optional<QString>(QStringLiteral("Check the saved time.")) : std::nullopt);
            },
            true, false, true },
        { "sync failed",
            [](TrackerAppModel& m, bool on) {
                TrackerAppModelProbe::writer(m).setOfflineSyncMessage(
                    on ? std::optional<QString>(OfflineTrackingAPI::syncRetryText) : std::nullopt);
            },
            true, false, true },
        { "command running", [](TrackerAppModel& m, bool on) { TrackerAppModelProbe::writer(m).setIsActionBusy(on); },
            true, false, false },
    };
    // Case n uses prompt numbers 2n and 2n+1, so case 1 uses 2 and 3 and case 2 uses 4 and 5. Ids
    // never repeat, and an earlier case's leftovers cannot be mistaken for this case's prompts.
    int number = 0;
    for (const ReadinessCase& item : cases) {
        SCOPED_TRACE(item.name);
        const QString entryID = QStringLiteral("E-%1").arg(++number);
        // No server call is made at all (checked after the loop), so a successful load must find
        // this entry in the week entries set here.
        TrackerAppModelProbe::writer(*model).setWeekEntries(
            { TimeEntry({ .id = entryID, .startedAt = clock.now().subtractSeconds(3600) }) });
        const IdlePrompt kept = save(2 * number, entryID);
        // A second prompt with a different entry id, so that keeping the first cannot affect what
        // dismissing finds.
        const IdlePrompt dismissed = save(2 * number + 1, entryID + QStringLiteral("-b"));
        item.apply(*model, true);

        // Any case that blocks loading gets the reconnect sentence, including the session and
        // sign-in cases.
        EXPECT_EQ(loadOutcome(*model, kept), item.loads ? entryID : kReconnectText);

        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        // A refused keep must leave the prompt in both the model and the store and leave the
        // marker. A keep that goes ahead removes the prompt from both and clears the marker.
        runTask(model->keepReviewedIdle(kept));
        EXPECT_EQ(lists(model->state().savedIdlePrompts, kept), !item.keeps);
        EXPECT_EQ(lists(layer.status().idlePrompts, kept), !item.keeps);
        EXPECT_EQ(model->state().lastError, item.keeps ? std::nullopt : std::optional(kEarlierError));

        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        // Dismissing follows the same rule against its own flag, with the marker set again first.
        runTask(model->dismissSavedIdleReview(dismissed));
        EXPECT_EQ(lists(model->state().savedIdlePrompts, dismissed), !item.dismisses);
        EXPECT_EQ(lists(layer.status().idlePrompts, dismissed), !item.dismisses);
        EXPECT_EQ(model->state().lastError, item.dismisses ? std::nullopt : std::optional(kEarlierError));
        // The published count must match the shown list after every command, whether or not it
        // ran.
        EXPECT_EQ(model->state().offlineIdleCount, qint64(model->state().savedIdlePrompts.size()));

        // Undoing the condition keeps the cases independent; without it later cases would inherit
        // earlier blocks.
        item.apply(*model, false);
    }
    // None of the nine cases, including loading, reaches the server.
    EXPECT_TRUE(remote.calls().empty());
}

TEST_F(TrackerAppModelIdleReviewsTest, ThePromptBeingDecidedIsKeptButNotDismissed)
{
    buildOffline();
    const IdlePrompt first = save(1, QStringLiteral("E-1"));
    const IdlePrompt decided = save(2, QStringLiteral("E-2"));
    const IdlePrompt last = save(3, QStringLiteral("E-3"));
    // Marks the middle prompt as the one currently being decided.
    TrackerAppModelProbe::writer(*model).setIdlePrompt(decided);

    // Dismissing refuses the prompt being decided: lists, store and idlePrompt all stay as they
    // were.
    runTask(model->dismissSavedIdleReview(decided));
    EXPECT_EQ(shownIDs(), (std::vector { first.id, decided.id, last.id }));
    EXPECT_EQ(storedIDs(), shownIDs());
    EXPECT_EQ(model->state().idlePrompt, decided);

    // Keeping the same prompt goes ahead. It removes it from both lists, drops the count to 2 and
    // clears idlePrompt.
    runTask(model->keepReviewedIdle(decided));
    EXPECT_EQ(shownIDs(), (std::vector { first.id, last.id }));
    EXPECT_EQ(storedIDs(), shownIDs());
    EXPECT_EQ(model->state().offlineIdleCount, 2);
    EXPECT_FALSE(model->state().idlePrompt);

    // Closing another review leaves the prompt being decided alone.
    TrackerAppModelProbe::writer(*model).setIdlePrompt(last);
    // Dismissing a prompt other than the one being decided removes it and keeps idlePrompt.
    runTask(model->dismissSavedIdleReview(first));
    EXPECT_EQ(shownIDs(), std::vector { last.id });
    EXPECT_EQ(model->state().idlePrompt, last);
}

TEST_F(TrackerAppModelIdleReviewsTest, KeepingTwiceStillClearsTheMessage)
{
    buildOffline();
    const IdlePrompt first = save(1, QStringLiteral("E-1"));
    const IdlePrompt second = save(2, QStringLiteral("E-2"));
    // The first keep removes the prompt, so the second finds nothing to remove.
    runTask(model->keepReviewedIdle(first));
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);

    // Even with nothing left to remove, a keep that is allowed to run still clears the earlier
    // message.
    runTask(model->keepReviewedIdle(first));
    EXPECT_FALSE(model->state().lastError);
    EXPECT_EQ(shownIDs(), std::vector { second.id });
    EXPECT_EQ(storedIDs(), shownIDs());
    EXPECT_EQ(model->state().offlineIdleCount, 1);
}

TEST_F(TrackerAppModelIdleReviewsTest, AFailedRemovalShowsTheStoresTextAndChangesNothingElse)
{
    buildOffline();
    const IdlePrompt first = save(1, QStringLiteral("E-1"));
    const IdlePrompt second = save(2, QStringLiteral("E-2"));
    TrackerAppModelProbe::writer(*model).setIdlePrompt(first);
    // Blocked after both prompts were saved, so only the removals fail.
    blockSealing();

    const QString writeFailure
        = QStringLiteral("Saved data could not be written. The previous saved file has been kept.");
    // The failed keep shows the store's own write-failure sentence in place of any message of the
    // model's.
    runTask(model->keepReviewedIdle(first));
    EXPECT_EQ(model->state().lastError, writeFailure);
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    // The marker is reset first, so seeing the same sentence again proves the dismiss also failed
    // and wrote it.
    runTask(model->dismissSavedIdleReview(second));
    EXPECT_EQ(model->state().lastError, writeFailure);
    EXPECT_EQ(shownIDs(), (std::vector { first.id, second.id }));
    EXPECT_EQ(storedIDs(), shownIDs());
    EXPECT_EQ(model->state().offlineIdleCount, 2);
    // Neither list, the count nor idlePrompt moved, because both removals failed.
    EXPECT_EQ(model->state().idlePrompt, first);

    // The review stays, so closing it again works once the store can be written.
    unblockSealing();
    // The same keep now succeeds, clearing the message and idlePrompt.
    runTask(model->keepReviewedIdle(first));
    EXPECT_FALSE(model->state().lastError);
    EXPECT_EQ(shownIDs(), std::vector { second.id });
    EXPECT_EQ(storedIDs(), shownIDs());
    EXPECT_FALSE(model->state().idlePrompt);
}

// The model still shows a session the session manager has replaced: its results are no longer
// the shown account's.
TEST_F(TrackerAppModelIdleReviewsTest, AStaleContextChangesNothingShown)
{
    buildOffline();
    const IdlePrompt first = save(1, QStringLiteral("E-1"));
    const IdlePrompt second = save(2, QStringLiteral("E-2"));
    // The week does hold E-1, so the refusal below comes from the account check and not from a
    // missing entry.
    TrackerAppModelProbe::writer(*model).setWeekEntries(
        { TimeEntry({ .id = QStringLiteral("E-1"), .startedAt = clock.now() }) });
    TrackerAppModelProbe::writer(*model).setIdlePrompt(second);
    UserSession other = *savedSession;
    other.userID = QStringLiteral("user-8");
    // The model now shows another user's session, while the layer keeps the owner it was given.
    TrackerAppModelProbe::setAuthState(*model, AuthState::signedIn(other));
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);

    // Loading refuses with the account-changed sentence instead of returning E-1.
    EXPECT_EQ(loadOutcome(*model, first), kAccountChangedText);
    // The store has let go of the prompt; what is shown belongs to the next account change.
    runTask(model->keepReviewedIdle(first));
    // The store dropped the prompt, but the shown list, the count and the message are left as they
    // were.
    EXPECT_EQ(storedIDs(), std::vector { second.id });
    EXPECT_EQ(shownIDs(), (std::vector { first.id, second.id }));
    EXPECT_EQ(model->state().offlineIdleCount, 2);
    EXPECT_EQ(model->state().lastError, kEarlierError);

    blockSealing();
    // With writes blocked, the failure text still does not reach lastError, and idlePrompt keeps
    // the prompt being decided.
    runTask(model->keepReviewedIdle(second));
    EXPECT_EQ(model->state().lastError, kEarlierError);
    EXPECT_EQ(model->state().idlePrompt, second);
    unblockSealing();
}

// An injected tracking interface has no review lookups: the entry comes from the week shown, and
// a closed review only leaves the published list.
TEST_F(TrackerAppModelIdleReviewsTest, AnInjectedInterfaceLooksInTheWeeksEntries)
{
    // Unlike buildOffline, this wiring has no offline layer, so lookups use the week entries in
    // state.
    buildPlain();
    const Instant hourAgo = clock.now().subtractSeconds(3600);
    TrackerAppModelProbe::writer(*model).setWeekEntries(
        { TimeEntry({ .id = QStringLiteral("E-1"), .timerID = QStringLiteral("T-9"), .startedAt = hourAgo }),
            TimeEntry({ .id = QStringLiteral("E-2"), .timerID = QStringLiteral("T-1"), .startedAt = hourAgo }),
            TimeEntry({ .id = QStringLiteral("E-3"), .timerID = QStringLiteral("T-5"), .startedAt = hourAgo }),
            TimeEntry({ .id = QStringLiteral("E-4"), .timerID = QStringLiteral("T-5"), .startedAt = hourAgo }) });
    // The entry id is matched against entry ids first: E-1 loads E-1.
    const IdlePrompt byID(promptID(1), QStringLiteral("E-1"), 600, clock.now());
    // Failing that, it is matched against timer ids: T-1 belongs only to E-2, so E-2 loads.
    const IdlePrompt byTimer(promptID(2), QStringLiteral("T-1"), 600, clock.now());
    EXPECT_EQ(loadOutcome(*model, byID), QStringLiteral("E-1"));
    EXPECT_EQ(loadOutcome(*model, byTimer), QStringLiteral("E-2"));
    // T-5 is the timer of both E-3 and E-4, which gives the spans sentence. T-7 matches nothing,
    // which gives the not-found sentence.
    EXPECT_EQ(loadOutcome(*model, IdlePrompt(promptID(3), QStringLiteral("T-5"), 600, clock.now())), kSpansText);
    EXPECT_EQ(loadOutcome(*model, IdlePrompt(promptID(4), QStringLiteral("T-7"), 600, clock.now())), kNotFoundText);
    EXPECT_TRUE(remote.calls().empty());

    // The list is published by hand, since no store feeds it here.
    TrackerAppModelProbe::writer(*model).setSavedIdlePrompts({ byID, byTimer });
    TrackerAppModelProbe::writer(*model).setOfflineIdleCount(2);
    // Keeping only removes the prompt from the published list and decrements the count from 2 to
    // 1.
    runTask(model->keepReviewedIdle(byID));
    EXPECT_EQ(shownIDs(), std::vector { byTimer.id });
    EXPECT_EQ(model->state().offlineIdleCount, 1);
}

// 14 November 2023, 23:50 in Tokyo, and half an hour later, on the next work date.
const Instant kLateEvening = Instant::fromUnix(1'699'973'400);
// 1800 seconds later.
const Instant kAfterMidnight = kLateEvening.addSeconds(qint64(1800));

// The entry as the server sends it, on the work date of the late evening in Tokyo.
QByteArray serverEntry(const QByteArray& id, const QByteArray& timerID)
{
    // Splices the id and timer id into one JSON object. The rest is fixed: a three-hour entry,
    // 10800 seconds from 13:00 to 16:00 UTC, on work date 2023-11-14.
    return R"({"id": ")" + id + R"(", "timerId": ")" + timerID
        + R"(", "projectId": "p1", "taskId": "t1", "note": "Digging", "workDate": "2023-11-14", )"
          R"("startedAt": "2023-11-14T13:00:00Z", "endedAt": "2023-11-14T16:00:00Z", "durationSeconds": 10800, )"
          R"("project": {"id": "p1", "name": "Fern"}, "task": {"id": "t1", "name": "Dig"}})";
}

// The model over its own kind of wiring, the offline layer over the HTTP client, which asks the
// fake service on loopback for saved entries. The organisation works in Tokyo.
class TrackerAppModelIdleReviewsHTTPTest : public TrackerAppModelTestBed {
protected:
    // Both the by-id path and the range query begin with this prefix, which is how entryRequests
    // picks them out.
    static inline const QByteArray kEntriesPath = "/api/v1/time-entries";

    void SetUp() override
    {
        TrackerAppModelTestBed::SetUp();
        // A 32-byte store key, held in a folder of its own under the test directory.
        offlineStore.emplace(directory.filePath(QStringLiteral("offline-tracking")), QByteArray(32, 'k'));
        // The session stays valid for eight hours of the fake clock, well beyond any test here.
        savedSession = trackerTestSession(clock.now().addSeconds(qint64(8 * 3600)));
        // The offline state reply sets the organisation's zone to Asia/Tokyo. Work dates in the
        // range tests are computed in that zone.
        service.on("GET", "/api/v1/time/state?offline=true")
            .reply(200,
                R"({"offlineRevision": "r1", "serverDate": "2023-11-14T22:13:20Z", "assignments": [{"id": "a1", )"
                R"("projectId": "p1", "projectName": "Fern", "clientName": "Glade", "taskId": "t1", "taskName": )"
                R"("Dig"}], "organizationSettings": {"timezone": "Asia/Tokyo", "weekStartsOn": 1}, )"
                R"("todayEntries": [], "weekEntries": []})");
    }

    void TearDown() override
    {
        // The model first: it refers to the layer and the client.
        model.reset();
        layer.reset();
        http.reset();
        TrackerAppModelTestBed::TearDown();
    }

    void buildOverLoopback()
    {
        // The client talks to the fake service's loopback address.
        http = std::make_unique<HTTPTimeTrackerAPI>(
            service.baseUrl(), std::nullopt, nullptr, false, HTTPClientDependencies { clock, uuids });
        layer = std::make_unique<OfflineTrackingAPI>(*http, *offlineStore, clock, uuids);
        // The layer serves the model both as its tracking interface and as its offline layer.
        customTrackingAPI = layer.get();
        customOfflineLayer = layer.get();
        // With a saved session in the token store, the auth manager starts signed in.
        tokenStore.saved = savedSession;
        auth = std::make_unique<AuthManager>(
            OAuthConfiguration(server, QStringLiteral("fernbrook.example")), tokenStore, authorizationClient, clock);
        TrackerComposition::Choices wiring = dependencies();
        // The composition uses the same client as the layer, so every request reaches the fake
        // service.
        wiring.api->httpClient = http.get();
        adopt(std::make_unique<TrackerComposition>(std::move(wiring)));
        settle();
        // The refresh fetches the offline state. The assertions confirm the zone arrived and the
        // model is online; otherwise the work-date expectations later would not hold.
        runTask(model->refresh());
        ASSERT_EQ(model->state().organizationTimeSettings.timezone(), QStringLiteral("Asia/Tokyo"));
        ASSERT_FALSE(model->state().isOffline);
    }

    // The requests for saved entries, in arrival order.
    std::vector<QByteArray> entryRequests() const
    {
        std::vector<QByteArray> targets;
        for (const FakeService::Request& request : service.requests()) {
            // Tested on the path, but the full target is kept, so range requests carry their query
            // string.
            if (request.path().startsWith(kEntriesPath))
                targets.push_back(request.target);
        }
        return targets;
    }

    FakeService service;
    std::unique_ptr<HTTPTimeTrackerAPI> http;
    std::unique_ptr<OfflineTrackingAPI> layer;
};

TEST_F(TrackerAppModelIdleReviewsHTTPTest, LoadsTheSavedEntryByItsId)
{
    // A canonical UUID text, so the model asks for the entry by id.
    const QString entryID = canonicalUuidText(promptID(77));
    const QByteArray path = kEntriesPath + '/' + entryID.toUtf8();
    service.on("GET", path).reply(200, R"({"entry": )" + serverEntry(entryID.toUtf8(), "T-1") + '}');
    buildOverLoopback();

    IdlePrompt prompt(promptID(1), entryID, 1800, kAfterMidnight);
    const IdleReviewEntry outcome = runTask(model->entryForIdleReview(prompt));
    ASSERT_TRUE(std::holds_alternative<TimeEntry>(outcome));
    const TimeEntry& loaded = std::get<TimeEntry>(outcome);
    EXPECT_EQ(loaded.id, entryID);
    EXPECT_EQ(loaded.timerID, QStringLiteral("T-1"));
    EXPECT_EQ(loaded.note, QStringLiteral("Digging"));
    // The single request is the by-id lookup: a found entry needs no range search.
    EXPECT_EQ(entryRequests(), std::vector { path });
    // The request carries the session's bearer token.
    EXPECT_EQ(service.lastRequest().header("Authorization"), "Bearer secret-token");
}

// One range-search scenario: a prompt, the entries the range query answers with, and the expected
// outcome text.
struct RangeCase {
    const char* name;
    IdlePrompt prompt;
    QByteArray entries;
    QString outcome;
};

// Not found by its id, the entry is looked for among the user's entries of the idle period's work
// dates in the organisation's zone: both of them for a period across midnight.
TEST_F(TrackerAppModelIdleReviewsHTTPTest, LooksForTheTimersEntryOverTheIdlePeriodsWorkDates)
{
    const QString unknownID = canonicalUuidText(promptID(78));
    // The by-id lookup answers 404, which sends the model on to the range search.
    service.on("GET", kEntriesPath + '/' + unknownID.toUtf8()).reply(404, R"({"error": "Not found"})");
    // One route for all range queries; each case sets its reply before loading.
    FakeService::Route& range = service.on("GET", kEntriesPath, FakeService::Query::Any);
    buildOverLoopback();

    IdlePrompt observed(promptID(1), unknownID, 600, kAfterMidnight);
    // Observed from 23:50 to 00:20 Tokyo time, so the period covers 14 and 15 November.
    observed.observedFrom = kLateEvening;
    observed.returnedAt = kAfterMidnight;
    // Without observed times the period is its idle seconds up to its detection.
    const IdlePrompt detected(promptID(2), unknownID, 1800, kAfterMidnight);
    // An entry id that is no UUID is never asked for by id.
    const IdlePrompt timerOnly(promptID(3), QStringLiteral("T-1"), 1800, kAfterMidnight);
    const RangeCase cases[] = {
        { "one entry of the timer", observed, serverEntry("E-1", "T-9") + ", " + serverEntry("E-2", unknownID.toUtf8()),
            QStringLiteral("E-2") },
        { "two entries of the timer", detected,
            serverEntry("E-1", unknownID.toUtf8()) + ", " + serverEntry("E-2", unknownID.toUtf8()), kSpansText },
        { "no entry of the timer", detected, serverEntry("E-1", "T-9"), kNotFoundText },
        { "a timer id", timerOnly, serverEntry("E-3", "T-1"), QStringLiteral("E-3") },
    };
    for (const RangeCase& item : cases) {
        SCOPED_TRACE(item.name);
        range.reply(200, R"({"entries": [)" + item.entries + "]}");
        // Counting earlier requests isolates the ones this case sends.
        const qsizetype before = qsizetype(entryRequests().size());
        EXPECT_EQ(loadOutcome(*model, item.prompt), item.outcome);
        const std::vector<QByteArray> requests = entryRequests();
        ASSERT_GE(requests.size(), size_t(before) + 1);
        // Each case ends with the same range query: both work dates, and the user of the saved
        // session.
        EXPECT_EQ(requests.back(), kEntriesPath + "?from=2023-11-14&to=2023-11-15&userId=user-7");
        // Only the by-id request has no query string, and it is sent only when the prompt's entry
        // id is the UUID.
        const bool askedByID = std::ranges::any_of(
            requests.begin() + before, requests.end(), [](const QByteArray& target) { return !target.contains('?'); });
        EXPECT_EQ(askedByID, item.prompt.entryID == unknownID);
    }
}

TEST_F(TrackerAppModelIdleReviewsHTTPTest, ServerFailuresReachTheReviewAsTheirSentences)
{
    const QString entryID = canonicalUuidText(promptID(79));
    service.on("GET", kEntriesPath + '/' + entryID.toUtf8()).reply(404, R"({"error": "Not found"})");
    FakeService::Route& range = service.on("GET", kEntriesPath, FakeService::Query::Any);
    buildOverLoopback();

    // Every case first gets the by-id 404, then the range answer below.
    const IdlePrompt prompt(promptID(1), entryID, 1800, kAfterMidnight);
    const struct {
        FakeService::Answer answer;
        QString outcome;
    } cases[] = {
        { FakeService::Answer::json(422, R"({"error": {"message": "The range is too long."}})"),
            QStringLiteral("The range is too long.") },
        { FakeService::Answer::json(500, R"({"error": {"message": "Broken."}})"),
            QStringLiteral("Server error (500): Broken.") },
        { FakeService::Answer::json(200, R"({"entries": 7})"),
            QStringLiteral("The server returned an invalid response.") },
        { FakeService::Answer::hangingUp(),
            QStringLiteral("The server is unavailable. The action will be retried shortly.") },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.outcome.toStdString());
        range.reply(item.answer);
        EXPECT_EQ(loadOutcome(*model, prompt), item.outcome);
    }
}

TEST_F(TrackerAppModelIdleReviewsHTTPTest, ASignOutWhileTheEntryLoadsEndsTheLoad)
{
    const QString entryID = canonicalUuidText(promptID(80));
    // The gate holds back the by-id reply until it is opened.
    FakeService::Gate answer = service.gate();
    service.on("GET", kEntriesPath + '/' + entryID.toUtf8())
        .reply(FakeService::Answer::json(200, R"({"entry": )" + serverEntry(entryID.toUtf8(), "T-1") + '}')
                   .withGate(answer));
    buildOverLoopback();
    const qsizetype before = service.requestCount();

    const IdlePrompt prompt(promptID(1), entryID, 1800, kAfterMidnight);
    StartedTask<IdleReviewEntry> loading(model->entryForIdleReview(prompt));
    // Waits until the by-id request has arrived, so the sign-out happens while the load is in
    // flight.
    ASSERT_TRUE(service.waitForRequests(before + 1));
    StartedTask<void> signingOut(model->signOut());
    // Events are processed and the fake clock moves 1 ms per pass, stopping the moment signing out
    // has finished.
    ASSERT_TRUE(processEventsUntil([&] {
        if (!signingOut.done())
            clock.advance(1ms);
        return signingOut.done();
    }));
    signingOut.result();
    ASSERT_FALSE(model->state().authState.session());

    // Only after sign-out does the valid entry arrive. The load must still end with the
    // account-changed sentence instead of returning it.
    answer.open();
    ASSERT_TRUE(processEventsUntil([&] { return loading.done(); }));
    EXPECT_EQ(outcomeText(loading.result()), kAccountChangedText);
}

} // namespace
