/*
 * Checks the model's sync of shared tracking preferences and of idle-review state against a fake
 * service on loopback. buildOverLoopback() wires the model to a real HTTP client pointed at the
 * fake service, plus an offline layer over it when asked. It then runs the first refresh and the
 * preference read that follows, plants kEarlierError and starts counting published changes. Each
 * test stores a preference record for the account and scripts the service's answers, some held
 * behind a gate until the test opens it. It then runs a sync through the probe and compares the
 * requests sent, the record read back from a reopened settings file, the model's preferences and
 * its last error.
 */
#include "TrackerAppModel.h"

#include "FakeService.h"
#include "HTTPTimeTrackerAPI.h"
#include "LocalPreferences.h"
#include "OfflineStoreError.h"
#include "OfflineTrackingAPI.h"
#include "OwnerSettingsKey.h"
#include "RunTask.h"
#include "SavedTrackingPreferencesStore.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tallyfern;

namespace {

using Probe = TrackerAppModelProbe;

// The routes the fake service answers. The reminders path is built from kTimerID, so it is asked
// only for a prompt on an entry whose timer has that id.
const QByteArray kStatePath = "/api/v1/time/state?offline=true";
const QByteArray kPreferencesPath = "/api/v1/me/tracking-preferences";
const QString kTimerID = QStringLiteral("0B7E4C52-3F1A-4D2B-9C8E-5A6F7D8E9F01");
const QByteArray kRemindersPath = "/api/v1/timers/0B7E4C52-3F1A-4D2B-9C8E-5A6F7D8E9F01/reminders";

// Texts the last error is compared against. kEarlierError is planted before a sync so a test can
// see whether that sync touched the error.
const QString kWaitingPrefix = QStringLiteral("Tracking preferences are waiting to sync: ");
const QString kConflictText = QStringLiteral("Preferences changed on another client. The latest settings are loaded.");
const QString kIdlePrefix = QStringLiteral("Idle review could not sync: ");
const QString kEarlierError = QStringLiteral("An earlier message.");

// The server's day without entries; the fake clock starts at 2023-11-14T22:13:20Z.
const QByteArray kState = R"({"offlineRevision": "s1", "serverDate": "2023-11-14T22:13:20Z", "assignments": [],
    "organizationSettings": {"timezone": "UTC", "weekStartsOn": 1}, "todayEntries": [], "weekEntries": []})";

// The change this computer made and the server has not confirmed yet.
const SharedTrackingPreferences kLocal { true, 7, 90 };

// Formats an instant as an ISO date in UTC, the form the reminders answers carry.
QByteArray wireDate(Instant at)
{
    return at.toDateTimeUtc().toString(Qt::ISODate).toUtf8();
}

QByteArray preferencesAnswer(const QByteArray& revision, const SharedTrackingPreferences& values)
{
    // The answer's JSON, with `seconds` as a boolean and the minute counts as decimals; e.g.
    // ("r0", { false, 5, 120 }) gives {"revision": "r0", "preferences": {"seconds": false,
    // "idleMinutes": 5, "longMinutes": 120}}.
    return R"({"revision": ")" + revision + R"(", "preferences": {"seconds": )" + (values.seconds ? "true" : "false")
        + R"(, "idleMinutes": )" + QByteArray::number(values.idleMinutes) + R"(, "longMinutes": )"
        + QByteArray::number(values.longMinutes) + "}}";
}

// What this computer knows once the server confirmed `values` at `revision`.
SavedTrackingPreferences confirmedRecord(const QString& revision, const SharedTrackingPreferences& values)
{
    // The second member, a waiting update, is empty.
    return { revision, std::nullopt, values };
}

SavedTrackingPreferences waitingRecord(std::optional<QString> expectedRevision)
{
    // kLocal waits to be sent, expecting `expectedRevision` on the server and proposing
    // "rev-local" as the new revision; kLocal is also recorded as the known values.
    return { expectedRevision,
        SharedTrackingPreferencesUpdate { expectedRevision, QStringLiteral("rev-local"), kLocal }, kLocal };
}

// The preference sync over the model's own HTTP client, which talks to the fake service on
// loopback (the model is handed the client, and for the offline path the offline layer over it,
// as the wiring it makes for itself: see TrackerAppModelEndToEndTest).
class TrackerAppModelTrackingSyncTest : public TrackerAppModelTestBed {
protected:
    void SetUp() override
    {
        TrackerAppModelTestBed::SetUp();
        // An eight-hour session, so its expiry cannot fire while these tests run.
        savedSession = trackerTestSession(clock.now().addSeconds(qint64(8 * 3600)));
        service.on("GET", kStatePath).reply(200, kState);
        // The first refresh reads the empty day, and the preference read after it gets r0 with {
        // false, 5, 120 }, which buildOverLoopback() expects to find stored.
        service.on("GET", kPreferencesPath).reply(200, preferencesAnswer("r0", { false, 5, 120 }));
    }

    void TearDown() override
    {
        // The model goes first, then the layer it was handed, then the client under that layer:
        // each is released before what it was built over, and only then does the bed's teardown
        // wait for sleeps and reconcile loops.
        model.reset();
        layer.reset();
        http.reset();
        TrackerAppModelTestBed::TearDown();
    }

    // Returns once the first refresh, and the preference sync that follows it, have ended; the
    // model then shows kEarlierError, and `changes` counts its published changes from here on.
    void buildOverLoopback(bool withOfflineLayer = false)
    {
        // The model's hand-over later gives this client the session's token, which the update's
        // Authorization header then carries.
        http = std::make_unique<HTTPTimeTrackerAPI>(
            service.baseUrl(), std::nullopt, nullptr, false, HTTPClientDependencies { clock, uuids });
        if (withOfflineLayer) {
            // One test later replaces this folder with a plain file to make the store unwritable.
            offlineStore.emplace(storeFolder(), QByteArray(32, 'k'));
            layer = std::make_unique<OfflineTrackingAPI>(*http, *offlineStore, clock, uuids);
            // One object serves as the tracking interface and as the offline layer, so commands
            // take the offline path.
            customTrackingAPI = layer.get();
            customOfflineLayer = layer.get();
        } else {
            customTrackingAPI = http.get();
        }
        tokenStore.saved = savedSession;
        auth = std::make_unique<AuthManager>(
            OAuthConfiguration(server, QStringLiteral("fernbrook.example")), tokenStore, authorizationClient, clock);
        TrackerComposition::Choices wiring = dependencies();
        // Handing the composition this client lets the model reach the preference routes;
        // AnInjectedInterfaceHasNoSharedPreferences shows that nothing is sent without it.
        wiring.api->httpClient = http.get();
        adopt(std::make_unique<TrackerComposition>(std::move(wiring)));
        settle();
        runTask(model->refresh());
        ASSERT_TRUE(processEventsUntil(
            [this] { return service.requestCount() >= 2 && !Probe::syncingTrackingPreferences(*model); }));
        // By now exactly two requests have arrived, the state read and then the preference read,
        // and the read's answer is stored as confirmed at r0.
        ASSERT_EQ(service.requestCount(), 2);
        ASSERT_EQ(service.lastRequest().target, kPreferencesPath);
        ASSERT_EQ(storedRecord(), confirmedRecord(QStringLiteral("r0"), { false, 5, 120 }));
        // Planted after the first sync so later checks can tell whether a sync touched the error.
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        // Connected last, so the changes published while building are not counted.
        QObject::connect(model.get(), &TrackerAppModel::changed, [this] { ++changes; });
    }

    QString storeFolder() const { return directory.filePath(QStringLiteral("offline-tracking")); }
    // The settings key that holds this account's preference record, derived from the session's
    // storage owner.
    QString accountKey() const { return OwnerSettingsKey::trackingPreferences(savedSession->storageOwnerID()); }
    SavedTrackingPreferences storedRecord() const
    {
        // The model's store is synced, then read by a fresh reader, so the check sees what reached
        // the file.
        return SavedTrackingPreferencesStore::read(*reopenedStore(), accountKey());
    }
    void storeRecord(const SavedTrackingPreferences& record)
    {
        SavedTrackingPreferencesStore::write(*store, record, accountKey());
    }

    std::vector<FakeService::Request> requestsSince(qsizetype count) const
    {
        const std::vector<FakeService::Request> all = service.requests();
        // Requests from index `count` onward; `count` must not exceed the number received so far.
        return { all.begin() + count, all.end() };
    }

    std::vector<QByteArray> targetsSince(qsizetype count) const
    {
        std::vector<QByteArray> targets;
        // Method, a space, then target; e.g. "GET /api/v1/me/tracking-preferences".
        for (const FakeService::Request& request : requestsSince(count))
            targets.push_back(request.method + ' ' + request.target);
        return targets;
    }

    void sync()
    {
        runTask(Probe::syncTrackingPreferences(*model));
        // Whatever the outcome, the syncing flag must be clear once the sync has returned.
        EXPECT_FALSE(Probe::syncingTrackingPreferences(*model));
    }

    // Starts a sync that will wait for a held answer; returns once `count` requests have arrived.
    QCoro::Task<void> startSyncUntil(qsizetype count)
    {
        // By the time `count` requests have arrived, the sync is suspended on the held answer, so
        // its flag is still set; the caller opens the gate and then runs the returned task.
        QCoro::Task<void> running = Probe::syncTrackingPreferences(*model);
        EXPECT_TRUE(service.waitForRequests(count));
        EXPECT_TRUE(Probe::syncingTrackingPreferences(*model));
        return running;
    }

    // Entry "e1" runs on the timer kTimerID, its open stretch begun an hour ago.
    TimeEntry runningEntry(const QString& timerID = kTimerID) const
    {
        // Begun an hour before the fake clock's now, with a single open segment from that instant.
        const Instant since = clock.now().subtractSeconds(qint64(3600));
        return TimeEntry({ .id = QStringLiteral("e1"),
            .timerID = timerID,
            .projectID = QStringLiteral("p1"),
            .taskID = QStringLiteral("t1"),
            .startedAt = since,
            .segments = { TimeEntrySegment(QStringLiteral("e1-1"), since) } });
    }

    // A prompt of 900 idle seconds detected now, observed from its start unless told otherwise.
    IdlePrompt promptOn(const QString& entryID, bool observed = true)
    {
        // Each call takes a new id from the fake UUID source, so two prompts built alike still
        // compare unequal.
        IdlePrompt prompt(uuids.next(), entryID, 900, clock.now());
        if (observed)
            prompt.observedFrom = clock.now().subtractSeconds(qint64(900));
        return prompt;
    }

    // Shows `prompt` on the running entry "e1", beside the saved reviews `saved`.
    void showPrompt(const IdlePrompt& prompt, const std::vector<IdlePrompt>& saved)
    {
        TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry());
        TrackerAppModelProbe::writer(*model).setIdlePrompt(prompt);
        TrackerAppModelProbe::writer(*model).setSavedIdlePrompts(saved);
        // The offline idle count matches the saved list, so a drop shows as that count falling.
        TrackerAppModelProbe::writer(*model).setOfflineIdleCount(qint64(saved.size()));
        ASSERT_EQ(model->activeIdlePrompt(), prompt);
    }

    FakeService service;
    std::unique_ptr<HTTPTimeTrackerAPI> http;
    std::unique_ptr<OfflineTrackingAPI> layer;
};

TEST_F(TrackerAppModelTrackingSyncTest, AWaitingChangeIsSentAndThenTheServersValuesAreLoaded)
{
    buildOverLoopback();
    // The account's first change: nothing was known of the server, so no revision is expected.
    storeRecord(waitingRecord(std::nullopt));
    // The PUT echoes kLocal at rev-local; the GET that follows returns r3 with other values, and
    // those are the ones kept.
    service.on("PUT", kPreferencesPath).reply(200, preferencesAnswer("rev-local", kLocal));
    service.on("GET", kPreferencesPath).reply(200, preferencesAnswer("r3", { false, 10, 45 }));

    sync();

    const std::vector<FakeService::Request> sent = requestsSince(2);
    ASSERT_EQ(targetsSince(2), (std::vector<QByteArray> { "PUT " + kPreferencesPath, "GET " + kPreferencesPath }));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer secret-token");
    EXPECT_FALSE(sent[0].hasHeader("Idempotency-Key"));
    EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object(),
        QJsonDocument::fromJson(R"({"expectedRevision": null, "revision": "rev-local",
            "preferences": {"seconds": true, "idleMinutes": 7, "longMinutes": 90}})")
            .object());
    // The read's r3 replaces the update's rev-local in the record.
    EXPECT_EQ(storedRecord(), confirmedRecord(QStringLiteral("r3"), { false, 10, 45 }));
    EXPECT_FALSE(model->state().preferences.showTimerSeconds);
    // idleMinutes 10 becomes 600 seconds, both in the model and in the idle monitor.
    EXPECT_EQ(model->state().preferences.idleThresholdSeconds, 600);
    EXPECT_EQ(model->state().preferences.longTimerMinutes, 45);
    EXPECT_EQ(idleMonitor.thresholdSeconds(), 600);
    // The applied preferences are also saved to the settings file under the server's address.
    EXPECT_EQ(LocalPreferences::load(*reopenedStore(), server.baseURL()), model->state().preferences);
    // A successful sync leaves the earlier error in place.
    EXPECT_EQ(model->state().lastError, kEarlierError);
}

TEST_F(TrackerAppModelTrackingSyncTest, AFailedReadKeepsWhatTheUpdateStored)
{
    buildOverLoopback();
    storeRecord(waitingRecord(QStringLiteral("r0")));
    const AppPreferences before = model->state().preferences;
    service.on("PUT", kPreferencesPath).reply(200, preferencesAnswer("rev-local", kLocal));
    service.on("GET", kPreferencesPath).reply(503, R"({"message": "Down for maintenance"})");

    sync();

    ASSERT_EQ(targetsSince(2), (std::vector<QByteArray> { "PUT " + kPreferencesPath, "GET " + kPreferencesPath }));
    // The accepted update alone confirms kLocal at rev-local in the record, while the model's
    // preferences stay as they were.
    EXPECT_EQ(storedRecord(), confirmedRecord(QStringLiteral("rev-local"), kLocal));
    // The read's 503 surfaces as the rate-limited error's description behind the waiting prefix.
    EXPECT_EQ(model->state().lastError, kWaitingPrefix + APIError::rateLimited().errorDescription());
    EXPECT_EQ(model->state().preferences, before);
}

// A change the server refuses for good, because its revision moved on or because it refuses the
// values, is given up: sent again it would be refused again, and the setters stay refused while a
// change waits.
TEST_F(TrackerAppModelTrackingSyncTest, ARefusedChangeIsGivenUpAndTheServersValuesAreLoaded)
{
    struct Case {
        std::string name;
        FakeService::Answer refusal;
        QString message;
    };
    const std::vector<Case> cases = {
        { "revision conflict",
            FakeService::Answer::json(
                409, R"({"error": {"code": "revision_mismatch", "message": "The revision is r2."}})"),
            kConflictText },
        { "values refused", FakeService::Answer::json(422, R"({"message": "idleMinutes is too large"})"),
            QStringLiteral("idleMinutes is too large") },
    };
    buildOverLoopback();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeRecord(waitingRecord(QStringLiteral("r1")));
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        service.on("PUT", kPreferencesPath).reply(c.refusal);
        // The read is held so the test can look at the state between the refused update and the
        // read.
        FakeService::Gate read = service.gate();
        service.on("GET", kPreferencesPath)
            .reply(FakeService::Answer::json(200, preferencesAnswer("r2", { false, 3, 30 })).withGate(read));
        const qsizetype count = service.requestCount();

        QCoro::Task<void> running = startSyncUntil(count + 2);
        // Until the read answers, the record holds what was known before the change, and nothing waits.
        EXPECT_EQ(model->state().lastError, c.message);
        // The waiting update is dropped; the record keeps r1 with the values it held, kLocal.
        EXPECT_EQ(storedRecord(), confirmedRecord(QStringLiteral("r1"), kLocal));
        read.open();
        runTask(std::move(running));

        EXPECT_EQ(
            targetsSince(count), (std::vector<QByteArray> { "PUT " + kPreferencesPath, "GET " + kPreferencesPath }));
        EXPECT_EQ(storedRecord(), confirmedRecord(QStringLiteral("r2"), { false, 3, 30 }));
        // r2's values replace them: 3 idle minutes become 180 seconds.
        EXPECT_EQ(model->state().preferences.idleThresholdSeconds, 180);
        EXPECT_EQ(model->state().preferences.longTimerMinutes, 30);
        // The read's success does not clear the refusal's message.
        EXPECT_EQ(model->state().lastError, c.message);
        EXPECT_FALSE(Probe::syncingTrackingPreferences(*model));
    }
}

TEST_F(TrackerAppModelTrackingSyncTest, AnyOtherUpdateFailureKeepsTheChangeWaiting)
{
    struct Case {
        std::string name;
        FakeService::Answer answer;
        APIError error;
    };
    const std::vector<Case> cases = {
        { "server error", FakeService::Answer::json(500, R"({"message": "Broken"})"),
            APIError::server(500, QStringLiteral("Broken")) },
        { "unauthorised", FakeService::Answer::empty(401), APIError::unauthorized() },
        // A 409 that only says another request of this client is running is no revision conflict.
        { "request in progress",
            FakeService::Answer::json(409, R"({"error": {"code": "request_in_progress", "message": "Busy"}})"),
            APIError::rateLimited(2.0) },
        { "unreadable answer", FakeService::Answer::json(200, R"({"revision": "r5"})"), APIError::malformedResponse() },
        { "connection lost", FakeService::Answer::hangingUp(), APIError::offline() },
    };
    buildOverLoopback();
    const AppPreferences before = model->state().preferences;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeRecord(waitingRecord(QStringLiteral("r1")));
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        service.on("PUT", kPreferencesPath).reply(c.answer);
        const qsizetype count = service.requestCount();

        sync();

        // Only the PUT is sent; a failed update is not followed by a read.
        EXPECT_EQ(targetsSince(count), std::vector<QByteArray> { "PUT " + kPreferencesPath });
        EXPECT_EQ(model->state().lastError, kWaitingPrefix + c.error.errorDescription());
        // The record is unchanged, so the change still waits on its expected revision r1.
        EXPECT_EQ(storedRecord(), waitingRecord(QStringLiteral("r1")));
        EXPECT_EQ(model->state().preferences, before);
    }
    // The next sync sends the same change again.
    service.on("PUT", kPreferencesPath).reply(200, preferencesAnswer("rev-local", kLocal));
    const qsizetype count = service.requestCount();
    sync();
    ASSERT_EQ(requestsSince(count).size(), 2u);
    // The resend and then its read. The resent body equals the previous request's, the last
    // failing PUT of the loop.
    EXPECT_EQ(requestsSince(count)[0].body, requestsSince(count - 1)[0].body);
}

TEST_F(TrackerAppModelTrackingSyncTest, TheServersValuesAreAppliedAsReceived)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    struct Case {
        SharedTrackingPreferences received;
        qint64 idleSeconds;
        qint64 monitorThreshold;
    };
    const std::vector<Case> cases = {
        // The monitor keeps its floor of a minute; the preference shows what the server said.
        { { true, 0, 5000 }, 0, 60 },
        { { false, -2, 0 }, -120, 60 },
        // Seconds past the range of a qint64 are held at its ends.
        { { true, largest / 60 + 1, 1 }, largest, largest },
        { { true, smallest / 60 - 1, -3 }, smallest, 60 },
        { { false, 10, 45 }, 600, 600 },
        // The same values again still publish three changes.
        { { false, 10, 45 }, 600, 600 },
    };
    buildOverLoopback();
    int round = 0;
    for (const Case& c : cases) {
        // Each round gets a new revision, r1, r2 and so on, so every read is a real change of
        // record.
        const QByteArray revision = "r" + QByteArray::number(++round);
        SCOPED_TRACE(revision.toStdString());
        service.on("GET", kPreferencesPath).reply(200, preferencesAnswer(revision, c.received));
        const qsizetype count = service.requestCount();
        const int changesBefore = changes;

        sync();

        EXPECT_EQ(targetsSince(count), std::vector<QByteArray> { "GET " + kPreferencesPath });
        // Each applied read publishes three changes, even when its values repeat those of the
        // round before.
        EXPECT_EQ(changes - changesBefore, 3);
        EXPECT_EQ(model->state().preferences.showTimerSeconds, c.received.seconds);
        // idleMinutes times 60, held within qint64: largest / 60 + 1 minutes gives largest, and
        // smallest / 60 - 1 gives smallest.
        EXPECT_EQ(model->state().preferences.idleThresholdSeconds, c.idleSeconds);
        EXPECT_EQ(model->state().preferences.longTimerMinutes, c.received.longMinutes);
        // The monitor's threshold never goes below 60, so 0, -120 and smallest all give 60, while
        // largest passes through.
        EXPECT_EQ(idleMonitor.thresholdSeconds(), c.monitorThreshold);
        EXPECT_EQ(storedRecord(), confirmedRecord(QString::fromUtf8(revision), c.received));
        // Stored as they are; the next load pulls them into range.
        EXPECT_EQ(LocalPreferences::load(*reopenedStore(), server.baseURL()).longTimerMinutes,
            AppPreferences::clampedLongTimerMinutes(c.received.longMinutes));
        EXPECT_EQ(model->state().lastError, kEarlierError);
    }
}

TEST_F(TrackerAppModelTrackingSyncTest, AnIdlePromptReviewedElsewhereIsDropped)
{
    struct Case {
        std::string name;
        bool observed;
        // The reviewed-through instant, as seconds from the prompt's idle start; none when absent.
        std::optional<qint64> reviewedFromStart;
        bool dropped;
    };
    const std::vector<Case> cases = {
        { "reviewed through the start", true, 0, true },
        { "reviewed through later", true, 600, true },
        { "reviewed through a second before the start", true, -1, false },
        { "never reviewed", true, std::nullopt, false },
        { "start from the idle seconds, reviewed through it", false, 0, true },
        { "start from the idle seconds, a second before it", false, -1, false },
    };
    buildOverLoopback();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `prompt` is the one shown; `older` is another prompt on the same entry, and `elsewhere`
        // is one on entry e0.
        const IdlePrompt prompt = promptOn(QStringLiteral("e1"), c.observed);
        const IdlePrompt elsewhere = promptOn(QStringLiteral("e0"));
        const IdlePrompt older = promptOn(QStringLiteral("e1"));
        showPrompt(prompt, { older, elsewhere, prompt });
        // The idle start of every observed prompt in this test: 900 seconds before now.
        const Instant start = clock.now().subtractSeconds(qint64(900));
        // reviewedThrough is the start shifted by the case's seconds, or an empty object when the
        // prompt was never reviewed. For example, 600 gives ten minutes after the start, which
        // covers the prompt.
        service.on("GET", kRemindersPath)
            .reply(200,
                c.reviewedFromStart
                    ? R"({"reviewedThrough": ")" + wireDate(start.addSeconds(*c.reviewedFromStart)) + "\"}"
                    : QByteArray("{}"));
        const qsizetype count = service.requestCount();

        sync();

        EXPECT_EQ(
            targetsSince(count), (std::vector<QByteArray> { "GET " + kPreferencesPath, "GET " + kRemindersPath }));
        EXPECT_EQ(model->state().lastError, kEarlierError);
        if (c.dropped) {
            EXPECT_EQ(model->state().idlePrompt, std::nullopt);
            // A drop removes both e1 reviews, `older` and `prompt`, leaving `elsewhere` and a
            // count of one.
            EXPECT_EQ(model->state().savedIdlePrompts, std::vector<IdlePrompt> { elsewhere });
            EXPECT_EQ(model->state().offlineIdleCount, 1);
        } else {
            EXPECT_EQ(model->state().idlePrompt, prompt);
            // Kept: the shown prompt and all three saved reviews, with a count of three.
            EXPECT_EQ(model->state().savedIdlePrompts, (std::vector<IdlePrompt> { older, elsewhere, prompt }));
            EXPECT_EQ(model->state().offlineIdleCount, 3);
        }
    }
}

TEST_F(TrackerAppModelTrackingSyncTest, TheReminderStateIsAskedOnlyForAPromptOfTheRunningTimer)
{
    buildOverLoopback();
    // This answer would count everything through the fake clock's start as reviewed, so any prompt
    // asked about would be dropped.
    service.on("GET", kRemindersPath).reply(200, R"({"reviewedThrough": "2023-11-14T22:13:20Z"})");
    const IdlePrompt prompt = promptOn(QStringLiteral("e1"));

    // A timer id that is no UUID has no reminder state.
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry(QStringLiteral("timer-e1")));
    TrackerAppModelProbe::writer(*model).setIdlePrompt(prompt);
    qsizetype count = service.requestCount();
    sync();
    // Only the preference read is sent, and the prompt stays.
    EXPECT_EQ(targetsSince(count), std::vector<QByteArray> { "GET " + kPreferencesPath });
    EXPECT_EQ(model->state().idlePrompt, prompt);

    // A prompt of another entry is retired, not acknowledged.
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry());
    // The prompt belongs to e0 while e1 runs.
    TrackerAppModelProbe::writer(*model).setIdlePrompt(promptOn(QStringLiteral("e0")));
    count = service.requestCount();
    sync();
    EXPECT_EQ(targetsSince(count), std::vector<QByteArray> { "GET " + kPreferencesPath });
    // It is cleared without any reminder request, and the error is left alone.
    EXPECT_EQ(model->state().idlePrompt, std::nullopt);
    EXPECT_EQ(model->state().lastError, kEarlierError);
}

TEST_F(TrackerAppModelTrackingSyncTest, AFailedReminderReadIsShownOnlyWhileItsPromptIs)
{
    buildOverLoopback();
    const IdlePrompt prompt = promptOn(QStringLiteral("e1"));
    showPrompt(prompt, { prompt });

    // The prompt is still the one asked about: the failure shows.
    service.on("GET", kRemindersPath).reply(500, R"({"message": "Broken"})");
    sync();
    EXPECT_EQ(
        model->state().lastError, kIdlePrefix + APIError::server(500, QStringLiteral("Broken")).errorDescription());
    EXPECT_EQ(model->state().idlePrompt, prompt);
    EXPECT_EQ(model->state().savedIdlePrompts, std::vector<IdlePrompt> { prompt });

    // The user decides here while the server is asked: the failure is not about what is shown.
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    // Held, so the prompt can be cleared while the reminder read is outstanding.
    FakeService::Gate failing = service.gate();
    service.on("GET", kRemindersPath)
        .reply(FakeService::Answer::json(500, R"({"message": "Broken"})").withGate(failing));
    // Two requests: the preference read, then the held reminder read.
    QCoro::Task<void> running = startSyncUntil(service.requestCount() + 2);
    TrackerAppModelProbe::writer(*model).setIdlePrompt(std::nullopt);
    failing.open();
    runTask(std::move(running));
    // The prompt was gone when the failure arrived, so the earlier error stays.
    EXPECT_EQ(model->state().lastError, kEarlierError);
}

TEST_F(TrackerAppModelTrackingSyncTest, APromptThatChangedDuringTheReadIsLeftAlone)
{
    buildOverLoopback();
    const IdlePrompt asked = promptOn(QStringLiteral("e1"));
    showPrompt(asked, { asked });
    FakeService::Gate reviewed = service.gate();
    service.on("GET", kRemindersPath)
        .reply(FakeService::Answer::json(200, R"({"reviewedThrough": "2023-11-14T22:13:20Z"})").withGate(reviewed));

    QCoro::Task<void> running = startSyncUntil(service.requestCount() + 2);
    // Resolved here and a new idle period detected on the same entry meanwhile.
    const IdlePrompt newer = promptOn(QStringLiteral("e1"));
    TrackerAppModelProbe::writer(*model).setIdlePrompt(newer);
    TrackerAppModelProbe::writer(*model).setSavedIdlePrompts({ newer });
    reviewed.open();
    runTask(std::move(running));

    // The reviewed answer concerned `asked`, so the newer prompt and its saved list stand.
    EXPECT_EQ(model->state().idlePrompt, newer);
    EXPECT_EQ(model->state().savedIdlePrompts, std::vector<IdlePrompt> { newer });
    EXPECT_EQ(model->state().lastError, kEarlierError);
}

TEST_F(TrackerAppModelTrackingSyncTest, AnAnswerForAnEarlierSignInChangesNothing)
{
    // Which request of the sync is held at the gate: the update, the preference read, or the
    // reminder read.
    enum class Held { update, read, reminders };
    struct Case {
        std::string name;
        bool waiting;
        Held held;
        FakeService::Answer answer;
    };
    const std::vector<Case> cases = {
        { "update accepted", true, Held::update, FakeService::Answer::json(200, preferencesAnswer("r7", kLocal)) },
        { "update conflicts", true, Held::update,
            FakeService::Answer::json(409, R"({"error": {"message": "The revision is r2."}})") },
        { "update fails", true, Held::update, FakeService::Answer::json(500, R"({"message": "Broken"})") },
        { "read answers", false, Held::read,
            FakeService::Answer::json(200, preferencesAnswer("r8", { true, 20, 200 })) },
        { "read fails", false, Held::read, FakeService::Answer::json(500, R"({"message": "Broken"})") },
        { "reviewed elsewhere", false, Held::reminders,
            FakeService::Answer::json(200, R"({"reviewedThrough": "2023-11-14T22:13:20Z"})") },
        { "reminder read fails", false, Held::reminders, FakeService::Answer::json(500, R"({"message": "Broken"})") },
    };
    buildOverLoopback();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A waiting record makes the sync send an update first; a record confirmed at r0 makes it
        // start with the read.
        const SavedTrackingPreferences record = c.waiting ? waitingRecord(QStringLiteral("r1"))
                                                          : confirmedRecord(QStringLiteral("r0"), { false, 5, 120 });
        storeRecord(record);
        const IdlePrompt prompt = promptOn(QStringLiteral("e1"));
        showPrompt(prompt, { prompt });
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        const AppPreferences before = model->state().preferences;
        FakeService::Gate gate = service.gate();
        FakeService::Answer held = c.answer;
        // The gate goes on a copy, leaving the case's own answer untouched.
        held.withGate(gate);
        const qsizetype count = service.requestCount();
        // Each route is given exactly the answers this round takes from it.
        if (c.held == Held::update) {
            service.on("PUT", kPreferencesPath).reply(held);
        } else if (c.held == Held::read) {
            service.on("GET", kPreferencesPath).reply(held);
        } else {
            // In reminder cases the preference read answers at once with what the record already
            // holds, and only the reminder read is held.
            service.on("GET", kPreferencesPath).reply(200, preferencesAnswer("r0", { false, 5, 120 }));
            service.on("GET", kRemindersPath).reply(held);
        }
        // The held request is the round's first, or its second when the preference read comes
        // before it.
        const qsizetype heldRequest = count + (c.held == Held::reminders ? 2 : 1);

        QCoro::Task<void> running = startSyncUntil(heldRequest);
        // The change of sign-in takes the prompt down; the same account signing in again shows it
        // once more, so only the answer's stale sign-in keeps it from being dropped.
        Probe::invalidateAsyncResponses(*model);
        EXPECT_EQ(model->state().idlePrompt, std::nullopt);
        TrackerAppModelProbe::writer(*model).setIdlePrompt(prompt);
        gate.open();
        runTask(std::move(running));

        // The stale answer ends the sync: no request follows the held one.
        EXPECT_EQ(service.requestCount(), heldRequest);
        // Nothing the answer carries is applied: the record, the preferences, the error and both
        // prompt fields are as before.
        EXPECT_EQ(storedRecord(), record);
        EXPECT_EQ(model->state().preferences, before);
        EXPECT_EQ(model->state().lastError, kEarlierError);
        EXPECT_EQ(model->state().idlePrompt, prompt);
        EXPECT_EQ(model->state().savedIdlePrompts, std::vector<IdlePrompt> { prompt });
    }
}

TEST_F(TrackerAppModelTrackingSyncTest, TheOfflineLayerForgetsAnIdlePeriodReviewedElsewhere)
{
    buildOverLoopback(true);
    service.on("GET", kRemindersPath).reply(200, R"({"reviewedThrough": "2023-11-14T22:13:20Z"})");
    const IdlePrompt prompt = promptOn(QStringLiteral("e1"));
    const IdlePrompt elsewhere = promptOn(QStringLiteral("e0"));
    // Both reviews are saved in the layer, so the drop has to pass through the layer's store.
    layer->rememberIdle(elsewhere);
    layer->rememberIdle(prompt);
    // The model's saved list is taken from the layer's own status.
    showPrompt(prompt, layer->status().idlePrompts);

    sync();

    // The layer itself keeps only `elsewhere`.
    EXPECT_EQ(layer->status().idlePrompts, std::vector<IdlePrompt> { elsewhere });
    EXPECT_EQ(model->state().idlePrompt, std::nullopt);
    EXPECT_EQ(model->state().savedIdlePrompts, std::vector<IdlePrompt> { elsewhere });
    EXPECT_EQ(model->state().offlineIdleCount, 1);
    EXPECT_EQ(model->state().lastError, kEarlierError);

    // The layer cannot write its store: the prompt stays, and the failure shows.
    layer->rememberIdle(prompt);
    showPrompt(prompt, layer->status().idlePrompts);
    // A plain file where the store folder was leaves the layer no folder to write into, so
    // forgetting the review fails.
    ASSERT_TRUE(QDir(storeFolder()).removeRecursively());
    QFile blocker(storeFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("in the way");
    blocker.close();

    sync();

    // The failure shows as the offline store's folder error behind the idle prefix.
    EXPECT_EQ(
        model->state().lastError, kIdlePrefix + OfflineStoreError(OfflineStoreError::Kind::folder).errorDescription());
    EXPECT_EQ(model->state().idlePrompt, prompt);
    // The prompt stays, and the saved list keeps both reviews.
    EXPECT_EQ(model->state().savedIdlePrompts, (std::vector<IdlePrompt> { elsewhere, prompt }));
    EXPECT_EQ(model->state().offlineIdleCount, 2);
    // Removes the blocking file before teardown.
    QFile::remove(storeFolder());
}

TEST_F(TrackerAppModelTrackingSyncTest, NothingIsSentUnlessEveryGuardPasses)
{
    struct Case {
        std::string name;
        std::function<void(TrackerAppModel&)> block;
        std::function<void(TrackerAppModel&)> unblock;
    };
    // Each case blocks one guard, runs a sync and restores the guard, so the next case starts with
    // every other guard passing.
    const std::vector<Case> cases = {
        { "a sync runs already", [](TrackerAppModel& m) { Probe::setSyncingTrackingPreferences(m, true); },
            [](TrackerAppModel& m) {
                // Not the refused call's flag to clear.
                EXPECT_TRUE(Probe::syncingTrackingPreferences(m));
                Probe::setSyncingTrackingPreferences(m, false);
            } },
        { "the offline owner is not ready", [](TrackerAppModel& m) { Probe::setOfflineOwnerReady(m, false); },
            [](TrackerAppModel& m) { Probe::setOfflineOwnerReady(m, true); } },
        { "offline", [](TrackerAppModel& m) { TrackerAppModelProbe::setIsOffline(m, true); },
            [](TrackerAppModel& m) { TrackerAppModelProbe::setIsOffline(m, false); } },
        { "nobody signed in", [](TrackerAppModel& m) { Probe::setAuthState(m, AuthState::signedOut()); },
            [this](TrackerAppModel& m) { Probe::setAuthState(m, AuthState::signedIn(*savedSession)); } },
    };
    buildOverLoopback(true);
    // A waiting record, so a sync that got through would send an update; none may be sent.
    storeRecord(waitingRecord(QStringLiteral("r1")));
    const AppPreferences before = model->state().preferences;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype count = service.requestCount();
        c.block(*model);
        runTask(Probe::syncTrackingPreferences(*model));
        c.unblock(*model);
        // In every case: no request, no change to the record, the preferences or the error, and
        // the flag clear afterwards.
        EXPECT_EQ(service.requestCount(), count);
        EXPECT_EQ(storedRecord(), waitingRecord(QStringLiteral("r1")));
        EXPECT_EQ(model->state().preferences, before);
        EXPECT_EQ(model->state().lastError, kEarlierError);
        EXPECT_FALSE(Probe::syncingTrackingPreferences(*model));
    }
}

TEST_F(TrackerAppModelTrackingSyncTest, AnInjectedInterfaceHasNoSharedPreferences)
{
    // The injected mock reaches no server, and the composition is given no HTTP client for
    // preferences.
    useCustomAPI = true;
    build();
    settle();
    // The first refresh finds the injected server out of reach.
    runTask(model->refresh());
    storeRecord(waitingRecord(QStringLiteral("r1")));
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);

    runTask(Probe::syncTrackingPreferences(*model));

    // Even with a change waiting, the record still waits after the sync.
    EXPECT_EQ(storedRecord(), waitingRecord(QStringLiteral("r1")));
    EXPECT_EQ(model->state().lastError, kEarlierError);
    EXPECT_FALSE(Probe::syncingTrackingPreferences(*model));
    // The fake service is never contacted in this test.
    EXPECT_EQ(service.requestCount(), 0);
}

} // namespace
