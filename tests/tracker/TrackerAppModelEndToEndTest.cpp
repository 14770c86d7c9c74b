#include "TrackerAppModel.h"

#include "FakeService.h"
#include "HTTPTimeTrackerAPI.h"
#include "OfflineTrackingAPI.h"
#include "OfflineTrackingState.h"
#include "RunTask.h"
#include "TrackerAppModelTestBed.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

// The fake clock starts at 2023-11-14T22:13:20Z: 07:13:20 on Wednesday 15 November in Tokyo.
const QByteArray kAssignments = R"("assignments": [
    {"id": "a1", "projectId": "p1", "projectName": "Fern", "clientName": "Glade", "taskId": "t1", "taskName": "Dig"},
    {"id": "a2", "projectId": "p2", "projectName": "Moss", "clientName": "Glade", "taskId": "t2", "taskName": "Plant"}])";
const QByteArray kSettings = R"("organizationSettings": {"timezone": "Asia/Tokyo", "weekStartsOn": 1})";

QByteArray wireDate(Instant at)
{
    return at.toDateTimeUtc().toString(Qt::ISODate).toUtf8();
}

// A finished entry of today on the first assignment.
QByteArray finishedEntry(const QByteArray& id, Instant startedAt, qint64 seconds)
{
    return R"({"id": ")" + id + R"(", "projectId": "p1", "taskId": "t1", "workDate": "2023-11-15", "startedAt": ")"
        + wireDate(startedAt) + R"(", "endedAt": ")" + wireDate(startedAt.addSeconds(seconds))
        + R"(", "durationSeconds": )" + QByteArray::number(seconds)
        + R"(, "project": {"id": "p1", "name": "Fern"}, "task": {"id": "t1", "name": "Dig"}})";
}

// The server's timer "srv-timer" of entry "srv-entry" on the second assignment.
QByteArray serverTimer(const QByteArray& status, const QByteArray& version, Instant startedAt,
    const QByteArray& segments, std::optional<Instant> stoppedAt = std::nullopt, qint64 totalSeconds = 0)
{
    QByteArray timer = R"({"id": "srv-timer", "entryId": "srv-entry", "offlineVersion": ")" + version
        + R"(", "status": ")" + status + R"(", "projectId": "p2", "taskId": "t2", "note": "Planting", )"
        + R"("workDate": "2023-11-15", "startedAt": ")" + wireDate(startedAt) + R"(", "totalDurationSeconds": )"
        + QByteArray::number(totalSeconds) + R"(, "segments": )" + segments
        + R"(, "project": {"id": "p2", "name": "Moss"}, "task": {"id": "t2", "name": "Plant"})";
    if (stoppedAt)
        timer += R"(, "stoppedAt": ")" + wireDate(*stoppedAt) + '"';
    return timer + '}';
}

// The finished server entry of that timer, as the day's and the week's lists name it.
QByteArray stoppedServerEntry(Instant startedAt, qint64 seconds)
{
    return R"({"id": "srv-entry", "timerId": "srv-timer", "projectId": "p2", "taskId": "t2", "note": "Planting", )"
           R"("workDate": "2023-11-15", "startedAt": ")"
        + wireDate(startedAt) + R"(", "endedAt": ")" + wireDate(startedAt.addSeconds(seconds))
        + R"(", "durationSeconds": )" + QByteArray::number(seconds)
        + R"(, "project": {"id": "p2", "name": "Moss"}, "task": {"id": "t2", "name": "Plant"}})";
}

// The tracker state at `serverDate`; `entries` are both the day's and the week's.
QByteArray serverState(
    const QByteArray& revision, Instant serverDate, const QByteArray& entries, const QByteArray& current = QByteArray())
{
    QByteArray state = R"({"offlineRevision": ")" + revision + R"(", "serverDate": ")" + wireDate(serverDate) + R"(", )"
        + kAssignments + ", " + kSettings + R"(, "todayEntries": [)" + entries + R"(], "weekEntries": [)" + entries
        + "]";
    if (!current.isEmpty())
        state += R"(, "current": )" + current;
    return state + '}';
}

// A date of an uploaded event; the earliest instant when it does not read.
Instant momentOf(const QJsonValue& value)
{
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return date.isValid() ? Instant::fromDateTime(date) : Instant::earliest();
}

QJsonObject jsonObject(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

std::vector<QString> idsOf(const std::vector<TimeEntry>& entries)
{
    std::vector<QString> ids;
    for (const TimeEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

// The model over its real collaborators on the network side: the HTTP client and the offline
// layer, talking to the fake service on loopback. The session is the one the keyring held, so
// the model signs in as it starts.
//
// The model cannot build these two itself here: a server configuration only names an https
// address of the build's hosts, and the test proxy would tunnel such an address as TLS. It is
// given them as its tracking interface, as the offline layer and as the HTTP client: the wiring
// it makes for itself, save that an injected interface keeps what it shows when the owner changes.
class TrackerAppModelEndToEndTest : public TrackerAppModelTestBed {
protected:
    static inline const QByteArray kStatePath = "/api/v1/time/state?offline=true";
    static inline const QByteArray kUploadPath = "/api/v1/time/offline";
    static inline const QByteArray kPreferencesPath = "/api/v1/me/tracking-preferences";

    void SetUp() override
    {
        TrackerAppModelTestBed::SetUp();
        // Every refresh that reaches the server also loads the account-wide preferences.
        service.on("GET", kPreferencesPath)
            .reply(
                200, R"({"revision": "p1", "preferences": {"seconds": true, "idleMinutes": 5, "longMinutes": 120}})");
        offlineStore.emplace(directory.filePath(QStringLiteral("offline-tracking")), QByteArray(32, 'k'));
        savedSession = trackerTestSession(clock.now().addSeconds(qint64(8 * 3600)));
    }

    void TearDown() override
    {
        // The model first: it refers to the layer and the client, which abort what is still sent.
        model.reset();
        layer.reset();
        http.reset();
        TrackerAppModelTestBed::TearDown();
    }

    void buildOverLoopback()
    {
        http = std::make_unique<HTTPTimeTrackerAPI>(
            service.baseUrl(), std::nullopt, nullptr, false, HTTPClientDependencies { clock, uuids });
        layer = std::make_unique<OfflineTrackingAPI>(*http, *offlineStore, clock, uuids);
        customTrackingAPI = layer.get();
        customOfflineLayer = layer.get();
        tokenStore.saved = savedSession;
        auth = std::make_unique<AuthManager>(
            OAuthConfiguration(server, QStringLiteral("fernbrook.example")), tokenStore, authorizationClient, clock);
        TrackerComposition::Choices wiring = dependencies();
        wiring.api->httpClient = http.get();
        adopt(std::make_unique<TrackerComposition>(std::move(wiring)));
    }

    // Waits until `count` requests reached the service and the refresh they belong to has ended;
    // a refresh ends only after the preference read that follows its snapshot.
    void waitForSync(qsizetype count)
    {
        ASSERT_TRUE(processEventsUntil([&] { return service.requestCount() >= count && !model->state().isSyncing; }));
        ASSERT_EQ(service.requestCount(), count);
        EXPECT_EQ(service.lastRequest().target, kPreferencesPath);
    }

    // The one event of the batch `request` carried, checked against what every upload must hold.
    QJsonObject onlyEventOf(const FakeService::Request& request, const QString& revision)
    {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, kUploadPath);
        EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
        const QJsonObject batch = jsonObject(request.body);
        EXPECT_EQ(request.header("Idempotency-Key"), batch["id"].toString().toUtf8());
        EXPECT_EQ(batch["revision"].toString(), revision);
        const QJsonArray events = batch["events"].toArray();
        EXPECT_EQ(events.size(), 1);
        return events.first().toObject();
    }

    std::optional<TimeEntry> todayEntry(const QString& id) const
    {
        const auto found = std::ranges::find(model->state().todayEntries, id, &TimeEntry::id);
        if (found == model->state().todayEntries.end())
            return std::nullopt;
        return *found;
    }

    std::optional<OfflineTrackingState> sealedState() const
    {
        return offlineStore->loadValue<OfflineTrackingState>(savedSession->offlineStorageOwner(server));
    }

    FakeService service;
    std::unique_ptr<HTTPTimeTrackerAPI> http;
    std::unique_ptr<OfflineTrackingAPI> layer;
};

TEST_F(TrackerAppModelEndToEndTest, SignsInRefreshesStartsStopsAndResumesAgainstTheService)
{
    const Instant morning = clock.now().subtractSeconds(2 * 3600);
    const QByteArray dug = finishedEntry("e-dig", morning, 1800);
    const QByteArray weeded = finishedEntry("e-weed", morning.addSeconds(qint64(3600)), 900);
    service.on("GET", kStatePath).reply(200, serverState("r1", clock.now(), dug));

    // Signed in from the keyring: the session reaches the HTTP client and the offline layer, and
    // a refresh shows the server's day and loads the account's preferences.
    buildOverLoopback();
    settle();
    EXPECT_FALSE(model->state().preferences.showTimerSeconds);
    runTask(model->refresh());
    ASSERT_EQ(service.requestCount(), 2);
    ASSERT_TRUE(model->state().authState.session());
    EXPECT_EQ(http->accessToken(), QStringLiteral("secret-token"));
    for (const FakeService::Request& request : service.requests())
        EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(service.requests()[0].target, kStatePath);
    EXPECT_EQ(service.requests()[1].method, "GET");
    EXPECT_EQ(service.requests()[1].target, kPreferencesPath);
    EXPECT_TRUE(model->state().preferences.showTimerSeconds);
    ASSERT_EQ(model->state().assignments.size(), 2u);
    EXPECT_EQ(model->state().assignments[0].projectName, QStringLiteral("Fern"));
    ASSERT_EQ(model->state().selectedAssignment->id, QStringLiteral("a1"));
    EXPECT_EQ(idsOf(model->state().todayEntries), std::vector<QString> { QStringLiteral("e-dig") });
    EXPECT_EQ(model->state().organizationTimeSettings.timezone(), QStringLiteral("Asia/Tokyo"));
    EXPECT_FALSE(model->state().currentEntry);
    EXPECT_EQ(model->state().lastError, std::nullopt);

    // A refresh shows what was added on the web meanwhile.
    service.on("GET", kStatePath).reply(200, serverState("r2", clock.now(), dug + ", " + weeded));
    runTask(model->refresh());
    ASSERT_EQ(service.requestCount(), 4);
    EXPECT_EQ(idsOf(model->state().todayEntries),
        (std::vector<QString> { QStringLiteral("e-dig"), QStringLiteral("e-weed") }));

    // Start: recorded by the offline layer at once; the refresh that follows uploads it, held here
    // until the model has been looked at.
    const Instant started = clock.now();
    FakeService::Gate startUpload = service.gate();
    service.on("POST", kUploadPath)
        .reply(FakeService::Answer::json(200, R"({"revision": "r3"})").withGate(startUpload));
    service.on("GET", kStatePath)
        .reply(200,
            serverState("r3", clock.now(), dug + ", " + weeded,
                serverTimer(
                    "running", "v1", started, R"([{"id": "seg-1", "startedAt": ")" + wireDate(started) + "\"}]")));
    model->setSelectedAssignment(model->state().assignments[1]);
    model->setNote(QStringLiteral("Planting"));
    ASSERT_TRUE(runTask(model->startTimer()));
    ASSERT_TRUE(model->state().currentEntry);
    const TimeEntry local = *model->state().currentEntry;
    EXPECT_TRUE(local.isRunning());
    EXPECT_EQ(local.startedAt, started);
    EXPECT_EQ(local.projectName, QStringLiteral("Moss"));
    EXPECT_EQ(local.taskName, QStringLiteral("Plant"));
    EXPECT_EQ(local.note, QStringLiteral("Planting"));
    EXPECT_EQ(model->state().offlinePendingCount, 1);
    EXPECT_EQ(model->state().lastError, std::nullopt);

    ASSERT_TRUE(service.waitForRequests(5));
    const QJsonObject start = onlyEventOf(service.requests()[4], QStringLiteral("r2"));
    EXPECT_EQ(start["kind"].toString(), QStringLiteral("start"));
    EXPECT_EQ(start["entryId"].toString(), local.id);
    EXPECT_EQ(start["projectId"].toString(), QStringLiteral("p2"));
    EXPECT_EQ(start["taskId"].toString(), QStringLiteral("t2"));
    EXPECT_EQ(start["note"].toString(), QStringLiteral("Planting"));
    EXPECT_EQ(start["billable"], QJsonValue(true));
    EXPECT_EQ(momentOf(start["at"]), started);
    EXPECT_TRUE(model->state().isSyncing);
    EXPECT_EQ(model->state().currentEntry->id, local.id);

    // Once the server took the batch, its state replaces the local entry.
    startUpload.open();
    waitForSync(7);
    EXPECT_EQ(service.requests()[5].target, kStatePath);
    ASSERT_TRUE(model->state().currentEntry);
    EXPECT_EQ(model->state().currentEntry->id, QStringLiteral("srv-entry"));
    EXPECT_EQ(model->state().currentEntry->timerID, QStringLiteral("srv-timer"));
    EXPECT_TRUE(model->state().currentEntry->isRunning());
    EXPECT_EQ(model->state().offlinePendingCount, 0);
    EXPECT_EQ(model->state().lastError, std::nullopt);

    // Stop ten minutes later: the entry ends at once; the upload names the server's timer and
    // version.
    clock.advance(10min);
    const Instant stoppedAt = clock.now();
    service.on("POST", kUploadPath).reply(200, R"({"revision": "r4"})");
    service.on("GET", kStatePath)
        .reply(200, serverState("r4", clock.now(), dug + ", " + weeded + ", " + stoppedServerEntry(started, 600)));
    runTask(model->stopTimer());
    EXPECT_FALSE(model->state().currentEntry);
    EXPECT_FALSE(model->presentedCurrentEntry());
    const std::optional<TimeEntry> ended = todayEntry(QStringLiteral("srv-entry"));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->endedAt, stoppedAt);
    EXPECT_EQ(model->state().lastError, std::nullopt);

    waitForSync(10);
    const QJsonObject stop = onlyEventOf(service.requests()[7], QStringLiteral("r3"));
    EXPECT_EQ(stop["kind"].toString(), QStringLiteral("stop"));
    EXPECT_EQ(stop["entryId"].toString(), QStringLiteral("srv-timer"));
    EXPECT_EQ(stop["expectedVersion"].toString(), QStringLiteral("v1"));
    EXPECT_EQ(momentOf(stop["at"]), stoppedAt);
    EXPECT_FALSE(model->state().currentEntry);
    EXPECT_EQ(model->state().offlinePendingCount, 0);
    const std::optional<TimeEntry> finished = todayEntry(QStringLiteral("srv-entry"));
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->durationSeconds, 600);
    EXPECT_TRUE(model->canResumeTimer());
    EXPECT_EQ(model->resumeUnavailableReason(), std::nullopt);

    // Resume five minutes later, from the entry the day's list shows.
    clock.advance(5min);
    const Instant resumedAt = clock.now();
    service.on("POST", kUploadPath).reply(200, R"({"revision": "r5"})");
    service.on("GET", kStatePath)
        .reply(200,
            serverState("r5", clock.now(), dug + ", " + weeded,
                serverTimer("running", "v2", started,
                    R"([{"id": "seg-1", "startedAt": ")" + wireDate(started) + R"(", "endedAt": ")"
                        + wireDate(stoppedAt) + R"(", "durationSeconds": 600}, {"id": "seg-2", "startedAt": ")"
                        + wireDate(resumedAt) + "\"}]",
                    std::nullopt, 600)));
    ASSERT_TRUE(runTask(model->resumeTimer(*finished)));
    ASSERT_TRUE(model->state().currentEntry);
    EXPECT_EQ(model->state().currentEntry->id, QStringLiteral("srv-entry"));
    EXPECT_TRUE(model->state().currentEntry->isRunning());
    EXPECT_EQ(model->state().lastError, std::nullopt);

    waitForSync(13);
    const QJsonObject resume = onlyEventOf(service.requests()[10], QStringLiteral("r4"));
    EXPECT_EQ(resume["kind"].toString(), QStringLiteral("resume"));
    EXPECT_EQ(resume["entryId"].toString(), QStringLiteral("srv-timer"));
    EXPECT_EQ(resume["projectId"].toString(), QStringLiteral("p2"));
    EXPECT_EQ(momentOf(resume["at"]), resumedAt);
    ASSERT_TRUE(model->state().currentEntry);
    EXPECT_EQ(model->state().currentEntry->id, QStringLiteral("srv-entry"));
    EXPECT_TRUE(model->state().currentEntry->isRunning());
    ASSERT_EQ(model->state().currentEntry->segments.size(), 2u);
    EXPECT_EQ(model->state().currentEntry->segments.back().startedAt, resumedAt);
    EXPECT_EQ(model->state().offlinePendingCount, 0);
    EXPECT_EQ(model->state().lastError, std::nullopt);

    // What the layer sealed for this user is the server's latest state, with nothing left to send.
    const std::optional<OfflineTrackingState> sealed = sealedState();
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->snapshot.offlineRevision, QStringLiteral("r5"));
    EXPECT_FALSE(sealed->batch);
    EXPECT_TRUE(sealed->following.empty());
}

TEST_F(TrackerAppModelEndToEndTest, AStartTheServiceCouldNotTakeStaysShownAndIsSentAgainUnderTheSameKey)
{
    service.on("GET", kStatePath).reply(200, serverState("r1", clock.now(), QByteArray()));
    buildOverLoopback();
    settle();
    runTask(model->refresh());

    const Instant started = clock.now();
    service.on("POST", kUploadPath).reply(503, R"({"message": "Down for maintenance."})");
    ASSERT_TRUE(runTask(model->startTimer()));
    // The upload failed but the computer is online, so the refresh still loads the preferences.
    waitForSync(4);
    EXPECT_EQ(service.requests()[2].target, kUploadPath);
    ASSERT_TRUE(model->state().currentEntry);
    const TimeEntry local = *model->state().currentEntry;
    EXPECT_TRUE(local.isRunning());
    EXPECT_EQ(local.startedAt, started);
    EXPECT_EQ(model->state().offlinePendingCount, 1);
    EXPECT_EQ(model->state().offlineSyncMessage, OfflineTrackingAPI::syncRetryText);
    EXPECT_EQ(model->state().lastError, std::nullopt);

    // The layer waits ten seconds after a first failure; the next refresh sends the same batch.
    clock.advance(10s);
    service.on("POST", kUploadPath).reply(200, R"({"revision": "r2"})");
    service.on("GET", kStatePath)
        .reply(200,
            serverState("r2", clock.now(), QByteArray(),
                serverTimer(
                    "running", "v1", started, R"([{"id": "seg-1", "startedAt": ")" + wireDate(started) + "\"}]")));
    runTask(model->refresh());
    waitForSync(7);
    const std::vector<FakeService::Request> requests = service.requests();
    EXPECT_EQ(requests[4].target, kUploadPath);
    EXPECT_EQ(requests[4].header("Idempotency-Key"), requests[2].header("Idempotency-Key"));
    EXPECT_EQ(jsonObject(requests[4].body), jsonObject(requests[2].body));
    EXPECT_EQ(onlyEventOf(requests[4], QStringLiteral("r1"))["entryId"].toString(), local.id);
    ASSERT_TRUE(model->state().currentEntry);
    EXPECT_EQ(model->state().currentEntry->id, QStringLiteral("srv-entry"));
    EXPECT_EQ(model->state().offlinePendingCount, 0);
    EXPECT_EQ(model->state().offlineSyncMessage, std::nullopt);
}

TEST_F(TrackerAppModelEndToEndTest, AStartMadeWhileARefreshEndsIsUploadedWithoutWaitingForTheNextPass)
{
    service.on("GET", kStatePath).reply(200, serverState("r1", clock.now(), ""));
    buildOverLoopback();
    settle();
    runTask(model->refresh());
    ASSERT_EQ(service.requestCount(), 2);

    // The next refresh has its snapshot and waits for the account's preferences.
    FakeService::Gate preferences = service.gate();
    service.on("GET", kPreferencesPath)
        .reply(FakeService::Answer::json(
            200, R"({"revision": "p1", "preferences": {"seconds": true, "idleMinutes": 5, "longMinutes": 120}})")
                   .withGate(preferences));
    QCoro::Task<void> refresh = model->refresh();
    ASSERT_TRUE(service.waitForRequests(4));

    // A start then: the offline layer keeps it, and the refresh it asks for is the one ending.
    service.on("POST", kUploadPath).reply(200, R"({"revision": "r2"})");
    model->setSelectedAssignment(model->state().assignments[0]);
    ASSERT_TRUE(runTask(model->startTimer()));
    preferences.open();

    // Uploaded by one more refresh, not only at the reconcile loop's next pass (its clock stands).
    ASSERT_TRUE(service.waitForRequests(5));
    const FakeService::Request upload = service.requests()[4];
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.target, kUploadPath);
    ASSERT_TRUE(processEventsUntil([&] { return !model->state().isSyncing; }));
}

} // namespace
