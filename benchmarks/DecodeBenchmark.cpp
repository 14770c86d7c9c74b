#include "JsonCoders.h"
#include "ServerSnapshot.h"
#include "TrackerStateFixture.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

// How much reading the tracker state costs over parsing its JSON: the client decodes the answer
// into wire records and converts them into the domain snapshot, which should stay within a small
// multiple of the bare parse.

namespace {

using namespace tallyfern;

const QByteArray& fixture()
{
    static const QByteArray bytes = trackerStateFixture(10'000);
    return bytes;
}

// The first decode with settings builds the process-wide list of known time zones, which takes
// longer than the decode itself; every benchmark starts after it.
void warmUp(const OrganizationTimeSettings& settings)
{
    static const bool done = [&settings] {
        benchmark::DoNotOptimize(JsonDecoder::timeTracker(settings).decode<ServerSnapshot>(fixture()));
        return true;
    }();
    benchmark::DoNotOptimize(done);
}

void bareParse(benchmark::State& state)
{
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(fixture());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * fixture().size());
}

void decodeAndConvert(benchmark::State& state)
{
    const Instant now = Instant::fromUnix(1'733'991'720);
    const OrganizationTimeSettings settings(QStringLiteral("Europe/Berlin"), 1);
    warmUp(settings);
    for (auto _ : state) {
        const ServerSnapshot wire = JsonDecoder::timeTracker(settings).decode<ServerSnapshot>(fixture());
        TrackerSnapshot snapshot = wire.domainSnapshot(now);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * fixture().size());
}

void decodeOnly(benchmark::State& state)
{
    const OrganizationTimeSettings settings(QStringLiteral("Europe/Berlin"), 1);
    warmUp(settings);
    for (auto _ : state) {
        ServerSnapshot wire = JsonDecoder::timeTracker(settings).decode<ServerSnapshot>(fixture());
        benchmark::DoNotOptimize(wire);
    }
}

} // namespace

BENCHMARK(decodeOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(bareParse)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(decodeAndConvert)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
