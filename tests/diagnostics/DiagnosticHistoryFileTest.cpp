#include "APIError.h"
#include "DiagnosticHistory.h"
#include "FakeClock.h"
#include "JsonCoders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

using namespace tallyfern;
using Kind = DiagnosticKind;

static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString kOwner = QStringLiteral("jane@example.org");
const QString kKey = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
// Written by the date codec, so that events read back equal.
const Instant kStart = Instant::fromUnix(1'700'000'000);

mode_t modeOf(const QString& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask)
        : m_previous(::umask(mask))
    { }
    ~ScopedUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

class DiagnosticHistoryFileTest : public ::testing::Test {
protected:
    std::unique_ptr<DiagnosticHistory> open(qint64 maxEvents = 256, qint64 maxBytes = 131'072)
    {
        return std::make_unique<DiagnosticHistory>(path, maxEvents, maxBytes, 604'800, clock);
    }

    void write(const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    void write(const DiagnosticState& state) { write(JsonEncoder::timeTracker().encode(state)); }

    QByteArray contents() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    DiagnosticState stored() const { return JsonDecoder::timeTracker().decode<DiagnosticState>(contents()); }

    static DiagnosticEvent event(Kind kind, std::optional<QString> owner = std::nullopt)
    {
        DiagnosticEvent result;
        result.at = result.lastSeen = kStart;
        result.kind = kind;
        result.owner = std::move(owner);
        return result;
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("a/b/diagnostic-history.json"));
    FakeClock clock { kStart.addSeconds(qint64(60)) };
};

} // namespace

TEST_F(DiagnosticHistoryFileTest, CreatesPrivateFoldersAndFile)
{
    for (mode_t mask : { mode_t(022), mode_t(0), mode_t(077) }) {
        SCOPED_TRACE(mask);
        QDir(dir.filePath("a")).removeRecursively();
        const ScopedUmask umask(mask);
        auto history = open();
        EXPECT_TRUE(history->persistenceAvailable());
        EXPECT_FALSE(QFile::exists(path));
        history->beginSession();
        EXPECT_TRUE(history->persistenceAvailable());
        EXPECT_EQ(modeOf(dir.filePath("a")), 0700u);
        EXPECT_EQ(modeOf(dir.filePath("a/b")), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(QDir(dir.filePath("a/b")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST_F(DiagnosticHistoryFileTest, NarrowsTheModeOfAFileItReplaces)
{
    write(DiagnosticState {});
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    open()->beginSession();
    EXPECT_EQ(modeOf(path), 0600u);
}

TEST_F(DiagnosticHistoryFileTest, WritesCompactJsonThatReadsBack)
{
    auto history = open();
    history->beginSession();
    const APIError error = APIError::server(503, "Maintenance for jane@example.org");
    history->network(kOwner, "/api/v1/time-entries/entry-7781/stop?token=secret-token", 503, &error,
        QStringLiteral("req-abc"), QStringLiteral("jane@example.org"), false);
    history->sync(kOwner, &error, false);
    const QByteArray bytes = contents();
    EXPECT_FALSE(bytes.contains(' '));
    EXPECT_FALSE(bytes.contains('\n'));
    for (const char* secret : { "jane", "example.org", "secret-token", "Maintenance", "entry-7781", "token" })
        EXPECT_FALSE(bytes.contains(secret)) << secret;
    EXPECT_EQ(stored().events, history->events());
    EXPECT_TRUE(stored().sessionOpen);
    EXPECT_EQ(stored().sessionStarted, clock.now());

    auto reloaded = open();
    EXPECT_EQ(reloaded->events(), history->events());
    EXPECT_TRUE(reloaded->isSessionOpen());
    EXPECT_TRUE(reloaded->persistenceAvailable());
    // The failing route survives the restart.
    reloaded->network(kOwner, "/api/v1/time-entries/7/stop", 200, nullptr, std::nullopt, std::nullopt, true);
    EXPECT_EQ(reloaded->events().back().kind, Kind::networkRecovered);
}

TEST_F(DiagnosticHistoryFileTest, AnUncleanEndIsReportedAtTheNextStart)
{
    open()->beginSession();
    clock.setNow(clock.now().addSeconds(qint64(10)));
    auto second = open();
    second->beginSession();
    EXPECT_EQ(stored().events.size(), 3u);
    EXPECT_EQ(stored().events[1].kind, Kind::previousSessionInterrupted);
    EXPECT_EQ(stored().events[2].kind, Kind::launch);
    second->endSession();
    EXPECT_FALSE(stored().sessionOpen);
    EXPECT_EQ(stored().sessionStarted, clock.now());
    EXPECT_EQ(stored().events.back().kind, Kind::cleanExit);

    open()->beginSession();
    EXPECT_EQ(stored().events.back().kind, Kind::launch);
    EXPECT_EQ(stored().events.size(), 5u);
}

TEST_F(DiagnosticHistoryFileTest, ReloadSanitisesATamperedFile)
{
    DiagnosticState state;
    state.sessionOpen = false;
    state.events.push_back(event(Kind::networkFailure, kKey.toUpper()));
    state.events.push_back(event(Kind::networkFailure));
    state.events.push_back(event(Kind::updateInstalledAfterWaiting));
    state.events.push_back(event(Kind::popoverClosedWithAttachedSheet));
    DiagnosticEvent tampered = event(Kind::networkFailure, kKey);
    tampered.route = "/api/v1/users/jane/timers?q=x";
    tampered.category = "timeout";
    tampered.status = 700;
    tampered.occurrences = 5'000'000;
    tampered.requestID = "Bearer abc";
    state.events.push_back(tampered);
    DiagnosticEvent zero = event(Kind::syncFailure, kKey);
    zero.category = "url-error--1001";
    zero.occurrences = 0;
    state.events.push_back(zero);
    DiagnosticEvent old = event(Kind::launch);
    old.at = old.lastSeen = clock.now().addSeconds(qint64(-604'801));
    state.events.push_back(old);
    write(state);

    auto history = open();
    EXPECT_TRUE(history->persistenceAvailable());
    const auto events = history->events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], event(Kind::updateInstalledAfterWaiting));
    EXPECT_EQ(events[1], event(Kind::popoverClosedWithAttachedSheet));
    DiagnosticEvent reduced = event(Kind::networkFailure, kKey);
    reduced.route = "/api/v1/:id/:id/timers";
    reduced.category = "unknown";
    reduced.occurrences = 1'000'000;
    EXPECT_EQ(events[2], reduced);
    EXPECT_EQ(events[3].category, QString("url-error--1001"));
    EXPECT_EQ(events[3].occurrences, 1);
    // Loading alone writes nothing.
    EXPECT_EQ(stored(), state);
}

TEST_F(DiagnosticHistoryFileTest, AnUnreadableFileStartsEmptyAndIsReplaced)
{
    const QByteArray launch = R"({"at":"2023-11-14T22:13:20.000Z","lastSeen":"2023-11-14T22:13:20.000Z",)"
                              R"("kind":"launch","occurrences":1})";
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        { "empty", "" },
        { "not JSON", "diagnostic" },
        { "binary", QByteArray("\x00\xff\xfe{", 4) },
        { "array", "[]" },
        { "missing sessionOpen", R"({"events":[]})" },
        { "wrong type", R"({"events":[],"sessionOpen":"yes"})" },
        { "unknown kind",
            R"({"events":[{"at":"2023-11-14T22:13:20.000Z","lastSeen":"2023-11-14T22:13:20.000Z",)"
            R"("kind":"crash","occurrences":1}],"sessionOpen":true})" },
        { "missing occurrences",
            R"({"events":[{"at":"2023-11-14T22:13:20.000Z","lastSeen":"2023-11-14T22:13:20.000Z",)"
            R"("kind":"launch"}],"sessionOpen":true})" },
        { "huge number", R"({"events":[)" + launch.chopped(2) + R"(1e300}],"sessionOpen":true})" },
        { "bad date",
            R"({"events":[{"at":"yesterday","lastSeen":"2023-11-14T22:13:20.000Z",)"
            R"("kind":"launch","occurrences":1}],"sessionOpen":true})" },
        { "deep nesting", QByteArray(5000, '[') + QByteArray(5000, ']') },
        { "one byte too large",
            R"({"events":[)" + launch + R"(],"sessionOpen":true,"pad":")" + QByteArray(131'072, 'x') + "\"}" },
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        write(bytes);
        auto history = open();
        EXPECT_TRUE(history->events().empty());
        EXPECT_FALSE(history->isSessionOpen());
        EXPECT_FALSE(history->persistenceAvailable());
        history->beginSession();
        EXPECT_TRUE(history->persistenceAvailable());
        EXPECT_EQ(stored().events.size(), 1u);
        EXPECT_EQ(stored().events[0].kind, Kind::launch);
    }
}

TEST_F(DiagnosticHistoryFileTest, RefusesAFileJustOverTheLimitWithoutReadingIt)
{
    DiagnosticState state;
    state.events.push_back(event(Kind::launch));
    QByteArray bytes = JsonEncoder::timeTracker().encode(state);
    bytes.insert(1, QByteArray(2048 - bytes.size(), ' '));
    write(bytes);
    EXPECT_EQ(open(256, 2048)->events().size(), 1u);
    write(bytes + ' ');
    auto history = open(256, 2048);
    EXPECT_TRUE(history->events().empty());
    EXPECT_FALSE(history->persistenceAvailable());
}

TEST_F(DiagnosticHistoryFileTest, SomethingOtherThanAFileAtThePathIsNotOpened)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    auto history = open();
    EXPECT_FALSE(history->persistenceAvailable());
    history->beginSession();
    EXPECT_TRUE(history->persistenceAvailable());
    EXPECT_EQ(stored().events.size(), 1u);

    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    auto blocked = open();
    EXPECT_FALSE(blocked->persistenceAvailable());
    blocked->beginSession();
    EXPECT_FALSE(blocked->persistenceAvailable());
    EXPECT_EQ(blocked->events().size(), 1u);
}

TEST_F(DiagnosticHistoryFileTest, AFailedWriteIsRetriedByTheNextOne)
{
    QFile blocker(dir.filePath("a"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto history = open();
    history->beginSession();
    EXPECT_FALSE(history->persistenceAvailable());
    ASSERT_TRUE(QFile::remove(dir.filePath("a")));
    history->endSession();
    EXPECT_TRUE(history->persistenceAvailable());
    EXPECT_EQ(stored().events.size(), 2u);
}

TEST_F(DiagnosticHistoryFileTest, TheSizeLimitDropsOldEventsFromMemoryToo)
{
    auto history = open(256, 1024);
    const APIError error = APIError::offline();
    for (int index = 0; index < 20; ++index)
        history->sync(QStringLiteral("owner-%1").arg(index), &error, false);
    EXPECT_LE(contents().size(), 1024);
    const auto events = history->events();
    EXPECT_LT(events.size(), 20u);
    EXPECT_EQ(stored().events, events);
    EXPECT_EQ(events.back().owner, DiagnosticHistory::ownerKey(QStringLiteral("owner-19")));
}

TEST_F(DiagnosticHistoryFileTest, WritesOnlyWhenSomethingChanged)
{
    auto history = open();
    history->beginSession();
    ASSERT_TRUE(QFile::remove(path));
    history->compact();
    history->network(kOwner, "/api/v1/me", 200, nullptr, std::nullopt, std::nullopt, true);
    EXPECT_FALSE(QFile::exists(path));
    clock.setNow(clock.now().addSeconds(qint64(604'801)));
    history->compact();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(stored().events.empty());
}

TEST_F(DiagnosticHistoryFileTest, OccurrencesStopAtAMillion)
{
    DiagnosticEvent marker = event(Kind::clickOnPopoverWithHiddenSheet);
    marker.occurrences = 999'999;
    write(DiagnosticState { { marker }, true, kStart });
    auto history = open();
    history->recordPresentationMarker(Kind::clickOnPopoverWithHiddenSheet);
    history->recordPresentationMarker(Kind::clickOnPopoverWithHiddenSheet);
    EXPECT_EQ(stored().events.at(0).occurrences, 1'000'000);
    EXPECT_EQ(stored().events.at(0).lastSeen, clock.now());
}
