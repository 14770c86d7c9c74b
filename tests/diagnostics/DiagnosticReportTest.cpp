#include "APIError.h"
#include "BundleInfo.h"
#include "DiagnosticHistory.h"
#include "FakeClock.h"
#include "JsonCoders.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;
using Kind = DiagnosticKind;

static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString kOwner = QStringLiteral("jane@example.org");
const QString kOtherOwner = QStringLiteral("ravi@example.org");
const Instant kStart = Instant::fromUnix(1'700'000'000); // 2023-11-14T22:13:20Z

const DiagnosticReportEnvironment kEnvironment {
    QStringLiteral("Debian GNU/Linux 12 (bookworm); kernel 6.1.0-18-amd64"),
    QStringLiteral("aarch64"),
    { QStringLiteral("app.tallyfern.example"), QStringLiteral("customers.tallyfern.example"),
        QStringLiteral("staging.tallyfern.example") },
};

ApplicationBundle bundleWith(const QVariantMap& info)
{
    return { QStringLiteral("/usr/bin/tallyfern"), info };
}

const ApplicationBundle kBundle = bundleWith({
    { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4.2") },
    { QStringLiteral("CFBundleVersion"), QStringLiteral("417") },
});

QJsonObject jsonOf(const DiagnosticReport& report)
{
    return JsonEncoder::timeTracker().encodeValue(report).toObject();
}

QJsonObject parsed(const char* text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

std::vector<Kind> kindsOf(const std::vector<DiagnosticEvent>& events)
{
    std::vector<Kind> kinds;
    for (const DiagnosticEvent& event : events)
        kinds.push_back(event.kind);
    return kinds;
}

class DiagnosticReportTest : public ::testing::Test {
protected:
    std::unique_ptr<DiagnosticHistory> open(double retention = 604'800)
    {
        return std::make_unique<DiagnosticHistory>(path, 256, 131'072, retention, clock);
    }

    DiagnosticReport reportOf(DiagnosticHistory& history, const std::optional<QString>& owner = kOwner,
        const QUrl& server = QUrl(QStringLiteral("https://app.tallyfern.example")),
        const ApplicationBundle& bundle = kBundle)
    {
        return history.report(owner, server, 0, 0, bundle, kEnvironment);
    }

    DiagnosticState stored() const
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return JsonDecoder::timeTracker().decode<DiagnosticState>(file.readAll());
    }

    // A session with a failure of each owner, a recovery, a sync failure and a marker.
    void record(DiagnosticHistory& history)
    {
        history.beginSession();
        const APIError maintenance = APIError::server(503, QStringLiteral("Maintenance until 10:00"));
        history.network(kOwner, QStringLiteral("/api/v1/time-entries/E-4711/stop?token=abc"), 503, &maintenance,
            QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), QStringLiteral("req-abc123"), false);
        clock.setNow(clock.now().addSeconds(qint64(30)));
        history.network(kOwner, QStringLiteral("/api/v1/time-entries/E-4711/stop"), 200, nullptr,
            QStringLiteral("free form id"), std::nullopt, true);
        const APIError offline = APIError::offline();
        history.network(kOtherOwner, QStringLiteral("/api/v1/time/state"), std::nullopt, &offline, std::nullopt,
            std::nullopt, false);
        history.sync(kOwner, &offline, false);
        history.recordPresentationMarker(Kind::popoverClosedWithAttachedSheet);
        clock.setNow(clock.now().addSeconds(qint64(30)));
    }

    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("support/diagnostic-history.json"));
    FakeClock clock { kStart };
};

} // namespace

TEST_F(DiagnosticReportTest, HoldsTheBuildTheSystemTheServerAndTheOwnersEventsWithoutOwners)
{
    auto history = open();
    record(*history);

    const DiagnosticReport report = history->report(
        kOwner, QUrl(QStringLiteral("https://Customers.Tallyfern.EXAMPLE/login")), -3, 2, kBundle, kEnvironment);

    EXPECT_EQ(jsonOf(report), parsed(R"({
        "schemaVersion": 1,
        "generatedAt": "2023-11-14T22:14:20.000Z",
        "appVersion": "1.4.2",
        "build": "417",
        "macOS": "Debian GNU/Linux 12 (bookworm); kernel 6.1.0-18-amd64",
        "architecture": "aarch64",
        "server": "https://customers.tallyfern.example",
        "persistenceAvailable": true,
        "pendingActions": 0,
        "pendingIdleReviews": 2,
        "history": [
            {"at": "2023-11-14T22:13:20.000Z", "lastSeen": "2023-11-14T22:13:20.000Z", "kind": "launch",
             "occurrences": 1},
            {"at": "2023-11-14T22:13:20.000Z", "lastSeen": "2023-11-14T22:13:20.000Z", "kind": "networkFailure",
             "route": "/api/v1/time-entries/:id/stop", "status": 503, "category": "server",
             "requestID": "6f9619ff-8b86-d011-b42d-00c04fc964ff", "serverRequestID": "req-abc123",
             "occurrences": 1},
            {"at": "2023-11-14T22:13:50.000Z", "lastSeen": "2023-11-14T22:13:50.000Z", "kind": "networkRecovered",
             "route": "/api/v1/time-entries/:id/stop", "status": 200, "occurrences": 1},
            {"at": "2023-11-14T22:13:50.000Z", "lastSeen": "2023-11-14T22:13:50.000Z", "kind": "syncFailure",
             "category": "offline", "occurrences": 1},
            {"at": "2023-11-14T22:13:50.000Z", "lastSeen": "2023-11-14T22:13:50.000Z",
             "kind": "popoverClosedWithAttachedSheet", "occurrences": 1}
        ],
        "sessionEvidence": "An interrupted session may mean a crash, force quit, power loss, or update. Raw crash reports are not collected."
    })"));
}

TEST_F(DiagnosticReportTest, SelectsTheOwnersAndTheOwnerlessEvents)
{
    struct Case {
        const char* name;
        std::optional<QString> owner;
        std::vector<Kind> expected;
    };
    const std::vector<Case> cases = {
        { "signed out", std::nullopt, { Kind::launch, Kind::popoverClosedWithAttachedSheet } },
        { "first owner", kOwner,
            { Kind::launch, Kind::networkFailure, Kind::networkRecovered, Kind::syncFailure,
                Kind::popoverClosedWithAttachedSheet } },
        { "second owner", kOtherOwner, { Kind::launch, Kind::networkFailure, Kind::popoverClosedWithAttachedSheet } },
        { "owner without events", QStringLiteral("someone@else.example"),
            { Kind::launch, Kind::popoverClosedWithAttachedSheet } },
    };
    auto history = open();
    record(*history);
    const std::vector<DiagnosticEvent> stored = history->events();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DiagnosticReport report = reportOf(*history, c.owner);
        EXPECT_EQ(kindsOf(report.history), c.expected);
        for (const QJsonValue event : jsonOf(report).value(QStringLiteral("history")).toArray())
            EXPECT_FALSE(event.toObject().contains(QStringLiteral("owner")));
    }
    EXPECT_EQ(history->events(), stored) << "the report leaves the history's own events as they were";
}

TEST_F(DiagnosticReportTest, NamesNoUserPathQueryMessageTokenOrCustomHost)
{
    auto history = open();
    history->beginSession();
    const APIError conflict = APIError::conflict(QStringLiteral("Entry of jane@example.org overlaps"));
    history->network(kOwner, QStringLiteral("/api/v1/users/jane%40example.org/time-entries?q=dentist&token=s3cr3t"),
        409, &conflict, QStringLiteral("session-s3cr3t"), QStringLiteral("Bearer s3cr3t"), false);
    history->sync(kOwner, &conflict, false);

    const DiagnosticReport report = history->report(
        kOwner, QUrl(QStringLiteral("https://tracker.acme.example:8443/api?tenant=acme")), 1, 1, kBundle, kEnvironment);
    const QString text = QString::fromUtf8(QJsonDocument(jsonOf(report)).toJson());

    EXPECT_EQ(report.server, QStringLiteral("custom-server-be6c4a342af6"));
    for (const char* secret : { "jane", "example.org", "%40", "dentist", "s3cr3t", "token", "overlaps", "acme",
             "tenant", "8443", "\"owner\"", "13d855ce9310" }) // the last is the start of the user's key
        EXPECT_FALSE(text.contains(QLatin1String(secret), Qt::CaseInsensitive)) << secret;
    EXPECT_EQ(report.history.at(1).route, QStringLiteral("/api/v1/:id/:id/time-entries"));
}

TEST_F(DiagnosticReportTest, KeepsOnlyVersionsOfDigitsAndDots)
{
    struct Case {
        const char* name;
        QVariant value;
        QString expected;
    };
    const QString unknown = QStringLiteral("unknown");
    const std::vector<Case> cases = {
        { "release", QStringLiteral("1.4.2"), QStringLiteral("1.4.2") },
        { "build number", QStringLiteral("417"), QStringLiteral("417") },
        { "32 characters", QString(32, u'7'), QString(32, u'7') },
        { "33 characters", QString(33, u'7'), unknown },
        { "beta suffix", QStringLiteral("1.4.2-beta"), unknown },
        { "empty", QString(), unknown },
        { "trailing line break", QStringLiteral("1.4.2\n"), unknown },
        { "missing", QVariant(), unknown },
        { "a number", QVariant(417), unknown },
        { "a list", QVariant(QStringList { QStringLiteral("1.4.2") }), unknown },
    };
    auto history = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap info;
        if (c.value.isValid()) {
            info.insert(QStringLiteral("CFBundleShortVersionString"), c.value);
            info.insert(QStringLiteral("CFBundleVersion"), c.value);
        }
        const DiagnosticReport report = reportOf(*history, kOwner, QUrl(), bundleWith(info));
        EXPECT_EQ(report.appVersion, c.expected);
        EXPECT_EQ(report.build, c.expected);
    }
}

TEST(DiagnosticServerLabel, NamesOnlyTheServicesOwnHostsOverHttps)
{
    struct Case {
        const char* url;
        const char* expected;
    };
    const std::vector<Case> cases = {
        { "https://app.tallyfern.example", "https://app.tallyfern.example" },
        { "https://App.TALLYFERN.example/", "https://app.tallyfern.example" },
        { "https://staging.tallyfern.example:8443/api/v1?x=1", "https://staging.tallyfern.example" },
        { "https://jane:pw@customers.tallyfern.example", "https://customers.tallyfern.example" },
        { "HTTPS://app.tallyfern.example", "https://app.tallyfern.example" }, // URLs keep schemes in lower case
        { "http://app.tallyfern.example", "custom-server-9c8494a1ad05" },
        { "wss://app.tallyfern.example", "custom-server-9c8494a1ad05" },
        { "https://app.tallyfern.example.evil.example", "custom-server-" },
        { "https://tracker.acme.example", "custom-server-be6c4a342af6" },
        { "http://Tracker.ACME.example:8080/time?user=jane", "custom-server-be6c4a342af6" },
        { "https:///no-host", "custom-server-e3b0c44298fc" },
        { "", "custom-server-e3b0c44298fc" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QString label
            = DiagnosticHistory::serverLabel(QUrl(QString::fromUtf8(c.url)), kEnvironment.knownServiceHosts);
        if (QLatin1String(c.expected) == QLatin1String("custom-server-")) {
            EXPECT_TRUE(label.startsWith(QLatin1String(c.expected)));
            EXPECT_EQ(label.size(), 14 + 12);
        } else {
            EXPECT_EQ(label, QLatin1String(c.expected));
        }
    }

    // An empty host setting never names a server without a host.
    EXPECT_EQ(DiagnosticHistory::serverLabel(QUrl(QStringLiteral("https:///x")), { QString() }),
        QStringLiteral("custom-server-e3b0c44298fc"));
    // Without hosts given, the compiled-in ones count.
    const QString production = BundleInfo::compiledIn().productionHost;
    EXPECT_EQ(DiagnosticHistory::serverLabel(QUrl(QStringLiteral("https://") + production)),
        QStringLiteral("https://") + production);
}

TEST_F(DiagnosticReportTest, DropsEventsPastTheRetentionWindowFromTheReportAndTheFile)
{
    auto history = open(3'600);
    const APIError offline = APIError::offline();
    history->sync(kOwner, &offline, false);
    clock.setNow(clock.now().addSeconds(qint64(1'800)));
    history->recordUpdateMarker(Kind::updateRelaunchPostponed);
    clock.setNow(clock.now().addSeconds(qint64(1'801)));
    ASSERT_EQ(stored().events.size(), 2u);

    const DiagnosticReport report = reportOf(*history);

    EXPECT_EQ(kindsOf(report.history), std::vector { Kind::updateRelaunchPostponed });
    EXPECT_EQ(kindsOf(stored().events), std::vector { Kind::updateRelaunchPostponed });
    EXPECT_TRUE(report.persistenceAvailable);
}

TEST_F(DiagnosticReportTest, ShowsWhenTheHistoryCannotBeStored)
{
    DiagnosticHistory temporary(std::nullopt, 256, 131'072, 604'800, clock);
    const DiagnosticReport fromTemporary = reportOf(temporary);
    EXPECT_FALSE(fromTemporary.persistenceAvailable);
    EXPECT_TRUE(fromTemporary.history.empty());
    EXPECT_EQ(fromTemporary.generatedAt, kStart);

    // The history's folder is taken by a file, so every write fails.
    QFile blocker(folder.filePath(QStringLiteral("support")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    auto history = open();
    history->beginSession();
    const DiagnosticReport report = reportOf(*history);
    EXPECT_FALSE(report.persistenceAvailable);
    EXPECT_EQ(kindsOf(report.history), std::vector { Kind::launch });
}

TEST(DiagnosticReportEnvironment, DescribesThisSystemAndBuild)
{
    const DiagnosticReportEnvironment current = DiagnosticReportEnvironment::current();
    EXPECT_EQ(current.architecture, QSysInfo::buildCpuArchitecture());
    EXPECT_TRUE(current.operatingSystem.startsWith(QSysInfo::prettyProductName()));
    EXPECT_TRUE(current.operatingSystem.endsWith(QSysInfo::kernelVersion()));
    EXPECT_EQ(current.knownServiceHosts, BundleInfo::compiledIn().diagnosticServiceHosts);
}
