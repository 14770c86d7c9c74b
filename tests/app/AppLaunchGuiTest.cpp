#include "BundleInfo.h"
#include "DiagnosticHistory.h"
#include "OfflineActionQueue.h"
#include "ProcessEvents.h"
#include "ServerConfiguration.h"
#include "ServerDeployment.h"
#include "SingleInstanceService.h"
#include "StubBrowser.h"
#include "SystemClock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tallyfern;

namespace {

QString applicationBinary()
{
    return QStringLiteral(TALLYFERN_APP_BINARY);
}

const QString smokeTestLine = QStringLiteral("Tallyfern started for a launch smoke test.");
const QString alreadyRunningLine = QStringLiteral("Tallyfern is already running.");
const QString callbackAddress = QStringLiteral("tallyfern-time-tracker://oauth/callback?code=the-code&state=s");

QString instanceName()
{
    return SingleInstanceService::serviceNameFor(BundleInfo::compiledIn().bundleIdentifier);
}

// The well-known names on the session bus that the process `pid` owns.
QStringList wellKnownNamesOf(qint64 pid)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QStringList owned;
    for (const QString& name : bus->registeredServiceNames().value()) {
        if (name.startsWith(u':') || name == QStringLiteral("org.freedesktop.DBus"))
            continue;
        const QDBusReply<uint> owner = bus->servicePid(name);
        if (owner.isValid() && owner.value() == pid)
            owned << name;
    }
    return owned;
}

bool ownsName(qint64 pid, const QString& name)
{
    const QDBusReply<uint> owner = QDBusConnection::sessionBus().interface()->servicePid(name);
    return owner.isValid() && owner.value() == pid;
}

// The application binary started as the user starts it, in a home of its own: the test's display
// and session bus, the desktop's browser replaced by an xdg-open first on the path that only
// notes the address (a start without a session opens the sign-in by itself), and every request
// sent to a local port that refuses connections.
struct LaunchedApplication {
    std::shared_ptr<QTemporaryDir> home;
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString output;

    qint64 pid() const { return process->processId(); }
    QString dataHome() const { return home->filePath(QStringLiteral(".local/share")); }

    // Runs the event loop until the process has written `line` as a line of its standard output.
    bool says(const QString& line)
    {
        return processEventsUntil([&] {
            output += QString::fromUtf8(process->readAllStandardOutput());
            return output.split(u'\n').contains(line) || process->state() == QProcess::NotRunning;
        }) && output.split(u'\n').contains(line);
    }

    // Runs the event loop until the process holds the single-instance name and has put its tray
    // item on the bus, which it does after building everything else.
    bool runsWithItsTrayItem()
    {
        const QString itemPrefix = QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(pid());
        bool running = false;
        processEventsUntil([&] {
            if (process->state() == QProcess::NotRunning)
                return true;
            const QStringList names = wellKnownNamesOf(pid());
            running = names.contains(instanceName())
                && std::ranges::any_of(names, [&](const QString& name) { return name.startsWith(itemPrefix); });
            return running;
        });
        output += QString::fromUtf8(process->readAllStandardOutput());
        return running;
    }

    bool hasEnded()
    {
        const bool ended = processEventsUntil([this] { return process->state() == QProcess::NotRunning; });
        output += QString::fromUtf8(process->readAllStandardOutput());
        return ended;
    }

    void signal(int number) const { ::kill(pid_t(process->processId()), number); }
};

// The kinds of diagnostic events by their stored names, in order, for readable comparisons.
std::string kindNames(const std::vector<DiagnosticKind>& kinds)
{
    QStringList names;
    for (const DiagnosticKind kind : kinds)
        names << rawValue(kind);
    return names.join(u' ').toStdString();
}

// What the diagnostic history in a data folder holds, read as the application reads it.
struct RecordedHistory {
    bool exists = false;
    std::string kinds;
    bool sessionOpen = false;

    static RecordedHistory in(const QString& dataHome)
    {
        const BundleInfo& build = BundleInfo::compiledIn();
        const ServerDeployment deployment = ServerDeployment::fromBundleInfo(build);
        const ServerConfiguration server = ServerConfiguration::runtime(ApplicationBundle::main(), deployment);
        const std::optional<QString> queue = OfflineActionQueue::defaultStoragePath(server, deployment, dataHome);
        RecordedHistory recorded;
        if (!queue)
            return recorded;
        const QString path = QFileInfo(*queue).dir().filePath(DiagnosticHistory::fileName);
        recorded.exists = QFileInfo::exists(path);
        const SystemClock clock;
        const DiagnosticHistory history(path, DiagnosticHistory::applicationMaxEvents,
            DiagnosticHistory::applicationMaxBytes, DiagnosticHistory::applicationRetention, clock);
        std::vector<DiagnosticKind> kinds;
        for (const DiagnosticEvent& event : history.events())
            kinds.push_back(event.kind);
        recorded.kinds = kindNames(kinds);
        recorded.sessionOpen = history.isSessionOpen();
        return recorded;
    }
};

class AppLaunch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(browser.install());

        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        refusingPort = closed.serverPort();
    }

    void TearDown() override
    {
        for (LaunchedApplication& launched : launches) {
            if (launched.process->state() != QProcess::NotRunning) {
                launched.process->kill();
                launched.process->waitForFinished();
            }
        }
    }

    // Starts the binary with `arguments`, in a new home or in the home of `sharing`.
    LaunchedApplication& start(const QStringList& arguments, const LaunchedApplication* sharing = nullptr)
    {
        LaunchedApplication launched;
        launched.home = sharing ? sharing->home : std::make_shared<QTemporaryDir>();
        const QString home = launched.home->path();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        browser.addTo(environment);
        environment.insert(QStringLiteral("TALLYFERN_TEST_PROXY_PORT"), QString::number(refusingPort));
        // The leak checker of a sanitized build stays on: a background task still waiting when the
        // program ends (the sign-in waiting for the browser, the idle monitor's next look) leaves
        // its frame behind and turns the exit code into 1.
        launched.process->setProcessEnvironment(environment);
        launched.process->start(applicationBinary(), arguments);
        EXPECT_TRUE(launched.process->waitForStarted());
        launches.push_back(std::move(launched));
        return launches.back();
    }

    static QStringList filesUnder(const QString& folder)
    {
        QStringList files;
        QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (walk.hasNext())
            files << walk.next();
        return files;
    }

    StubBrowser browser;
    quint16 refusingPort = 0;
    // A deque: a reference to an application stays valid while more are started.
    std::deque<LaunchedApplication> launches;
};

TEST_F(AppLaunch, TheSmokeTestOptionInAnyPositionStartsNothingAndWritesNothing)
{
    const QStringList argumentLists[] = {
        QStringList { QStringLiteral("--launch-smoke-test") },
        QStringList { QStringLiteral("first"), QStringLiteral("--launch-smoke-test"), QStringLiteral("last") },
        // Not even a sign-in address beside it is handed anywhere.
        QStringList { callbackAddress, QStringLiteral("--launch-smoke-test") },
    };
    for (const QStringList& arguments : argumentLists) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        LaunchedApplication& smoke = start(arguments);
        ASSERT_TRUE(smoke.says(smokeTestLine)) << smoke.output.toStdString();
        EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(instanceName()).value());
        EXPECT_EQ(wellKnownNamesOf(smoke.pid()).join(u' ').toStdString(), "");
        EXPECT_EQ(smoke.process->state(), QProcess::Running);

        smoke.signal(SIGTERM);
        ASSERT_TRUE(smoke.hasEnded());
        EXPECT_EQ(smoke.process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(smoke.process->exitCode(), 0);
        // No model was built: no server, no sign-in, no history, no settings.
        EXPECT_EQ(smoke.output.trimmed(), smokeTestLine);
        EXPECT_EQ(filesUnder(smoke.home->path()).join(u' ').toStdString(), "");
        EXPECT_TRUE(browser.openedAddresses().isEmpty());
    }
}

TEST_F(AppLaunch, NormalStartsTakeTheNameAndEndWithACleanExitOnTermAndInterrupt)
{
    struct Row {
        QStringList arguments;
        int signal;
    };
    // Options that only look like the smoke test's start the application.
    const Row rows[] = {
        { {}, SIGTERM },
        { {}, SIGINT },
        { { QStringLiteral("--Launch-Smoke-Test") }, SIGTERM },
        { { QStringLiteral("--launch-smoke-test=1") }, SIGINT },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE((row.arguments.join(u' ') + QStringLiteral(" signal %1").arg(row.signal)).toStdString());
        LaunchedApplication& launched = start(row.arguments);
        ASSERT_TRUE(launched.runsWithItsTrayItem()) << launched.output.toStdString();
        const RecordedHistory running = RecordedHistory::in(launched.dataHome());
        EXPECT_TRUE(running.sessionOpen);
        EXPECT_EQ(running.kinds, kindNames({ DiagnosticKind::launch }));

        launched.signal(row.signal);
        ASSERT_TRUE(launched.hasEnded());
        EXPECT_EQ(launched.process->exitStatus(), QProcess::NormalExit);
        const QString errors = QString::fromUtf8(launched.process->readAllStandardError());
        // 1 from the leak checker when a task was still waiting.
        EXPECT_EQ(launched.process->exitCode(), 0) << errors.toStdString();
        EXPECT_FALSE(launched.output.contains(smokeTestLine));
        // The sign-in waiting for the browser ended with the program, which is no failure.
        EXPECT_FALSE(errors.contains(QStringLiteral("Sign-in failed"))) << errors.toStdString();
        const RecordedHistory ended = RecordedHistory::in(launched.dataHome());
        EXPECT_TRUE(ended.exists);
        EXPECT_FALSE(ended.sessionOpen);
        EXPECT_EQ(ended.kinds, kindNames({ DiagnosticKind::launch, DiagnosticKind::cleanExit }));
    }
}

TEST_F(AppLaunch, ASecondStartSaysInItsTerminalThatOneRunsAndRecordsNothing)
{
    LaunchedApplication& first = start({});
    ASSERT_TRUE(first.runsWithItsTrayItem()) << first.output.toStdString();

    struct Row {
        QStringList arguments;
        QString line;
    };
    const Row rows[] = {
        { {}, alreadyRunningLine },
        { { callbackAddress }, alreadyRunningLine + QStringLiteral(" The sign-in address was handed to it.") },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        LaunchedApplication& second = start(row.arguments, &first);
        ASSERT_TRUE(second.hasEnded());
        EXPECT_EQ(second.process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process->exitCode(), 0);
        EXPECT_EQ(second.output.trimmed(), row.line);
        EXPECT_EQ(second.process->readAllStandardError(), QByteArray());
    }

    // The first instance runs on, holding the name; neither later start built a model beside it.
    EXPECT_EQ(first.process->state(), QProcess::Running);
    EXPECT_TRUE(ownsName(first.pid(), instanceName()));
    EXPECT_EQ(RecordedHistory::in(first.dataHome()).kinds, kindNames({ DiagnosticKind::launch }));

    first.signal(SIGTERM);
    ASSERT_TRUE(first.hasEnded());
    EXPECT_EQ(first.process->exitCode(), 0);
    const RecordedHistory ended = RecordedHistory::in(first.dataHome());
    EXPECT_FALSE(ended.sessionOpen);
    EXPECT_EQ(ended.kinds, kindNames({ DiagnosticKind::launch, DiagnosticKind::cleanExit }));
}

} // namespace
