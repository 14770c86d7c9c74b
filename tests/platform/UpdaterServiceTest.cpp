#include "UpdaterService.h"
#include "FakeClock.h"
#include "FakeUpdaterBackend.h"
#include "JsonCoders.h"
#include "ProcessEvents.h"
#include "UpdateRelaunchPolicy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace tallyfern;
using namespace std::chrono_literals;

static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// 32, 31 and 33 zero bytes in standard Base64.
const QString kKey = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
const QString kShortKey = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==");
const QString kLongKey = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
const QString kFeed = QStringLiteral("https://updates.tallyfern.example/tallyfern-time-tracker/appcast.xml");
const QString kIdentifier = QStringLiteral("example.tallyfern.TimeTracker");
const UpdaterConfiguration::Defaults kDefaults { QStringLiteral("default.tallyfern.example"),
    QStringLiteral("example.tallyfern.TimeTracker.Public") };

UpdaterConfiguration signedConfiguration()
{
    return { QUrl(kFeed), kKey, kIdentifier };
}

ApplicationBundle bundleWith(const QVariantMap& info)
{
    return { QStringLiteral("/opt/tallyfern/tallyfern"), info };
}

ApplicationBundle matchingBundle()
{
    return bundleWith({ { "CFBundleIdentifier", kIdentifier }, { "SUFeedURL", kFeed }, { "SUPublicEDKey", kKey } });
}

bool waitsForSleep(const FakeClock& clock, int count = 1)
{
    return processEventsUntil([&] { return clock.pendingSleepCount() == count; }, 30s);
}

// Counts the emissions of a signal of `service`.
struct EmissionCount {
    int count = 0;
    EmissionCount(UpdaterService& service, void (UpdaterService::*signal)())
    {
        QObject::connect(&service, signal, &service, [this] { ++count; });
    }
};

bool finishes(const TaskHandle& handle)
{
    return processEventsUntil([&] { return handle.isFinished(); }, 30s);
}

} // namespace

TEST(UpdaterConfiguration, ReadsTheResourceOverTheDefaults)
{
    const QUrl defaultFeed("https://default.tallyfern.example/tallyfern-time-tracker/appcast.xml");
    struct Case {
        const char* name;
        std::optional<QVariantMap> resource;
        UpdaterConfiguration expected;
    };
    const std::vector<Case> cases = {
        { "no resource", std::nullopt, { defaultFeed, std::nullopt, kDefaults.bundleIdentifier } },
        { "empty resource", QVariantMap {}, { defaultFeed, std::nullopt, kDefaults.bundleIdentifier } },
        { "all three",
            QVariantMap { { "SUFeedURL", kFeed }, { "SUPublicEDKey", kKey }, { "CFBundleIdentifier", kIdentifier } },
            { QUrl(kFeed), kKey, kIdentifier } },
        { "key trimmed of blanks and a line break", QVariantMap { { "SUPublicEDKey", "  " + kKey + " \n" } },
            { defaultFeed, kKey, kDefaults.bundleIdentifier } },
        { "placeholder key", QVariantMap { { "SUPublicEDKey", "REPLACE_WITH_ED25519_KEY" } },
            { defaultFeed, std::nullopt, kDefaults.bundleIdentifier } },
        { "blank key", QVariantMap { { "SUPublicEDKey", " \t\n " } },
            { defaultFeed, std::nullopt, kDefaults.bundleIdentifier } },
        { "empty key", QVariantMap { { "SUPublicEDKey", "" } },
            { defaultFeed, std::nullopt, kDefaults.bundleIdentifier } },
        { "feed that is no URL keeps the default, the rest applies",
            QVariantMap { { "SUFeedURL", "https://exa mple/%zz" }, { "SUPublicEDKey", kKey },
                { "CFBundleIdentifier", "other.app" } },
            { defaultFeed, kKey, "other.app" } },
        { "empty feed", QVariantMap { { "SUFeedURL", "" } },
            { defaultFeed, std::nullopt, kDefaults.bundleIdentifier } },
        { "values that are not texts",
            QVariantMap {
                { "SUFeedURL", QUrl(kFeed) }, { "SUPublicEDKey", QByteArray("key") }, { "CFBundleIdentifier", 7 } },
            { defaultFeed, std::nullopt, kDefaults.bundleIdentifier } },
        { "identifier kept unchanged", QVariantMap { { "CFBundleIdentifier", " Other.App " } },
            { defaultFeed, std::nullopt, " Other.App " } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpdaterConfiguration::fromResource(kDefaults, c.resource), c.expected);
    }
}

TEST(UpdaterConfiguration, IsReadyOnlyForAnHttpsFeedWithA32ByteKey)
{
    struct Case {
        const char* name;
        std::optional<QUrl> feed;
        std::optional<QString> key;
        bool ready;
    };
    const std::vector<Case> cases = {
        { "signed", QUrl(kFeed), kKey, true },
        { "scheme in capitals", QUrl("HTTPS://updates.tallyfern.example/appcast.xml"), kKey, true },
        { "plain http", QUrl("http://updates.tallyfern.example/appcast.xml"), kKey, false },
        { "user name", QUrl("https://jane@updates.tallyfern.example/appcast.xml"), kKey, false },
        { "password", QUrl("https://:secret@updates.tallyfern.example/appcast.xml"), kKey, false },
        { "no host", QUrl("https:///appcast.xml"), kKey, false },
        { "no feed", std::nullopt, kKey, false },
        { "no key", QUrl(kFeed), std::nullopt, false },
        { "placeholder key", QUrl(kFeed), QString("REPLACE_WITH_" + kKey), false },
        { "31 bytes", QUrl(kFeed), kShortKey, false },
        { "33 bytes", QUrl(kFeed), kLongKey, false },
        { "not Base64", QUrl(kFeed), QString("!!!!AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="), false },
        { "line break inside", QUrl(kFeed), QString(kKey.left(20) + "\n" + kKey.mid(20)), false },
        { "padding left off", QUrl(kFeed), kKey.chopped(1), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((UpdaterConfiguration { c.feed, c.key, kIdentifier }.isReadyForSignedUpdates()), c.ready);
    }
}

TEST(UpdaterConfiguration, MatchesOnlyTheSameFeedKeyAndApplication)
{
    struct Case {
        const char* name;
        QVariantMap info;
        bool matches;
    };
    const std::vector<Case> cases = {
        { "same", matchingBundle().info, true },
        { "other application",
            { { "CFBundleIdentifier", "other.app" }, { "SUFeedURL", kFeed }, { "SUPublicEDKey", kKey } }, false },
        { "identifier in other case",
            { { "CFBundleIdentifier", kIdentifier.toUpper() }, { "SUFeedURL", kFeed }, { "SUPublicEDKey", kKey } },
            false },
        { "other feed",
            { { "CFBundleIdentifier", kIdentifier }, { "SUFeedURL", "https://elsewhere.example/appcast.xml" },
                { "SUPublicEDKey", kKey } },
            false },
        { "other key",
            { { "CFBundleIdentifier", kIdentifier }, { "SUFeedURL", kFeed }, { "SUPublicEDKey", kShortKey } }, false },
        { "key with a trailing blank",
            { { "CFBundleIdentifier", kIdentifier }, { "SUFeedURL", kFeed }, { "SUPublicEDKey", kKey + " " } }, false },
        { "no key", { { "CFBundleIdentifier", kIdentifier }, { "SUFeedURL", kFeed } }, false },
        { "no feed", { { "CFBundleIdentifier", kIdentifier }, { "SUPublicEDKey", kKey } }, false },
        { "feed that is no URL",
            { { "CFBundleIdentifier", kIdentifier }, { "SUFeedURL", "%zz" }, { "SUPublicEDKey", kKey } }, false },
        { "key that is not a text",
            { { "CFBundleIdentifier", kIdentifier }, { "SUFeedURL", kFeed },
                { "SUPublicEDKey", QByteArray(kKey.toLatin1()) } },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signedConfiguration().matchesBundleMetadata(bundleWith(c.info)), c.matches);
    }
    EXPECT_FALSE((UpdaterConfiguration { std::nullopt, std::nullopt, "" }.matchesBundleMetadata(
        bundleWith({ { "CFBundleIdentifier", "" }, { "SUFeedURL", kFeed }, { "SUPublicEDKey", "" } }))));
}

TEST(UpdaterConfiguration, ComesFromTheBuildSettings)
{
    BundleInfo info;
    info.bundleIdentifier = kIdentifier;
    info.publicEditionIdentifier = QStringLiteral("example.tallyfern.TimeTracker.Public");
    info.updateFeedURL = kFeed;
    info.updatePublicKey = kKey + "\n";
    EXPECT_EQ(UpdaterConfiguration::fromBuildSettings(info), signedConfiguration());
    EXPECT_TRUE(UpdaterConfiguration::fromBuildSettings(info).isReadyForSignedUpdates());

    info.updateFeedURL.clear();
    info.updatePublicKey.clear();
    const auto unsignedBuild = UpdaterConfiguration::fromBuildSettings(info);
    EXPECT_EQ(unsignedBuild.feedURL,
        QUrl("https://" + UpdaterConfiguration::defaultFeedHost + "/tallyfern-time-tracker/appcast.xml"));
    EXPECT_EQ(unsignedBuild.publicEDKey, std::nullopt);
    EXPECT_EQ(unsignedBuild.bundleIdentifier, kIdentifier);
    EXPECT_FALSE(unsignedBuild.isReadyForSignedUpdates());

    EXPECT_EQ(&UpdaterConfiguration::defaultConfiguration(), &UpdaterConfiguration::defaultConfiguration());
    EXPECT_EQ(UpdaterConfiguration::defaultConfiguration(),
        UpdaterConfiguration::fromBuildSettings(BundleInfo::compiledIn()));
}

TEST(UpdaterConfiguration, JsonFormAndHashCoverAllThreeFields)
{
    const auto encoder = JsonEncoder::timeTracker();
    const auto decoder = JsonDecoder::timeTracker();
    const auto full = signedConfiguration();
    const UpdaterConfiguration bare { std::nullopt, std::nullopt, kIdentifier };
    for (const auto& configuration : { full, bare }) {
        SCOPED_TRACE(configuration.publicEDKey.has_value() ? "full" : "bare");
        EXPECT_EQ(decoder.decode<UpdaterConfiguration>(encoder.encode(configuration)), configuration);
    }
    EXPECT_EQ(
        QJsonDocument::fromJson(encoder.encode(bare)).object(), QJsonObject({ { "bundleIdentifier", kIdentifier } }));
    EXPECT_THROW(decoder.decode<UpdaterConfiguration>(R"({"feedURL":"https://a.example/"})"), DecodingError);

    auto otherKey = full;
    otherKey.publicEDKey = kShortKey;
    auto otherFeed = full;
    otherFeed.feedURL = QUrl("https://other.example/appcast.xml");
    auto otherIdentifier = full;
    otherIdentifier.bundleIdentifier = "other.app";
    EXPECT_EQ(qHash(full), qHash(signedConfiguration()));
    for (const auto& other : { otherKey, otherFeed, otherIdentifier, bare }) {
        EXPECT_NE(other, full);
        EXPECT_NE(qHash(other), qHash(full));
    }
}

class UpdateRelaunchGateTest : public ::testing::Test {
protected:
    FakeClock clock;
    std::unique_ptr<UpdateRelaunchGate> gate = std::make_unique<UpdateRelaunchGate>(clock);
    bool allowed = false;
    bool overdueAllowed = false;
    int overdueAsked = 0;
    int postponed = 0;
    std::vector<double> installed;
    int relaunched = 0;

    void SetUp() override
    {
        gate->canRelaunch = [this] { return allowed; };
        gate->canRelaunchWhenOverdue = [this] {
            ++overdueAsked;
            return overdueAllowed;
        };
        gate->onPostponed = [this] { ++postponed; };
        gate->onInstalled = [this](double waited) { installed.push_back(waited); };
    }

    std::function<void()> relaunch()
    {
        return [this] { ++relaunched; };
    }
};

TEST_F(UpdateRelaunchGateTest, StartsClosedAndIdle)
{
    UpdateRelaunchGate fresh(clock);
    EXPECT_FALSE(fresh.canRelaunch());
    EXPECT_FALSE(fresh.canRelaunchWhenOverdue());
    EXPECT_FALSE(fresh.onPostponed);
    EXPECT_FALSE(fresh.onInstalled);
    EXPECT_EQ(fresh.postponementLimit, 86'400.0);
    EXPECT_EQ(fresh.pollInterval, 1.0);
    EXPECT_FALSE(fresh.waiting);
}

TEST_F(UpdateRelaunchGateTest, LetsTheRelaunchHappenAtOnceWhenAllowed)
{
    allowed = true;
    EXPECT_FALSE(gate->shouldPostponeRelaunchForUpdate(relaunch()));
    processEventsFor(1ms);
    EXPECT_EQ(postponed, 0);
    EXPECT_TRUE(installed.empty());
    EXPECT_EQ(relaunched, 0);
    EXPECT_FALSE(gate->waiting);
    EXPECT_EQ(clock.pendingSleepCount(), 0);
}

TEST_F(UpdateRelaunchGateTest, PollsUntilTheConditionAllowsThenRelaunchesOnce)
{
    ASSERT_TRUE(gate->shouldPostponeRelaunchForUpdate(relaunch()));
    EXPECT_EQ(postponed, 1);
    ASSERT_TRUE(gate->waiting);
    const TaskHandle task = *gate->waiting;
    ASSERT_TRUE(waitsForSleep(clock));

    clock.advance(5s);
    EXPECT_EQ(relaunched, 0);
    allowed = true;
    clock.advance(500ms);
    EXPECT_EQ(relaunched, 0);
    clock.advance(500ms);
    EXPECT_EQ(relaunched, 1);
    EXPECT_EQ(installed, std::vector<double> { 6.0 });
    EXPECT_FALSE(gate->waiting);
    EXPECT_EQ(overdueAsked, 0);
    EXPECT_EQ(clock.requestedDelays(), std::vector<std::chrono::nanoseconds>(6, 1s));
    ASSERT_TRUE(finishes(task));
    EXPECT_EQ(postponed, 1);
}

TEST_F(UpdateRelaunchGateTest, PollsNoFasterThanEveryHundredthOfASecond)
{
    struct Case {
        double interval;
        std::chrono::nanoseconds period;
    };
    const std::vector<Case> cases = { { 0, 10ms }, { -3, 10ms }, { std::numeric_limits<double>::quiet_NaN(), 10ms },
        { 0.005, 10ms }, { 2.5, 2500ms } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        clock.clearRequestedDelays();
        gate->pollInterval = c.interval;
        ASSERT_TRUE(gate->postponeRelaunch(relaunch()));
        const TaskHandle task = *gate->waiting;
        ASSERT_TRUE(waitsForSleep(clock));
        gate->pollInterval = 60;
        clock.advance(c.period);
        allowed = true;
        clock.advance(c.period);
        allowed = false;
        ASSERT_TRUE(finishes(task));
        EXPECT_EQ(clock.requestedDelays(), std::vector<std::chrono::nanoseconds>(2, c.period));
    }
    EXPECT_EQ(relaunched, 5);
}

TEST_F(UpdateRelaunchGateTest, AsksTheOverdueConditionOnlyFromTheLimitOn)
{
    overdueAllowed = true;
    gate->pollInterval = 7;
    ASSERT_TRUE(gate->postponeRelaunch(relaunch()));
    gate->postponementLimit = 10;
    const TaskHandle task = *gate->waiting;
    ASSERT_TRUE(waitsForSleep(clock));

    clock.advance(86'394s);
    EXPECT_EQ(overdueAsked, 0);
    EXPECT_EQ(relaunched, 0);
    clock.advance(7s);
    EXPECT_EQ(overdueAsked, 1);
    EXPECT_EQ(relaunched, 1);
    EXPECT_EQ(installed, std::vector<double> { 86'401.0 });
    ASSERT_TRUE(finishes(task));
}

TEST_F(UpdateRelaunchGateTest, KeepsWaitingWhileNeitherConditionAllows)
{
    gate->postponementLimit = 3;
    ASSERT_TRUE(gate->postponeRelaunch(relaunch()));
    const TaskHandle task = *gate->waiting;
    ASSERT_TRUE(waitsForSleep(clock));
    clock.advance(10s);
    EXPECT_EQ(overdueAsked, 8);
    EXPECT_EQ(relaunched, 0);
    overdueAllowed = true;
    clock.advance(1s);
    EXPECT_EQ(relaunched, 1);
    EXPECT_EQ(installed, std::vector<double> { 11.0 });
    ASSERT_TRUE(finishes(task));
}

TEST_F(UpdateRelaunchGateTest, ASecondPostponementReplacesTheFirst)
{
    int firstRelaunched = 0;
    ASSERT_TRUE(gate->postponeRelaunch([&] { ++firstRelaunched; }));
    const TaskHandle first = *gate->waiting;
    ASSERT_TRUE(waitsForSleep(clock));
    clock.advance(30s);

    ASSERT_TRUE(gate->postponeRelaunch(relaunch()));
    EXPECT_TRUE(first.isCancelled());
    EXPECT_EQ(postponed, 2);
    const TaskHandle second = *gate->waiting;
    // The first task wakes from its cancelled sleep while the condition allows: it must not relaunch.
    allowed = true;
    ASSERT_TRUE(finishes(first));
    EXPECT_EQ(firstRelaunched, 0);
    ASSERT_TRUE(waitsForSleep(clock));

    clock.advance(1s);
    EXPECT_EQ(firstRelaunched, 0);
    EXPECT_EQ(relaunched, 1);
    EXPECT_EQ(installed, std::vector<double> { 1.0 });
    ASSERT_TRUE(finishes(second));
}

TEST_F(UpdateRelaunchGateTest, NeverRelaunchesOnceTheGateIsGone)
{
    ASSERT_TRUE(gate->postponeRelaunch(relaunch()));
    const TaskHandle task = *gate->waiting;
    ASSERT_TRUE(waitsForSleep(clock));
    allowed = true;
    gate.reset();
    ASSERT_TRUE(finishes(task));
    clock.advance(2s);
    EXPECT_EQ(relaunched, 0);
    EXPECT_TRUE(installed.empty());
    EXPECT_EQ(clock.pendingSleepCount(), 0);
}

TEST(UpdaterService, AnUnsignedBuildHasNoUpdater)
{
    FakeClock clock;
    struct Case {
        const char* name;
        UpdaterConfiguration configuration;
        ApplicationBundle bundle;
    };
    const std::vector<Case> cases = {
        { "no key", { QUrl(kFeed), std::nullopt, kIdentifier }, matchingBundle() },
        { "placeholder key", { QUrl(kFeed), QString("REPLACE_WITH_KEY"), kIdentifier }, matchingBundle() },
        { "bundle names another feed", signedConfiguration(),
            bundleWith({ { "CFBundleIdentifier", kIdentifier }, { "SUFeedURL", "https://other.example/a.xml" },
                { "SUPublicEDKey", kKey } }) },
        { "bundle names no update settings", signedConfiguration(),
            bundleWith({ { "CFBundleIdentifier", kIdentifier } }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool created = false;
        UpdaterService service(c.configuration, clock, c.bundle, [&](UpdaterDelegate&) {
            created = true;
            return std::shared_ptr<UpdaterBackend>();
        });
        EXPECT_FALSE(created);
        EXPECT_FALSE(service.hasUpdater());
        EXPECT_EQ(service.configuration(), c.configuration);
        EmissionCount statusChanged(service, &UpdaterService::statusChanged);
        EXPECT_FALSE(service.isAvailable());
        EXPECT_EQ(service.status(), std::nullopt);
        service.checkForUpdates();
        EXPECT_EQ(service.status(), UpdaterService::unsignedBuildStatus);
        service.checkForUpdates();
        EXPECT_EQ(statusChanged.count, 2);
        EXPECT_FALSE(service.isAvailable());
    }

    UpdaterService linuxBuild(clock);
    EXPECT_EQ(linuxBuild.configuration(), UpdaterConfiguration::defaultConfiguration());
    EXPECT_FALSE(linuxBuild.hasUpdater());
    linuxBuild.checkForUpdates();
    EXPECT_EQ(linuxBuild.status(), UpdaterService::unsignedBuildStatus);
}

TEST(UpdaterService, ChecksOnlyWhileTheUpdaterCanCheck)
{
    FakeClock clock;
    std::shared_ptr<FakeUpdaterBackend> backend;
    UpdaterService service(signedConfiguration(), clock, matchingBundle(), FakeUpdaterBackend::factory(backend));
    ASSERT_TRUE(backend);
    EXPECT_TRUE(service.hasUpdater());
    EXPECT_FALSE(service.isAvailable());
    EmissionCount availableChanged(service, &UpdaterService::isAvailableChanged);

    service.checkForUpdates();
    EXPECT_EQ(service.status(), UpdaterService::startingStatus);
    EXPECT_EQ(backend->checks, 0);

    backend->setCanCheckForUpdates(true);
    EXPECT_TRUE(service.isAvailable());
    EXPECT_EQ(backend->checks, 0);
    EmissionCount statusChanged(service, &UpdaterService::statusChanged);
    service.checkForUpdates();
    EXPECT_EQ(service.status(), std::nullopt);
    EXPECT_EQ(statusChanged.count, 1);
    EXPECT_EQ(backend->checks, 1);

    backend->setCanCheckForUpdates(false);
    backend->setCanCheckForUpdates(false);
    EXPECT_FALSE(service.isAvailable());
    EXPECT_EQ(availableChanged.count, 3);
    service.checkForUpdates();
    EXPECT_EQ(service.status(), UpdaterService::startingStatus);
    EXPECT_EQ(backend->checks, 1);
}

TEST(UpdaterService, TakesTheUpdatersStateAtOnce)
{
    FakeClock clock;
    std::shared_ptr<FakeUpdaterBackend> backend;
    UpdaterService service(signedConfiguration(), clock, matchingBundle(), FakeUpdaterBackend::factory(backend, true));
    EXPECT_TRUE(service.isAvailable());
    service.checkForUpdates();
    EXPECT_EQ(backend->checks, 1);
}

TEST(UpdaterService, ForwardsTheRelaunchConditionsToTheUpdatersDelegate)
{
    FakeClock clock;
    std::shared_ptr<FakeUpdaterBackend> backend;
    UpdaterService service(signedConfiguration(), clock, matchingBundle(), FakeUpdaterBackend::factory(backend, true));
    ASSERT_TRUE(backend);
    auto* gate = dynamic_cast<UpdateRelaunchGate*>(&backend->delegate());
    ASSERT_NE(gate, nullptr);

    bool allowed = false;
    int postponed = 0;
    int relaunched = 0;
    std::vector<double> installed;
    service.setCanRelaunchForUpdate([&] { return allowed; });
    service.setCanRelaunchOverdueUpdate([] { return false; });
    service.setOnUpdatePostponed([&] { ++postponed; });
    service.setOnUpdateInstalled([&](double waited) { installed.push_back(waited); });
    EXPECT_FALSE(service.canRelaunchForUpdate()());
    EXPECT_FALSE(gate->canRelaunchWhenOverdue());
    ASSERT_TRUE(service.onUpdatePostponed());
    ASSERT_TRUE(service.onUpdateInstalled());

    ASSERT_TRUE(backend->installUpdate([&] { ++relaunched; }));
    EXPECT_EQ(postponed, 1);
    const TaskHandle task = *gate->waiting;
    ASSERT_TRUE(waitsForSleep(clock));
    allowed = true;
    clock.advance(3s);
    EXPECT_EQ(relaunched, 1);
    EXPECT_EQ(installed, std::vector<double> { 1.0 });
    ASSERT_TRUE(finishes(task));

    EXPECT_FALSE(backend->installUpdate([&] { ++relaunched; }));
    EXPECT_EQ(postponed, 1);
}

TEST(UpdateRelaunchPolicy, HoldsTheRelaunchForTimersAndUnfinishedWork)
{
    using Activity = UpdateRelaunchPolicy::Activity;
    struct Case {
        const char* name;
        std::optional<Activity> activity;
        bool allowed;
        bool overdueAllowed;
    };
    const std::vector<Case> cases = {
        { "model gone", std::nullopt, false, false },
        { "idle", Activity {}, true, true },
        { "presented entry running", Activity { .presentedEntryRunning = true }, false, true },
        { "stored entry running", Activity { .currentEntryRunning = true }, false, true },
        { "command running", Activity { .isActionBusy = true }, false, false },
        { "refresh in flight", Activity { .isSyncing = true }, false, false },
        { "queued start pending", Activity { .isPendingStart = true }, false, false },
        { "offline events", Activity { .offlinePendingCount = 2 }, false, true },
        { "queued actions", Activity { .hasPendingQueuedActions = true }, false, true },
        { "timer and queue", Activity { .currentEntryRunning = true, .hasPendingQueuedActions = true }, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpdateRelaunchPolicy::relaunchAllowed(c.activity), c.allowed);
        EXPECT_EQ(UpdateRelaunchPolicy::overdueRelaunchAllowed(c.activity), c.overdueAllowed);
    }
}

TEST(UpdateRelaunchPolicy, RecordsTheWaitInTheDiagnosticHistory)
{
    FakeClock clock;
    std::shared_ptr<FakeUpdaterBackend> backend;
    UpdaterService service(signedConfiguration(), clock, matchingBundle(), FakeUpdaterBackend::factory(backend, true));
    DiagnosticHistory history(std::nullopt, DiagnosticHistory::applicationMaxEvents,
        DiagnosticHistory::applicationMaxBytes, DiagnosticHistory::applicationRetention, clock);
    history.beginSession();
    std::optional<UpdateRelaunchPolicy::Activity> activity
        = UpdateRelaunchPolicy::Activity { .currentEntryRunning = true };
    DiagnosticHistory* historyOfModel = &history;
    UpdateRelaunchPolicy::install(
        service, [&] { return activity; }, [&] { return historyOfModel; });

    int relaunched = 0;
    ASSERT_TRUE(backend->installUpdate([&] { ++relaunched; }));
    const TaskHandle task = *dynamic_cast<UpdateRelaunchGate&>(backend->delegate()).waiting;
    ASSERT_TRUE(waitsForSleep(clock));
    clock.advance(10s);
    EXPECT_EQ(relaunched, 0);
    activity->currentEntryRunning = false;
    clock.advance(1s);
    EXPECT_EQ(relaunched, 1);
    ASSERT_TRUE(finishes(task));

    std::vector<DiagnosticKind> kinds;
    for (const auto& event : history.events())
        kinds.push_back(event.kind);
    EXPECT_EQ(kinds,
        (std::vector<DiagnosticKind> { DiagnosticKind::launch, DiagnosticKind::updateRelaunchPostponed,
            DiagnosticKind::updateInstalledAfterWaiting }));

    historyOfModel = nullptr;
    activity.reset();
    EXPECT_FALSE(service.canRelaunchForUpdate()());
    EXPECT_FALSE(service.canRelaunchOverdueUpdate()());
    service.onUpdatePostponed()();
    service.onUpdateInstalled()(5.0);
    EXPECT_EQ(history.events().size(), 3u);
}
