#include "FakeService.h"
#include "OfflineTrackingState.h"
#include "OfflineTrackingStore.h"
#include "ProcessEvents.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace tallyfern;

// A real process records timer commands through the offline layer and uploads them, and is
// killed at random points between recording an event and applying the server's receipt. Every
// recorded event must stay sealed until the service has it, and the service must receive each
// event under one batch id only, so that its idempotency key makes it count exactly once.

namespace {

const QString kOwner = QStringLiteral("loss-test|user");
// Each run costs a process start: the kills stop at the first bound reached past the minimum.
constexpr int kMinKills = 10;
constexpr int kMaxKills = 40;
constexpr std::chrono::seconds kKillBudget(15);

// The process under test, with what it reported so far.
class LossRun {
public:
    LossRun(const FakeService& service, const QString& folder, const char* mode)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(TALLYFERN_OFFLINE_LOSS_PROGRAM),
            { service.baseUrl().toString(), folder, QString::fromLatin1(mode) });
    }
    ~LossRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            processEventsUntil([&] { return m_process.state() == QProcess::NotRunning; });
        }
    }

    // The event ids of every "recorded" line read so far.
    const std::vector<QString>& recorded()
    {
        read();
        return m_recorded;
    }
    int lines()
    {
        read();
        return m_lines;
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QProcess& process() { return m_process; }

    // SIGKILL, then waits until the process is gone.
    void kill()
    {
        m_process.kill();
        processEventsUntil([&] { return m_process.state() == QProcess::NotRunning; });
        read();
    }

private:
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = m_buffer.left(end).split(' ');
            m_buffer.remove(0, end + 1);
            if (words.value(0) != "recorded")
                continue;
            ++m_lines;
            for (qsizetype i = 1; i < words.size(); ++i) {
                if (!words[i].isEmpty())
                    m_recorded.push_back(QString::fromLatin1(words[i]));
            }
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    std::vector<QString> m_recorded;
    int m_lines = 0;
};

struct Upload {
    QString key;
    std::vector<QString> eventIDs;
};

std::vector<Upload> uploadsOf(const FakeService& service)
{
    std::vector<Upload> uploads;
    for (const FakeService::Request& request : service.requests()) {
        if (request.path() != "/api/v1/time/offline")
            continue;
        Upload upload { QString::fromLatin1(request.header("Idempotency-Key")), {} };
        for (const QJsonValue& event : QJsonDocument::fromJson(request.body).object()["events"].toArray())
            upload.eventIDs.push_back(event["id"].toString());
        uploads.push_back(std::move(upload));
    }
    return uploads;
}

std::set<QString> sealedPendingIDs(const QString& folder)
{
    std::set<QString> ids;
    const auto state = OfflineTrackingStore(folder, QByteArray(32, 'k')).loadValue<OfflineTrackingState>(kOwner);
    if (state) {
        for (const OfflineEvent& event : state->pendingEvents())
            ids.insert(event.id);
    }
    return ids;
}

// The number of uploads the service received, looked up again only when a request arrived.
class UploadCounter {
public:
    explicit UploadCounter(const FakeService& service)
        : m_service(service)
    { }
    qsizetype count()
    {
        const qsizetype requests = m_service.requestCount();
        if (requests != m_requests) {
            m_requests = requests;
            m_uploads = 0;
            for (const FakeService::Request& request : m_service.requests())
                m_uploads += request.path() == "/api/v1/time/offline" ? 1 : 0;
        }
        return m_uploads;
    }

private:
    const FakeService& m_service;
    qsizetype m_requests = -1;
    qsizetype m_uploads = 0;
};

} // namespace

TEST(OfflineLoss, KilledAtRandomPointsTheRecorderLosesNoEventAndSendsNoneUnderTwoBatches)
{
    FakeService service;
    service.on("GET", "/api/v1/time/state?offline=true")
        .reply(200,
            R"({"offlineRevision": "r1", "assignments": [{"id": "a1", "projectId": "p1", "projectName": "Fern",
                "taskId": "t1", "taskName": "Dig"}]})");
    // The receipt takes a moment, so that kills land while the batch is with the service.
    service.on("POST", "/api/v1/time/offline")
        .reply(FakeService::Answer::json(200, R"({"revision": "r1"})").withDelay(std::chrono::milliseconds(3)));
    QTemporaryDir folder;
    std::random_device seeder;
    const unsigned seed = seeder();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);

    UploadCounter uploads(service);
    std::set<QString> everRecorded;
    int kills = 0;
    // Kills that waited for the run's own recorded commands; one killed as soon as a batch reached
    // the service may have recorded nothing yet, the more so on a busy machine.
    int killsAfterRecording = 0;
    QElapsedTimer spent;
    spent.start();
    while (kills < kMinKills || (kills < kMaxKills && !spent.hasExpired(kKillBudget.count() * 1000))) {
        LossRun recorder(service, folder.path(), "record");
        const qsizetype uploadsBefore = uploads.count();
        // Where to kill: after a number of recorded commands, or as soon as a batch reaches the
        // service (its receipt not yet applied), or once one has been confirmed: commands are
        // recorded while uploads are under way, so a second upload of the run is what tells that
        // the first one's receipt came back.
        const int point = std::uniform_int_distribution<int>(0, 2)(random);
        const int lines = std::uniform_int_distribution<int>(1, 4)(random);
        const bool due = processEventsUntil([&] {
            if (!recorder.running())
                return true;
            switch (point) {
            case 0:
                return recorder.lines() >= lines;
            case 1:
                return uploads.count() > uploadsBefore;
            default:
                return uploads.count() > uploadsBefore + 1 && recorder.lines() >= lines + 2;
            }
        });
        ASSERT_TRUE(due);
        ASSERT_TRUE(recorder.running()) << recorder.process().readAllStandardError().toStdString();
        recorder.kill();
        ++kills;
        if (point != 1)
            ++killsAfterRecording;

        // Every event the process reported is sealed still, or the service has it.
        const std::set<QString> sealed = sealedPendingIDs(folder.path());
        std::set<QString> uploaded;
        for (const Upload& upload : uploadsOf(service))
            uploaded.insert(upload.eventIDs.begin(), upload.eventIDs.end());
        for (const QString& id : recorder.recorded()) {
            EXPECT_TRUE(sealed.contains(id) || uploaded.contains(id)) << "lost " << id.toStdString();
            everRecorded.insert(id);
        }
        everRecorded.insert(sealed.begin(), sealed.end());
    }

    // A last run uploads what is left and ends by itself.
    LossRun finisher(service, folder.path(), "sync");
    ASSERT_TRUE(processEventsUntil([&] { return !finisher.running(); }));
    EXPECT_EQ(finisher.process().exitCode(), 0) << finisher.process().readAllStandardError().toStdString();
    EXPECT_TRUE(sealedPendingIDs(folder.path()).empty());

    // Each batch id always carries the same events, and each event travels under one batch id.
    std::map<QString, std::vector<QString>> batches;
    std::map<QString, std::set<QString>> keysOfEvent;
    for (const Upload& upload : uploadsOf(service)) {
        const auto [known, fresh] = batches.emplace(upload.key, upload.eventIDs);
        EXPECT_TRUE(fresh || known->second == upload.eventIDs) << "batch " << upload.key.toStdString() << " changed";
        for (const QString& id : upload.eventIDs)
            keysOfEvent[id].insert(upload.key);
    }
    for (const QString& id : everRecorded)
        EXPECT_EQ(keysOfEvent[id].size(), 1u) << "event " << id.toStdString();
    EXPECT_EQ(keysOfEvent.size(), everRecorded.size());
    EXPECT_GE(everRecorded.size(), std::size_t(killsAfterRecording));
    RecordProperty("kills", kills);
    RecordProperty("events", int(everRecorded.size()));
    RecordProperty("batches", int(batches.size()));
    std::printf("offline loss: %d kills survived, %zu events, %zu batches, %zu uploads\n", kills, everRecorded.size(),
        batches.size(), uploadsOf(service).size());
}
