// Records timer commands through the offline layer against a service and uploads them, in a
// loop, until it is killed. Used by the loss test, which kills it at random points and checks
// that no recorded event is lost or counted twice; never shipped.
//
// offline-loss <service address> <store folder> record|sync
// Prints "recorded <event id>..." once a command's events are sealed. Recording keeps refreshes
// overlapping with each other and with the commands. In "sync" mode it uploads
// what is pending once and exits 0 when nothing is left pending.

#include "EventLoopTurn.h"
#include "HTTPTimeTrackerAPI.h"
#include "OfflineTrackingAPI.h"
#include "Spawn.h"
#include "SystemClock.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>

#include <cstdio>

using namespace tallyfern;

namespace {

const QString kOwner = QStringLiteral("loss-test|user");

QSet<QString> pendingIDs(const OfflineTrackingAPI& api)
{
    QSet<QString> ids;
    for (const OfflineEvent& event : api.status().events)
        ids.insert(event.id);
    return ids;
}

// Prints the events the last command added.
void report(const OfflineTrackingAPI& api, const QSet<QString>& before)
{
    QStringList added;
    for (const OfflineEvent& event : api.status().events) {
        if (!before.contains(event.id))
            added.append(event.id);
    }
    std::printf("recorded %s\n", qPrintable(added.join(QLatin1Char(' '))));
    std::fflush(stdout);
}

// Whether the upload and the fetch went through.
QCoro::Task<bool> syncOnce(OfflineTrackingAPI& api)
{
    try {
        co_await api.snapshot();
        co_return !api.status().syncMessage && !api.status().offline;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sync failed: %s\n", error.what());
        co_return false;
    }
}

QCoro::Task<void> record(OfflineTrackingAPI& api)
{
    const StartTimerRequest request({ .projectID = "p1", .taskID = QString("t1") });
    const QString key = QStringLiteral("unused");
    // Bounded only so that a recorder left behind by a crashed test ends by itself.
    for (int round = 0; round < 100000; ++round) {
        // A refresh left running while the next one and the commands go on, as the model's loop,
        // a stream event and a user's retry can overlap: on the first run, with nothing stored
        // yet, both go to the service; later ones record commands while a batch is uploaded.
        const TaskHandle overlapping = spawn([&api](CancelToken) -> QCoro::Task<void> { co_await syncOnce(api); });
        // A refresh answered from the stored state and the commands finish without waiting:
        // the uploads under way get their turn here.
        co_await nextEventLoopTurn();
        co_await syncOnce(api);
        QSet<QString> before = pendingIDs(api);
        const TimeEntry started = co_await api.start(request, key);
        report(api, before);
        before = pendingIDs(api);
        co_await api.stop(started.id, key);
        report(api, before);
        // Every other round lets the overlapping refresh end, so that receipts also come back
        // between commands and the events recorded meanwhile go out as batches of their own.
        while (round % 2 == 1 && !overlapping.isFinished())
            co_await nextEventLoopTurn();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: offline-loss <service address> <store folder> record|sync\n", stderr);
        return 2;
    }
    const bool syncOnly = arguments[3] == QLatin1String("sync");
    SystemClock clock;
    SystemUuidSource uuids;
    HTTPTimeTrackerAPI http(QUrl(arguments[1]), QStringLiteral("token"), nullptr, false, { clock, uuids });
    OfflineTrackingAPI api(http, OfflineTrackingStore(arguments[2], QByteArray(32, 'k')), clock, uuids);
    api.setOwner(kOwner, 1);
    spawn([&](CancelToken) -> QCoro::Task<void> {
        int status = 0;
        try {
            if (syncOnly) {
                const bool synced = co_await syncOnce(api);
                status = synced && api.status().pending == 0 ? 0 : 1;
            } else {
                co_await record(api);
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "failed: %s\n", error.what());
            status = 1;
        }
        QCoreApplication::exit(status);
    });
    return app.exec();
}
