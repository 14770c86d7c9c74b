/*
 * Exercises the long-timer reminder of the tracker app model against a fake service reached over
 * loopback and a fake notification center. A check on a due, running stretch first stores a claim
 * record, then reads the notification settings, POSTs a reminder claim for the entry's timer, and
 * on a grant adds the notification and records the stretch as handled. The fixture builds the
 * model around its own HTTP client, then each test sets the current entry through the probe's
 * writer and drives checks, pumping events until the in-flight flag clears. The tests vary the
 * server's answer, changes made mid-flight, the limit, quiet and idle conditions, permission,
 * connectivity, the edition and system-event observation.
 */
#include "TrackerAppModel.h"

#include "FakeNotificationCenter.h"
#include "FakeService.h"
#include "HTTPTimeTrackerAPI.h"
#include "OwnerSettingsKey.h"
#include "RunTask.h"
#include "TrackerAppModelTestBed.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using namespace tallyfern;

namespace {

// The one notification a granted or offline reminder must add; tests compare the center's added
// list against it exactly.
const NotificationRequest kReminder {
    .identifier = QStringLiteral("tallyfern-long-timer"),
    .title = QStringLiteral("Timer still running"),
    .body = QStringLiteral("Open Tallyfern to check your running task. Your timer will continue until you stop it."),
};

// The running entry "entry-1" of timer "timer-1": a first segment that ended an hour before its
// open one began at `stretchStart`.
TimeEntry runningEntry(Instant stretchStart, QString id = QStringLiteral("entry-1"),
    std::optional<QString> timerID = QStringLiteral("timer-1"))
{
    // Two hours back so the closed first segment fits before the open one. For a stretch starting
    // at T, s1 runs from T-7200 to T-3600 and s2 is open from T.
    const Instant began = stretchStart.subtractSeconds(2 * 3600);
    return TimeEntry({
        .id = std::move(id),
        .timerID = std::move(timerID),
        .projectID = QStringLiteral("p1"),
        .taskID = QStringLiteral("t1"),
        .startedAt = began,
        .segments = {
            TimeEntrySegment(QStringLiteral("s1"), began, began.addSeconds(qint64(3600))),
            TimeEntrySegment(QStringLiteral("s2"), stretchStart),
        },
    });
}

// Ends the entry and closes only the segments still open, so a closed segment keeps its own end.
// The copy is returned and the caller's entry is untouched.
TimeEntry stopped(TimeEntry entry, Instant at)
{
    entry.endedAt = at;
    for (TimeEntrySegment& segment : entry.segments) {
        if (!segment.endedAt)
            segment.endedAt = at;
    }
    return entry;
}

// The shape the model is expected to persist under the claim key: the stretch identity with the
// claim id sent for it.
QVariantMap claimRecord(const QString& stretch, const QString& id)
{
    return QVariantMap { { QStringLiteral("stretch"), stretch }, { QStringLiteral("id"), id } };
}

// A body that is not a JSON object yields an empty object, so field lookups then read as empty
// strings rather than failing.
QJsonObject jsonObject(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

// An unparsable or missing timestamp maps to the earliest instant, so a comparison with a real
// stretch start fails instead of passing by accident.
Instant momentOf(const QJsonValue& value)
{
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return date.isValid() ? Instant::fromDateTime(date) : Instant::earliest();
}

// A signed-in model of the public edition whose own HTTP client claims reminders from the fake
// service over loopback. The service knows no tracker state, so the refresh after the start fails
// and leaves the published state to the test. The clock never moves: stretches start in the past.
class TrackerAppModelReminderTest : public TrackerAppModelTestBed {
protected:
    // The claim route for "timer-1", the timer id that runningEntry uses by default.
    static inline const QByteArray kClaimPath = "/api/v1/timers/timer-1/reminder-claim";

    // Baseline under which a due stretch is reminded. The session outlives the fixed clock by
    // eight hours, and notifications are authorized. Tests that need another edition or other
    // settings change them before buildOverLoopback or before the check.
    void SetUp() override
    {
        TrackerAppModelTestBed::SetUp();
        savedSession = trackerTestSession(clock.now().addSeconds(qint64(8 * 3600)));
        publicEdition = true;
        notifications = &center;
        center.settings = { NotificationAuthorization::authorized, true };
    }

    void TearDown() override
    {
        // The model first: it refers to the client, which aborts what is still sent.
        model.reset();
        http.reset();
        TrackerAppModelTestBed::TearDown();
    }

    // The wiring the model makes for itself, save that the client reaches the fake service: the
    // HTTP client is the model's tracking interface and its direct route.
    void buildOverLoopback()
    {
        // The client shares the fixture's clock and UUID source, which is why nextClaimID can
        // predict the id drawn for a claim.
        http = std::make_unique<HTTPTimeTrackerAPI>(
            service.baseUrl(), std::nullopt, nullptr, false, HTTPClientDependencies { clock, uuids });
        customTrackingAPI = http.get();
        tokenStore.saved = savedSession;
        // The auth manager starts from the saved session placed in the token store just above, so
        // the model comes up signed in.
        auth = std::make_unique<AuthManager>(
            OAuthConfiguration(server, QStringLiteral("fernbrook.example")), tokenStore, authorizationClient, clock);
        TrackerComposition::Choices wiring = dependencies();
        // Swaps in the loopback client so the claims this file counts reach the fake service.
        wiring.api->httpClient = http.get();
        adopt(std::make_unique<TrackerComposition>(std::move(wiring)));
        settle();
        // Joins the refresh after the start, or runs one: either way none runs afterwards.
        runTask(model->refresh());
        ASSERT_TRUE(model->state().authState.session());
        ASSERT_FALSE(model->state().isOffline);
    }

    // One check of the reminder, run synchronously on the model. Any claim or notification it
    // starts completes only as events are processed.
    void check() { TrackerAppModelProbe::checkLongTimerReminder(*model); }
    bool inFlight() const { return TrackerAppModelProbe::longReminderInFlight(*model); }
    void finishReminder()
    {
        // Fails the test if the reminder never ends, rather than leaving later expectations to run
        // against a reminder still in flight.
        ASSERT_TRUE(processEventsUntil([this] { return !inFlight(); }));
    }
    // Runs a check that must start a reminder, until the reminder ends.
    void remind()
    {
        check();
        ASSERT_TRUE(inFlight());
        finishReminder();
    }

    // Copies the current preferences so only the limit changes. A value of 0 or below switches
    // reminders off, as the condition tests show.
    void setLongTimerMinutes(qint64 minutes)
    {
        AppPreferences preferences = model->state().preferences;
        preferences.longTimerMinutes = minutes;
        TrackerAppModelProbe::writer(*model).setPreferences(preferences);
    }

    QString owner() const { return savedSession->storageOwnerID(); }
    QString stretchKey() const { return OwnerSettingsKey::longTimerStretch(owner()); }
    QString claimKey() const { return OwnerSettingsKey::longTimerClaim(owner()); }
    // The stretch identity the model stores: entry id, a colon, the stretch start in seconds, then
    // ".0". An entry "entry-1" whose stretch starts at second 1000 gives "entry-1:1000.0".
    static QString identity(const TimeEntry& entry, Instant stretchStart)
    {
        return entry.id + QLatin1Char(':') + QString::number(stretchStart.seconds()) + QStringLiteral(".0");
    }
    QVariant stored(const QString& key) const { return store->value(key); }
    // The claim id the next fresh UUID gives.
    QString nextClaimID() const { return FakeUuidSource::nth(uuids.count() + 1).toString(QUuid::WithoutBraces); }

    // Matches on the path suffix, not the full target, so claims on percent-encoded entry ids are
    // counted too.
    std::vector<FakeService::Request> claims() const
    {
        std::vector<FakeService::Request> found;
        for (const FakeService::Request& request : service.requests()) {
            if (request.path().endsWith("/reminder-claim"))
                found.push_back(request);
        }
        return found;
    }

    FakeService service;
    std::unique_ptr<HTTPTimeTrackerAPI> http;
    FakeNotificationCenter center;
    // Due at the default limit of 120 minutes.
    const Instant dueStart = clock.now().subtractSeconds(2 * 3600);
};

TEST_F(TrackerAppModelReminderTest, GrantedClaimPostsTheReminderOnceAndRecordsTheStretch)
{
    // One scripted grant for timer-1. The claim, the notification and the stretch record must all
    // follow from this single reply.
    service.on("POST", kClaimPath).reply(200, R"({"granted": true})");
    buildOverLoopback();
    const TimeEntry entry = runningEntry(dueStart);
    TrackerAppModelProbe::writer(*model).setCurrentEntry(entry);
    const std::optional<QString> errorBefore = model->state().lastError;
    // Fresh ids from here on have letters, which a claim id writes in lower case.
    while ((uuids.count() + 1) % 16 < 10)
        uuids.next();
    const QString claimID = nextClaimID();
    ASSERT_TRUE(claimID.back().isLower());
    const QString stretch = identity(entry, dueStart);

    check();
    // The claim id is kept before the task starts, so that a repeated claim carries it again.
    EXPECT_TRUE(inFlight());
    // The record exists while the claim is still in flight, which lets a later check after a
    // failure send the same id.
    EXPECT_EQ(stored(claimKey()), QVariant(claimRecord(stretch, claimID)));
    finishReminder();

    ASSERT_EQ(claims().size(), 1u);
    const FakeService::Request claim = claims().front();
    EXPECT_EQ(claim.method, "POST");
    EXPECT_EQ(claim.target, kClaimPath);
    // The claim is authorized with the saved session's bearer token.
    EXPECT_EQ(claim.header("Authorization"), "Bearer secret-token");
    const QJsonObject body = jsonObject(claim.body);
    EXPECT_EQ(body["claimId"].toString(), claimID);
    EXPECT_EQ(momentOf(body["stretchStartedAt"]), dueStart);
    EXPECT_EQ(center.added, std::vector<NotificationRequest> { kReminder });
    EXPECT_EQ(stored(stretchKey()), QVariant(stretch));
    // A successful reminder leaves the model's reported error as it was.
    EXPECT_EQ(model->state().lastError, errorBefore);
    // Both records read back from the file as they were written.
    EXPECT_EQ(reopenedStore()->value(claimKey()), QVariant(claimRecord(stretch, claimID)));
    EXPECT_EQ(reopenedStore()->value(stretchKey()), QVariant(stretch));

    // The stretch was handled: later polls neither claim nor remind again.
    check();
    EXPECT_FALSE(inFlight());
    EXPECT_EQ(claims().size(), 1u);
    EXPECT_EQ(center.added.size(), 1u);
    // The second check stops before the settings are read, so the count stays at the one request
    // of the first reminder.
    EXPECT_EQ(center.settingsRequests, 1);
}

TEST_F(TrackerAppModelReminderTest, RefusedClaimRecordsTheStretchAndPostsNothing)
{
    // An entry without a timer id names itself, as one path segment however it is spelt.
    service.on("POST", "/api/v1/timers/entry%2F1/reminder-claim").reply(200, R"({"granted": false})");
    buildOverLoopback();
    // No timer id, so the entry id "entry/1" becomes the path segment and its slash is sent
    // encoded.
    const TimeEntry entry = runningEntry(dueStart, QStringLiteral("entry/1"), std::nullopt);
    TrackerAppModelProbe::writer(*model).setCurrentEntry(entry);

    remind();

    ASSERT_EQ(claims().size(), 1u);
    // The request matched the scripted route, so the encoded path is what the client actually
    // sent.
    EXPECT_TRUE(claims().front().scripted);
    EXPECT_TRUE(center.added.empty());
    // A refusal still marks the stretch handled, so the next check below neither claims nor
    // reminds.
    EXPECT_EQ(stored(stretchKey()), QVariant(identity(entry, dueStart)));
    check();
    EXPECT_FALSE(inFlight());
    EXPECT_EQ(claims().size(), 1u);
}

TEST_F(TrackerAppModelReminderTest, FailedClaimRecordsNothingAndTheNextCheckClaimsWithTheSameID)
{
    // A server error, a non-boolean "granted" and a non-JSON body must each count as a failed
    // claim, not as a refusal.
    const FakeService::Answer failures[] = {
        FakeService::Answer::json(503, R"({"error": "busy"})"),
        FakeService::Answer::json(200, R"({"granted": "perhaps"})"),
        FakeService::Answer::text(200, "not json"),
    };
    // Each claim takes the next answer: the failures, then a grant.
    for (const FakeService::Answer& failure : failures)
        service.on("POST", kClaimPath).reply(failure);
    service.on("POST", kClaimPath).reply(200, R"({"granted": true})");
    buildOverLoopback();
    const TimeEntry entry = runningEntry(dueStart);
    TrackerAppModelProbe::writer(*model).setCurrentEntry(entry);
    // Drawn once before any check. Every retry must reuse the stored record instead of drawing a
    // new id.
    const QString claimID = nextClaimID();

    for (const FakeService::Answer& failure : failures) {
        SCOPED_TRACE(failure.body.toStdString());
        const size_t before = claims().size();
        remind();
        ASSERT_EQ(claims().size(), before + 1);
        EXPECT_EQ(jsonObject(claims().back().body)["claimId"].toString(), claimID);
        // No stretch record after a failure, so the next check claims again.
        EXPECT_FALSE(stored(stretchKey()).isValid());
        EXPECT_EQ(stored(claimKey()), QVariant(claimRecord(identity(entry, dueStart), claimID)));
        EXPECT_TRUE(center.added.empty());
    }

    remind();
    EXPECT_EQ(jsonObject(claims().back().body)["claimId"].toString(), claimID);
    EXPECT_EQ(center.added, std::vector<NotificationRequest> { kReminder });
}

TEST_F(TrackerAppModelReminderTest, ChangeWhileTheClaimIsInFlightPostsAndRecordsNothing)
{
    struct Case {
        const char* name;
        std::function<void(TrackerAppModel&, const TimeEntry&)> change;
    };
    const Instant now = clock.now();
    const Case cases[] = {
        { "signed in again",
            [](TrackerAppModel& m, const TimeEntry&) { TrackerAppModelProbe::invalidateAsyncResponses(m); } },
        { "timer stopped",
            [now](TrackerAppModel& m, const TimeEntry& e) {
                TrackerAppModelProbe::writer(m).setCurrentEntry(stopped(e, now));
            } },
        { "no current entry",
            [](TrackerAppModel& m, const TimeEntry&) {
                TrackerAppModelProbe::writer(m).setCurrentEntry(std::nullopt);
            } },
        { "reminders off", [this](TrackerAppModel&, const TimeEntry&) { setLongTimerMinutes(0); } },
        { "idle prompt",
            [now](TrackerAppModel& m, const TimeEntry& e) {
                TrackerAppModelProbe::writer(m).setIdlePrompt(IdlePrompt(FakeUuidSource::nth(900), e.id, 600, now));
            } },
        { "saved time to review",
            [](TrackerAppModel& m, const TimeEntry&) {
                TrackerAppModelProbe::writer(m).setOfflineReview(QStringLiteral("review"));
            } },
    };
    buildOverLoopback();
    const AppPreferences preferences = model->state().preferences;

    // Each claim takes the next answer, held until the change is made.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        FakeService::Gate gate = service.gate();
        service.on("POST", kClaimPath).reply(FakeService::Answer::json(200, R"({"granted": true})").withGate(gate));
        // Undoes the previous case's change so every case starts from a due, running entry with no
        // quiet condition.
        TrackerAppModelProbe::writer(*model).setPreferences(preferences);
        TrackerAppModelProbe::writer(*model).setIdlePrompt(std::nullopt);
        TrackerAppModelProbe::writer(*model).setOfflineReview(std::nullopt);
        const TimeEntry entry = runningEntry(dueStart);
        TrackerAppModelProbe::writer(*model).setCurrentEntry(entry);
        const size_t before = claims().size();

        check();
        ASSERT_TRUE(inFlight());
        // Waiting for the request to reach the service makes the change land after the claim was
        // sent, while its answer is still held by the gate.
        ASSERT_TRUE(processEventsUntil([&] { return claims().size() == before + 1; }));
        item.change(*model, entry);
        gate.open();
        finishReminder();

        EXPECT_TRUE(center.added.empty());
        // Since no stretch is recorded, the next case's check is not blocked by the previous case.
        EXPECT_FALSE(stored(stretchKey()).isValid());
    }
}

TEST_F(TrackerAppModelReminderTest, ChangeWhileThePermissionIsAskedForEndsBeforeAnyClaim)
{
    struct Case {
        const char* name;
        std::function<void(TrackerAppModel&)> change;
    };
    const Case cases[] = {
        { "signed in again", [](TrackerAppModel& m) { TrackerAppModelProbe::invalidateAsyncResponses(m); } },
        { "another entry",
            [this](TrackerAppModel& m) {
                TrackerAppModelProbe::writer(m).setCurrentEntry(runningEntry(dueStart, QStringLiteral("entry-2")));
            } },
        { "idle prompt",
            [this](TrackerAppModel& m) {
                TrackerAppModelProbe::writer(m).setIdlePrompt(
                    IdlePrompt(FakeUuidSource::nth(900), QStringLiteral("entry-1"), 600, clock.now()));
            } },
        { "saved time to review",
            [](TrackerAppModel& m) { TrackerAppModelProbe::writer(m).setOfflineReview(QStringLiteral("review")); } },
    };
    service.on("POST", kClaimPath).reply(200, R"({"granted": true})");
    buildOverLoopback();
    center.holdSettings = true;

    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        TrackerAppModelProbe::writer(*model).setIdlePrompt(std::nullopt);
        TrackerAppModelProbe::writer(*model).setOfflineReview(std::nullopt);
        TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry(dueStart));
        check();
        // One settings request is pending. The release below lets the model see the change on its
        // way back from the permission.
        ASSERT_TRUE(processEventsUntil([&] { return center.heldSettings() == 1; }));
        item.change(*model);
        center.releaseSettings();
        finishReminder();
    }
    // Checked once after all cases: none of them got as far as a claim or a notification.
    EXPECT_TRUE(claims().empty());
    EXPECT_TRUE(center.added.empty());
    EXPECT_FALSE(stored(stretchKey()).isValid());
}

TEST_F(TrackerAppModelReminderTest, ReminderIsDueOnceTheStretchHasRunTheWholeLimit)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    struct Case {
        qint64 minutes;
        Instant stretchStart;
        bool due;
    };
    const Instant now = clock.now();
    const Case cases[] = {
        { 120, now.subtractSeconds(7200), true },
        { 120, now.subtractSeconds(7199), false },
        // A nanosecond short of the limit is not yet due.
        { 120, now.subtractSeconds(7200).addNanoseconds(1), false },
        { 1, now.subtractSeconds(60), true },
        // Limits whose seconds do not fit 64 bits come from an unclamped server value: never due.
        { largest / 60 + 1, Instant::fromUnix(0), false },
        { largest, Instant::fromUnix(0), false },
        { largest / 60, Instant::fromUnix(0), false },
    };
    buildOverLoopback();
    // Offline, a due check reminds without a claim, so whether the stretch record appears shows
    // directly whether the case was due.
    TrackerAppModelProbe::setIsOffline(*model, true);

    for (const Case& item : cases) {
        SCOPED_TRACE(item.minutes);
        // Clears both records so no case inherits a handled stretch or a claim id from the one
        // before.
        store->remove(stretchKey());
        store->remove(claimKey());
        setLongTimerMinutes(item.minutes);
        TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry(item.stretchStart));
        check();
        EXPECT_EQ(inFlight(), item.due);
        EXPECT_EQ(stored(claimKey()).isValid(), item.due);
        finishReminder();
        EXPECT_EQ(stored(stretchKey()).isValid(), item.due);
    }
}

TEST_F(TrackerAppModelReminderTest, CheckDoesNothingUnlessEveryConditionHolds)
{
    struct Case {
        const char* name;
        std::function<void(TrackerAppModel&)> arrange;
    };
    const Instant now = clock.now();
    const Case cases[] = {
        { "signed out", [](TrackerAppModel& m) { TrackerAppModelProbe::setAuthState(m, AuthState::signedOut()); } },
        { "session expired now",
            [now](TrackerAppModel& m) {
                TrackerAppModelProbe::setAuthState(m, AuthState::signedIn(trackerTestSession(now)));
            } },
        { "offline store needs a sign-in",
            [](TrackerAppModel& m) { TrackerAppModelProbe::writer(m).setOfflineNeedsSignIn(true); } },
        { "no current entry",
            [](TrackerAppModel& m) { TrackerAppModelProbe::writer(m).setCurrentEntry(std::nullopt); } },
        { "entry stopped",
            [this, now](TrackerAppModel& m) {
                TrackerAppModelProbe::writer(m).setCurrentEntry(stopped(runningEntry(dueStart), now));
            } },
        { "no open segment",
            [this, now](TrackerAppModel& m) {
                TimeEntry entry = runningEntry(dueStart);
                entry.segments.back().endedAt = now;
                TrackerAppModelProbe::writer(m).setCurrentEntry(entry);
            } },
        { "another reminder in flight",
            [](TrackerAppModel& m) { TrackerAppModelProbe::setLongReminderInFlight(m, true); } },
        { "reminders off", [this](TrackerAppModel&) { setLongTimerMinutes(0); } },
        { "negative limit", [this](TrackerAppModel&) { setLongTimerMinutes(-5); } },
        { "stretch handled",
            [this](TrackerAppModel&) { store->setValue(stretchKey(), identity(runningEntry(dueStart), dueStart)); } },
        { "idle prompt",
            [now](TrackerAppModel& m) {
                TrackerAppModelProbe::writer(m).setIdlePrompt(
                    IdlePrompt(FakeUuidSource::nth(900), QStringLiteral("entry-1"), 600, now));
            } },
        { "saved time to review",
            [](TrackerAppModel& m) { TrackerAppModelProbe::writer(m).setOfflineReview(QStringLiteral("review")); } },
        { "saved idle reviews",
            [now](TrackerAppModel& m) {
                TrackerAppModelProbe::writer(m).setSavedIdlePrompts(
                    { IdlePrompt(FakeUuidSource::nth(901), QStringLiteral("entry-0"), 600, now) });
            } },
    };
    buildOverLoopback();
    const AuthState signedIn = model->state().authState;
    const AppPreferences preferences = model->state().preferences;

    // Restores the full baseline every time, because cases change different parts of the state.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        TrackerAppModelProbe::setAuthState(*model, signedIn);
        TrackerAppModelProbe::writer(*model).setOfflineNeedsSignIn(false);
        TrackerAppModelProbe::writer(*model).setPreferences(preferences);
        TrackerAppModelProbe::writer(*model).setIdlePrompt(std::nullopt);
        TrackerAppModelProbe::writer(*model).setOfflineReview(std::nullopt);
        TrackerAppModelProbe::writer(*model).setSavedIdlePrompts({});
        TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry(dueStart));
        store->remove(stretchKey());
        TrackerAppModelProbe::setLongReminderInFlight(*model, false);

        item.arrange(*model);
        check();
        EXPECT_FALSE(stored(claimKey()).isValid());
        TrackerAppModelProbe::setLongReminderInFlight(*model, false);
    }
    // No case reached the notification settings, so every condition is tested before the
    // permission is read.
    EXPECT_EQ(center.settingsRequests, 0);
    EXPECT_TRUE(claims().empty());
}

TEST_F(TrackerAppModelReminderTest, QuietConditionHoldsTheReminderBackUntilItClears)
{
    struct Case {
        const char* name;
        std::function<void(TrackerAppModel&, bool)> set;
    };
    const Instant now = clock.now();
    const Case cases[] = {
        { "idle prompt",
            [now](TrackerAppModel& m, bool on) {
                TrackerAppModelProbe::writer(m).setIdlePrompt(on
                        ? std::optional(IdlePrompt(FakeUuidSource::nth(900), QStringLiteral("entry-1"), 600, now))
                        : std::nullopt);
            } },
        { "saved time to review",
            [](TrackerAppModel& m, bool on) {
                TrackerAppModelProbe::writer(m).setOfflineReview(
                    on ? std::optional(QStringLiteral("review")) : std::nullopt);
            } },
        { "saved idle reviews",
            [now](TrackerAppModel& m, bool on) {
                TrackerAppModelProbe::writer(m).setSavedIdlePrompts(on
                        ? std::vector { IdlePrompt(FakeUuidSource::nth(901), QStringLiteral("e-0"), 600, now) }
                        : std::vector<IdlePrompt> {});
            } },
    };
    buildOverLoopback();
    // Offline so the reminder completes locally, without a scripted claim for each case.
    TrackerAppModelProbe::setIsOffline(*model, true);

    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        store->remove(stretchKey());
        store->remove(claimKey());
        // Clears earlier notifications so each case is compared only with its own.
        center.added.clear();
        TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry(dueStart));
        item.set(*model, true);
        check();
        EXPECT_FALSE(inFlight());
        EXPECT_FALSE(stored(claimKey()).isValid());

        item.set(*model, false);
        remind();
        EXPECT_EQ(center.added, std::vector<NotificationRequest> { kReminder });
    }
}

TEST_F(TrackerAppModelReminderTest, UserAwayForTheIdleThresholdHoldsTheReminderBack)
{
    // With a 120-second threshold, a reading of 120 counts the user as away and 119 does not.
    buildOverLoopback();
    TrackerAppModelProbe::setIsOffline(*model, true);
    AppPreferences preferences = model->state().preferences;
    preferences.idleThresholdSeconds = 120;
    TrackerAppModelProbe::writer(*model).setPreferences(preferences);
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry(dueStart));

    // Every poll checks on its own; the monitor's threshold is not reached.
    idleSource->reading = std::chrono::seconds(120);
    // Starting the monitor takes a reading. The wait below ensures the model has it before the
    // explicit check.
    idleMonitor.start();
    ASSERT_TRUE(processEventsUntil([this] { return idleMonitor.idleSeconds() == 120; }));
    check();
    EXPECT_FALSE(inFlight());
    EXPECT_FALSE(stored(claimKey()).isValid());

    idleSource->reading = std::chrono::seconds(119);
    idleMonitor.start();
    // No explicit check here: the poll with the lower reading runs the reminder itself, and the
    // wait ends once the stretch is recorded.
    ASSERT_TRUE(processEventsUntil([this] { return stored(stretchKey()).isValid() && !inFlight(); }));
    EXPECT_EQ(center.added, std::vector<NotificationRequest> { kReminder });
}

// A server's idle threshold of 0 minutes is applied as 0 seconds; the monitor still waits its
// minute before it counts the user as away, and so does the reminder.
TEST_F(TrackerAppModelReminderTest, AThresholdOfNoMinutesCountsTheUserAwayOnlyFromTheMonitorsMinute)
{
    buildOverLoopback();
    TrackerAppModelProbe::setIsOffline(*model, true);
    AppPreferences preferences = model->state().preferences;
    preferences.idleThresholdSeconds = 0;
    TrackerAppModelProbe::writer(*model).setPreferences(preferences);
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry(dueStart));

    // A reading at the monitor's minimum counts the user as away even with a threshold of 0, so
    // this check starts nothing.
    idleSource->reading = std::chrono::seconds(IdleMonitor::kMinimumThresholdSeconds);
    idleMonitor.start();
    ASSERT_TRUE(processEventsUntil([this] { return idleMonitor.idleSeconds() == 60; }));
    check();
    EXPECT_FALSE(inFlight());
    EXPECT_FALSE(stored(claimKey()).isValid());

    idleSource->reading = std::chrono::seconds(0);
    idleMonitor.start();
    ASSERT_TRUE(processEventsUntil([this] { return stored(stretchKey()).isValid() && !inFlight(); }));
    EXPECT_EQ(center.added, std::vector<NotificationRequest> { kReminder });
}

TEST_F(TrackerAppModelReminderTest, OfflineRemindsWithoutAServerCallOncePerStretch)
{
    // A refusal is scripted but must never be asked for: offline, the reminder needs no claim.
    service.on("POST", kClaimPath).reply(200, R"({"granted": false})");
    buildOverLoopback();
    TrackerAppModelProbe::setIsOffline(*model, true);
    const TimeEntry entry = runningEntry(dueStart);
    TrackerAppModelProbe::writer(*model).setCurrentEntry(entry);

    remind();
    EXPECT_EQ(center.added, std::vector<NotificationRequest> { kReminder });
    EXPECT_EQ(stored(stretchKey()), QVariant(identity(entry, dueStart)));
    check();
    EXPECT_FALSE(inFlight());
    EXPECT_EQ(center.added.size(), 1u);
    // Both the first reminder and the repeated check sent nothing to the service.
    EXPECT_TRUE(claims().empty());
}

TEST_F(TrackerAppModelReminderTest, ResumedTimerIsRemindedAgainForItsNewStretch)
{
    service.on("POST", kClaimPath).reply(200, R"({"granted": true})");
    buildOverLoopback();
    // A stretch that began three hours ago is due and is reminded first.
    const TimeEntry first = runningEntry(dueStart.subtractSeconds(3600));
    TrackerAppModelProbe::writer(*model).setCurrentEntry(first);
    remind();
    const QString firstClaim = jsonObject(claims().back().body)["claimId"].toString();

    // Stopped and resumed: the first stretch ended, a new one began two hours ago.
    TimeEntry resumed = first;
    // Closes the first stretch a minute before the new open segment begins at dueStart, giving a
    // new stretch identity.
    resumed.segments.back().endedAt = dueStart.subtractSeconds(60);
    resumed.segments.emplace_back(QStringLiteral("s3"), dueStart);
    TrackerAppModelProbe::writer(*model).setCurrentEntry(resumed);
    remind();

    ASSERT_EQ(claims().size(), 2u);
    const QJsonObject second = jsonObject(claims().back().body);
    // The stored record named the old stretch, so the new claim draws a fresh id.
    EXPECT_NE(second["claimId"].toString(), firstClaim);
    EXPECT_EQ(momentOf(second["stretchStartedAt"]), dueStart);
    EXPECT_EQ(center.added.size(), 2u);
    EXPECT_EQ(stored(stretchKey()), QVariant(identity(resumed, dueStart)));
}

TEST_F(TrackerAppModelReminderTest, MissingPermissionLeavesTheStretchToBeRemindedOnceGranted)
{
    service.on("POST", kClaimPath).reply(200, R"({"granted": true})");
    buildOverLoopback();
    const TimeEntry entry = runningEntry(dueStart);
    TrackerAppModelProbe::writer(*model).setCurrentEntry(entry);
    const QString claimID = nextClaimID();

    // Without permission the reminder ends after reading the settings. The claim record stays, and
    // the stretch stays unhandled.
    for (const NotificationAuthorization status :
        { NotificationAuthorization::denied, NotificationAuthorization::notDetermined }) {
        center.settings = { status, false };
        remind();
        EXPECT_TRUE(claims().empty());
        EXPECT_TRUE(center.added.empty());
        EXPECT_FALSE(stored(stretchKey()).isValid());
        EXPECT_EQ(stored(claimKey()), QVariant(claimRecord(identity(entry, dueStart), claimID)));
    }
    // The model only reads the settings. It never asks the user for permission.
    EXPECT_EQ(center.authorizationRequests, 0);

    center.settings = { NotificationAuthorization::authorized, true };
    remind();
    ASSERT_EQ(claims().size(), 1u);
    // The id drawn before the refused attempts is the one finally claimed.
    EXPECT_EQ(jsonObject(claims().front().body)["claimId"].toString(), claimID);
    EXPECT_EQ(center.added, std::vector<NotificationRequest> { kReminder });
}

TEST_F(TrackerAppModelReminderTest, ClaimRecordIsReusedOnlyWhenItNamesThisStretchWithATextID)
{
    struct Case {
        const char* name;
        QVariant stored;
        bool reused;
    };
    const QString stretch = identity(runningEntry(dueStart), dueStart);
    const Case cases[] = {
        { "this stretch", claimRecord(stretch, QStringLiteral("kept-id")), true },
        { "another stretch", claimRecord(QStringLiteral("entry-1:1.0"), QStringLiteral("kept-id")), false },
        { "number as id", QVariantMap { { QStringLiteral("stretch"), stretch }, { QStringLiteral("id"), 5 } }, false },
        { "no id", QVariantMap { { QStringLiteral("stretch"), stretch } }, false },
        { "empty id", claimRecord(stretch, QString()), false },
        { "text", QVariant(QStringLiteral("kept-id")), false },
        { "list", QVariantList { stretch, QStringLiteral("kept-id") }, false },
    };
    buildOverLoopback();
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry(dueStart));
    // Ends at the permission: nothing else is needed to see which id was chosen.
    center.settings = { NotificationAuthorization::denied, false };

    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        store->setValue(claimKey(), item.stored);
        // Predicted before the check. When the record is reused no id is drawn, so the next case
        // predicts again.
        const QString fresh = nextClaimID();
        remind();
        EXPECT_EQ(stored(claimKey()), QVariant(claimRecord(stretch, item.reused ? QStringLiteral("kept-id") : fresh)));
    }
}

TEST_F(TrackerAppModelReminderTest, BuildOtherThanThePublicEditionNeverReminds)
{
    // Set before building so the model is composed as another edition.
    publicEdition = false;
    service.on("POST", kClaimPath).reply(200, R"({"granted": true})");
    buildOverLoopback();
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry(dueStart));

    check();
    EXPECT_FALSE(inFlight());
    // A poll of the idle monitor checks as well.
    idleSource->reading = std::chrono::seconds(5);
    idleMonitor.start();
    // Waiting until the model sees the reading proves the poll reached the model, so the absence
    // of a reminder below is meaningful.
    ASSERT_TRUE(processEventsUntil([this] { return TrackerAppModelProbe::lastObservedIdleSeconds(*model) == 5; }));
    EXPECT_FALSE(inFlight());
    EXPECT_FALSE(stored(claimKey()).isValid());
    EXPECT_FALSE(stored(stretchKey()).isValid());
    EXPECT_EQ(center.settingsRequests, 0);
    EXPECT_TRUE(claims().empty());
}

TEST_F(TrackerAppModelReminderTest, ModelThatDoesNotObserveSystemEventsNeverReminds)
{
    // Set before building, so the model is composed without observing system events, and even an
    // explicit check must do nothing.
    observesSystemEvents = false;
    buildOverLoopback();
    TrackerAppModelProbe::writer(*model).setCurrentEntry(runningEntry(dueStart));

    check();
    EXPECT_FALSE(inFlight());
    EXPECT_FALSE(stored(claimKey()).isValid());
}

} // namespace
