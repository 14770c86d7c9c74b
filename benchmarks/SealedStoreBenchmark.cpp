#include "JsonCoders.h"
#include "OfflineTrackingState.h"
#include "OfflineTrackingStore.h"
#include "PrivateFile.h"
#include "SealedBox.h"
#include "SecureRandom.h"
#include "ServerSnapshot.h"
#include "TrackerStateFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>

// What keeping the offline state sealed costs: a save and a load of a 1 MB state through the
// store (JSON coding, the key, the seal and the atomic file write and read) against the bare
// work underneath, an AES-256-GCM seal and open of the same bytes plus one atomic write and one
// read of a file that size. The store should stay within twice the bare figure; the JSON-only
// figure shows how much of the store's time is the record's coding rather than the sealing, and
// the Qt-only figure (parsing the same text and writing it out again, with no record) is the
// least any coding of this format through Qt's JSON can cost.

namespace {

using namespace tallyfern;

const QString owner = QStringLiteral("https://app.tallyfern.example|benchmark-owner");
const QByteArray key(32, '\x42');
constexpr qsizetype targetSize = 1'000'000;

OfflineTrackingState stateOf(int entryCount)
{
    const Instant now = Instant::fromUnix(1'733'991'720);
    const ServerSnapshot wire = JsonDecoder::timeTracker().decode<ServerSnapshot>(trackerStateFixture(entryCount));
    return OfflineTrackingState::baseline(wire.domainSnapshot(now), {}, now);
}

// A state whose sealed JSON is about 1 MB.
const OfflineTrackingState& state()
{
    static const OfflineTrackingState value = [] {
        int entries = 200;
        for (int pass = 0; pass < 2; ++pass) {
            const qsizetype size = JsonEncoder::platformDefault().encode(stateOf(entries)).size();
            entries = int(entries * targetSize / size);
        }
        return stateOf(entries);
    }();
    return value;
}

const QByteArray& stateJson()
{
    static const QByteArray bytes = JsonEncoder::platformDefault().encode(state());
    return bytes;
}

QTemporaryDir& folder()
{
    static QTemporaryDir directory;
    if (!directory.isValid())
        throw std::runtime_error("no temporary folder");
    return directory;
}

void throughTheStore(benchmark::State& benchmarkState)
{
    const OfflineTrackingStore store(folder().filePath(QStringLiteral("store")), key);
    for (auto _ : benchmarkState) {
        store.saveValue(state(), owner);
        std::optional<OfflineTrackingState> loaded = store.loadValue<OfflineTrackingState>(owner);
        benchmark::DoNotOptimize(loaded);
    }
    benchmarkState.counters["json_bytes"] = double(stateJson().size());
    benchmarkState.SetBytesProcessed(qint64(benchmarkState.iterations()) * stateJson().size() * 2);
}

void bareSealAndFile(benchmark::State& benchmarkState)
{
    const QString path = folder().filePath(QStringLiteral("bare.sealed"));
    const QByteArray associatedData = owner.toUtf8();
    SystemSecureRandom random;
    for (auto _ : benchmarkState) {
        const std::optional<QByteArray> box = SealedBox::seal(stateJson(), key, associatedData, random);
        if (!box || PrivateFile::write(path, *box))
            benchmarkState.SkipWithError("the seal or the write failed");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            benchmarkState.SkipWithError("the read failed");
        std::optional<QByteArray> plain = SealedBox::open(file.readAll(), key, associatedData);
        benchmark::DoNotOptimize(plain);
    }
    benchmarkState.counters["json_bytes"] = double(stateJson().size());
    benchmarkState.SetBytesProcessed(qint64(benchmarkState.iterations()) * stateJson().size() * 2);
}

// The share of the store's figure that is the record's own JSON coding, for reading the ratio.
void jsonCodingOnly(benchmark::State& benchmarkState)
{
    for (auto _ : benchmarkState) {
        const QByteArray json = JsonEncoder::platformDefault().encode(state());
        OfflineTrackingState decoded = JsonDecoder::platformDefault().decode<OfflineTrackingState>(json);
        benchmark::DoNotOptimize(decoded);
    }
    benchmarkState.counters["json_bytes"] = double(stateJson().size());
}

// Qt's own parse and write of the same text: the floor under jsonCodingOnly.
void qtJsonTextOnly(benchmark::State& benchmarkState)
{
    for (auto _ : benchmarkState) {
        const QJsonDocument document = QJsonDocument::fromJson(stateJson());
        QByteArray json = document.toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(json);
    }
    benchmarkState.counters["json_bytes"] = double(stateJson().size());
}

} // namespace

BENCHMARK(qtJsonTextOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(jsonCodingOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(bareSealAndFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(throughTheStore)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
