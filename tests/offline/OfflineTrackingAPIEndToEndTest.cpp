/*
 * Drives the offline layer end to end, over the real HTTP client and against a fake service on
 * loopback. The fake service queues two state replies and one upload reply. The layer takes its
 * first state online, records a start, a stop and a restart offline, then on reconnect uploads
 * them as one batch and fetches the state again. The test checks the request on the wire
 * (idempotency key, revision, event order and stamps) and what the layer shows and seals
 * afterwards. The same FakeClock and FakeUuidSource feed both the HTTP client and the layer, so
 * stamps and ids are predictable.
 */
#include "OfflineTrackingAPITestSupport.h"

#include "FakeService.h"
#include "HTTPTimeTrackerAPI.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tallyfern;
using namespace tallyfern::offlinetest;
using namespace std::chrono_literals;

// The layer over the real HTTP client, against the fake service on loopback.
TEST(OfflineTrackingAPIEndToEnd, CommandsRecordedOfflineReachTheServerAsOneBatchAndItsStateIsShown)
{
    FakeService service;
    const QByteArray assignments
        = R"("assignments": [{"id": "a1", "projectId": "p1", "projectName": "Fern", "taskId": "t1", "taskName": "Dig"}])";
    const QByteArray settings = R"("organizationSettings": {"timezone": "Asia/Tokyo", "weekStartsOn": 1})";
    // Replies are given in order: the first state fetch answers r1 with no timer, and the second
    // answers r2 with a timer the server now runs.
    service.on("GET", "/api/v1/time/state?offline=true")
        .reply(200,
            R"({"offlineRevision": "r1", "serverDate": "2023-11-14T22:13:20Z", )" + assignments + ", " + settings + "}")
        .reply(200,
            R"({"offlineRevision": "r2", "serverDate": "2023-11-14T22:43:20Z", )" + assignments + ", " + settings
                + R"(, "current": {"id": "srv-timer", "entryId": "srv-entry", "projectId": "p1", "taskId": "t1",
                    "workDate": "2023-11-15", "startedAt": "2023-11-14T22:33:20Z"}})");
    service.on("POST", "/api/v1/time/offline").reply(200, R"({"revision": "r2", "accepted": 3})");

    QTemporaryDir folder;
    FakeClock clock(kStart);
    FakeUuidSource uuids;
    HTTPTimeTrackerAPI http(service.baseUrl(), QStringLiteral("token"), nullptr, false, { clock, uuids });
    OfflineTrackingAPI api(http, OfflineTrackingStore(folder.path(), kKey), clock, uuids);
    api.setOwner(kOwnerA, 1);
    EXPECT_EQ(runTask(api.snapshot()).offlineRevision, "r1");

    // Offline: a start, its stop ten minutes later, and a resume five minutes after that.
    api.networkChanged(false);
    const TimeEntry started
        = runTask(api.start(StartTimerRequest({ .projectID = "p1", .taskID = QString("t1") }), "K"));
    clock.advance(10min);
    runTask(api.stop(started.id, "K"));
    clock.advance(5min);
    runTask(api.restart(started.id, "K"));
    const OfflineTrackingStatus recorded = api.status();
    ASSERT_EQ(recorded.pending, 3);
    // Only the first state fetch has reached the service, because commands recorded offline send
    // nothing.
    EXPECT_EQ(service.requestCount(), 1);

    // Back online: one batch under its idempotency key, then the server's state.
    clock.advance(15min);
    api.networkChanged(true);
    const TrackerSnapshot shown = runTask(api.snapshot());
    const std::vector<FakeService::Request> requests = service.requests();
    // The first fetch, the upload and the second fetch, in that order.
    ASSERT_EQ(requests.size(), 3u);
    const FakeService::Request& upload = requests[1];
    EXPECT_EQ(upload.method, "POST");
    EXPECT_EQ(upload.path(), "/api/v1/time/offline");
    const QJsonObject body = QJsonDocument::fromJson(upload.body).object();
    // The batch's own id is sent as its idempotency key.
    EXPECT_EQ(upload.header("Idempotency-Key"), body["id"].toString().toUtf8());
    // The batch names the revision it was recorded against, which is the one from the first fetch.
    EXPECT_EQ(body["revision"], "r1");
    const QJsonArray events = body["events"].toArray();
    ASSERT_EQ(events.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i]["id"].toString(), recorded.events[i].id);
        EXPECT_EQ(events[i]["kind"].toString(), recorded.events[i].kind);
        EXPECT_EQ(events[i]["entryId"].toString(), started.id);
    }
    // The stop's stamp is the first state's server date plus the ten minutes the clock advanced,
    // written in UTC with milliseconds.
    EXPECT_EQ(events[1]["at"], "2023-11-14T22:23:20.000Z");
    EXPECT_EQ(requests[2].target, "/api/v1/time/state?offline=true");

    EXPECT_EQ(api.status().pending, 0);
    EXPECT_FALSE(api.status().offline);
    ASSERT_TRUE(shown.current);
    EXPECT_EQ(shown.current->timerID, "srv-timer");
    EXPECT_EQ(shown.offlineRevision, "r2");
    // A fresh store on the same folder and key reads back what was sealed: the server's revision
    // and no batch left.
    const auto sealed = OfflineTrackingStore(folder.path(), kKey).loadValue<OfflineTrackingState>(kOwnerA);
    EXPECT_EQ(sealed->snapshot.offlineRevision, "r2");
    EXPECT_FALSE(sealed->batch);
}
