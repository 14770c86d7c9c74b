#include "OperationsTestSupport.h"

#include "ManualEntryRequest.h"
#include "OfflineBatch.h"
#include "TimeEntryPatchRequest.h"

using namespace tallyfern;
using answers::object;

// What the operations make of the server's answers beyond reading the record, and the bodies
// they build themselves.

namespace {

const QByteArray kGone = R"({"message": "gone"})";

class HTTPTimeTrackerAPIOperationAnswers : public ::testing::Test {
protected:
    FakeService service;
    OperationsClient api = makeOperationsClient(service, false);
};

} // namespace

TEST_F(HTTPTimeTrackerAPIOperationAnswers, SnapshotSettingsReplaceTheClientsAndAreKeptWhenAbsent)
{
    const OrganizationTimeSettings newYork(QStringLiteral("America/New_York"), 0);
    service.on("GET", "/api/v1/time/state?offline=true")
        .reply(200, R"({"organizationSettings": {"timezone": "America/New_York", "weekStartsOn": 0}})")
        .reply(200, R"({"offlineRevision": "r2"})");

    const TrackerSnapshot first = runTask(api->snapshot());
    EXPECT_EQ(first.organizationTimeSettings, newYork);
    EXPECT_EQ(api->organizationTimeSettings(), newYork);

    const TrackerSnapshot second = runTask(api->snapshot());
    EXPECT_EQ(second.offlineRevision, QStringLiteral("r2"));
    EXPECT_FALSE(second.organizationTimeSettings);
    EXPECT_EQ(api->organizationTimeSettings(), newYork);
}

TEST_F(HTTPTimeTrackerAPIOperationAnswers, AssignmentsComeSortedWithTheServersOrderAmongEquals)
{
    service.on("GET", "/api/v1/assignments?query=")
        .reply(200, R"([{"id": "b", "projectName": "Same", "projectId": "p1"},
                        {"id": "z", "projectName": "Alpha", "projectId": "p2", "isFavorite": true},
                        {"id": "a", "projectName": "Same", "projectId": "p3"}])");
    std::vector<QString> ids;
    for (const Assignment& assignment : runTask(api->searchAssignments(QString())))
        ids.push_back(assignment.id);
    EXPECT_EQ(ids, (std::vector<QString> { "z", "b", "a" }));
}

TEST_F(HTTPTimeTrackerAPIOperationAnswers, StopTakesTheEntryElseTheTimer)
{
    service.on("POST", "/api/v1/timers/e1/stop")
        .reply(200, object({ { "timer", answers::stoppedTimer }, { "entry", answers::entry } }))
        .reply(200, object({ { "timer", answers::stoppedTimer }, { "entry", "null" } }));
    EXPECT_EQ(entrySummary(runTask(api->stop("e1", "K"))), "e7[]");
    EXPECT_EQ(entrySummary(runTask(api->stop("e1", "K"))), "e1[]");
}

// A resume answered with a running timer but no new segment is repaired by a stop and a second
// resume, once.
TEST_F(HTTPTimeTrackerAPIOperationAnswers, RestartRepairsAResumeWithoutASegmentOnce)
{
    const auto running = FakeService::Answer::json(200, object({ { "timer", answers::runningTimer } }));
    const auto resumed = FakeService::Answer::json(
        200, object({ { "timer", answers::runningTimer }, { "segment", answers::segment } }));
    const auto stopped = FakeService::Answer::json(200, object({ { "timer", answers::stoppedTimer } }));
    const QByteArray capitalTimer
        = QByteArray(answers::runningTimer).replace(R"("id": "t1",)", R"("id": "t1", "status": "Running",)");
    const auto capitalRunning = FakeService::Answer::json(200, object({ { "timer", capitalTimer } }));
    const std::string restart = "POST /api/v1/time-entries/e1/restart ";
    const std::string stop = "POST /api/v1/timers/e1/stop ";
    struct Case {
        const char* name;
        std::vector<FakeService::Answer> restarts;
        FakeService::Answer stop;
        std::vector<std::string> requests;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        { "a stopped timer is taken as it is", { stopped }, stopped, { restart + "K" }, "e1[]" },
        { "only the exact status counts as running", { capitalRunning }, stopped, { restart + "K" }, "e1[] running" },
        { "repaired", { running, resumed }, stopped, { restart + "K", stop + "K-stop", restart + "K-resume" },
            "e1[s9] running" },
        { "repaired once at most", { running }, stopped, { restart + "K", stop + "K-stop", restart + "K-resume" },
            "e1[] running" },
        { "a failing stop ends it", { running }, FakeService::Answer::json(409, R"({"message": "busy"})"),
            { restart + "K", stop + "K-stop" }, APIError::conflict("busy").what() },
        { "a failing resume ends it", { running, FakeService::Answer::json(500, kGone) }, stopped,
            { restart + "K", stop + "K-stop", restart + "K-resume" }, APIError::server(500, "gone").what() },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeService server;
        auto& route = server.on("POST", "/api/v1/time-entries/e1/restart");
        for (const FakeService::Answer& answer : test.restarts)
            route.reply(answer);
        server.on("POST", "/api/v1/timers/e1/stop").reply(test.stop);
        auto client = makeOperationsClient(server, false);
        std::string outcome;
        try {
            outcome = entrySummary(runTask(client->restart("e1", "K")));
        } catch (const APIError& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, test.outcome);
        EXPECT_EQ(requestLines(server), test.requests);
    }
}

TEST_F(HTTPTimeTrackerAPIOperationAnswers, ManualBodiesTakeTheOrganisationsDayAndTheirNoteRules)
{
    service.on("POST", "/api/v1/time-entries").reply(201, object({ { "entry", answers::entry } }));
    service.on("PATCH", "/api/v1/time-entries/e1").reply(200, object({ { "entry", answers::entry } }));
    service.on("GET", "/api/v1/time/state?offline=true")
        .reply(200, R"({"settings": {"timezone": "America/New_York", "weekStartsOn": 0}})");
    const ManualEntryRequest today({ .projectID = "p1", .durationSeconds = 900 });

    // 20:00 UTC is already the next day at UTC+8, the default zone, and still the same day in New York.
    runTask(api->createManual(today, "K"));
    EXPECT_EQ(jsonOf(service.lastRequest().body),
        jsonOf(R"({"projectId": "p1", "billable": false, "workDate": "2024-03-06", "durationSeconds": 900})"));
    runTask(api->snapshot());
    runTask(api->createManual(today, "K"));
    EXPECT_EQ(jsonOf(service.lastRequest().body),
        jsonOf(R"({"projectId": "p1", "billable": false, "workDate": "2024-03-05", "durationSeconds": 900})"));

    const TimeEntryPatchRequest patch({ .projectID = "p1", .workDate = instantAt("2024-03-04T05:00:00Z") });
    runTask(api->updateManual("e1", patch, "K"));
    EXPECT_EQ(jsonOf(service.lastRequest().body),
        jsonOf(R"({"projectId": "p1", "note": "", "billable": false, "workDate": "2024-03-04"})"));
}

TEST_F(HTTPTimeTrackerAPIOperationAnswers, DeleteAcceptsAnEmptyAnswerAndAnyJSON)
{
    struct Case {
        const char* name;
        FakeService::Answer answer;
        std::optional<APIError> failure;
    };
    const std::vector<Case> cases = {
        { "no content", FakeService::Answer::empty(204), std::nullopt },
        { "empty 200", FakeService::Answer::empty(200), std::nullopt },
        { "any JSON", FakeService::Answer::json(200, R"([{"deleted": true}])"), std::nullopt },
        { "not JSON", FakeService::Answer::text(200, "deleted"), APIError::malformedResponse() },
        { "not found", FakeService::Answer::json(404, kGone), APIError::server(404, "gone") },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeService server;
        server.on("DELETE", "/api/v1/time-entries/e1").reply(test.answer);
        auto client = makeOperationsClient(server, false);
        if (test.failure) {
            EXPECT_EQ(apiErrorOf(client->deleteEntry("e1", "K")), *test.failure);
        } else {
            EXPECT_NO_THROW(runTask(client->deleteEntry("e1", "K")));
        }
        EXPECT_EQ(server.requestCount(), 1);
    }
}

TEST_F(HTTPTimeTrackerAPIOperationAnswers, IdleDecisionsOfAVersionedTimerGoToItsTimerPath)
{
    FakeService server;
    server.on("POST", "/api/v1/timers/e1/idle-resolution").reply(404, kGone);
    server.on("POST", "/api/time-entries/e1/idle-resolution")
        .reply(200, object({ { "timer", answers::runningTimer } }));
    auto client = makeOperationsClient(server, true);
    IdleResolutionRequest request("e1", 120, IdleResolution::keep);
    request.expectedVersion = QStringLiteral("v3");

    EXPECT_EQ(entrySummary(runTask(client->resolveIdle(request, "K"))), "e1[] running");
    EXPECT_EQ(requestLines(server),
        (std::vector<std::string> {
            "POST /api/v1/timers/e1/idle-resolution K", "POST /api/time-entries/e1/idle-resolution K" }));
    EXPECT_EQ(jsonOf(server.lastRequest().body).toObject().value("expectedVersion"), QJsonValue("v3"));
}

TEST_F(HTTPTimeTrackerAPIOperationAnswers, AnIdleAnswerWithoutResultIsItsOwnServerError)
{
    service.on("POST", "/api/v1/time-entries/e1/idle-resolution").reply(200, R"({"entry": null, "other": 1})");
    const APIError error = apiErrorOf(api->resolveIdle(IdleResolutionRequest("e1", 60, IdleResolution::remove), "K"));
    EXPECT_EQ(error, APIError::server(501, QStringLiteral("The API returned no idle-resolution result.")));
    EXPECT_TRUE(HTTPTimeTrackerAPI::isNoIdleResolutionResult(error));
    for (const APIError& other : { APIError::server(501, "Not implemented"),
             APIError::server(500, "The API returned no idle-resolution result."),
             APIError::validation("The API returned no idle-resolution result.") }) {
        SCOPED_TRACE(other.what());
        EXPECT_FALSE(HTTPTimeTrackerAPI::isNoIdleResolutionResult(other));
    }
}

TEST_F(HTTPTimeTrackerAPIOperationAnswers, ReviewEntryAsksOnlyForUUIDsAndTakesA404AsNoEntry)
{
    for (const char* id :
        { "", "not-a-uuid", "0f8fad5bd9cb469fa16570867728950e", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
            "0f8fad5b-d9cb-469f-a165-70867728950g", "0f8fad5b-d9cb-469f-a165-70867728950/",
            "0f8fad5b-d9cb-469f-a165-70867728950e\n", "0f8fad5b-d9cb-469f-a16-570867728950e" }) {
        SCOPED_TRACE(id);
        EXPECT_EQ(runTask(api->reviewEntry(QString::fromLatin1(id))), std::nullopt);
    }
    EXPECT_EQ(service.requestCount(), 0);

    const QByteArray upper = "/api/v1/time-entries/0F8FAD5B-D9CB-469F-A165-70867728950E";
    service.on("GET", upper).reply(200, object({ { "entry", answers::entry } })).reply(404, kGone).reply(500, kGone);
    EXPECT_EQ(entrySummary(runTask(api->reviewEntry("0F8FAD5B-D9CB-469F-A165-70867728950E")).value()), "e7[]");
    EXPECT_EQ(runTask(api->reviewEntry("0F8FAD5B-D9CB-469F-A165-70867728950E")), std::nullopt);
    EXPECT_EQ(apiErrorOf(api->reviewEntry("0F8FAD5B-D9CB-469F-A165-70867728950E")), APIError::server(500, "gone"));
    EXPECT_EQ(requestLines(service), std::vector<std::string>(3, "GET " + upper.toStdString() + " -"));
}

// Query values are encoded strictly: nothing in them can add a query item or change one.
TEST_F(HTTPTimeTrackerAPIOperationAnswers, ReviewEntriesKeepsItsThreeQueryItemsInOrder)
{
    service.on("GET", "/api/v1/time-entries", FakeService::Query::Any).reply(200, R"({"entries": []})");
    EXPECT_TRUE(runTask(api->reviewEntries("2024-03-04T00:00:00+08:00", "2024-03-10", "a+b&userId=c d")).empty());
    EXPECT_EQ(service.lastRequest().query(),
        "from=2024-03-04T00%3A00%3A00%2B08%3A00&to=2024-03-10&userId=a%2Bb%26userId%3Dc%20d");
}

TEST_F(HTTPTimeTrackerAPIOperationAnswers, AnOfflineBatchIsUploadedUnderItsOwnKeyEveryTime)
{
    service.on("POST", "/api/v1/time/offline").reply(503).reply(200, R"({"revision": "r8"})");
    const OfflineBatch batch { .id = "B-1", .revision = "r7" };
    EXPECT_EQ(apiErrorOf(api->reconcileOffline(batch)), APIError::rateLimited());
    EXPECT_EQ(runTask(api->reconcileOffline(batch)).revision, QStringLiteral("r8"));
    EXPECT_EQ(requestLines(service), std::vector<std::string>(2, "POST /api/v1/time/offline B-1"));
}

TEST_F(HTTPTimeTrackerAPIOperationAnswers, AReminderClaimMayBeRefused)
{
    service.on("POST", "/api/v1/timers/t1/reminder-claim").reply(200, R"({"granted": false})");
    EXPECT_FALSE(
        runTask(api->claimTimerReminder("t1", TimerReminderClaim { "c1", instantAt("2024-03-05T01:00:00Z") })));
}
