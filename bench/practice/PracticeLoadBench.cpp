// Loading 100,000 saved loops, the practice memory of a learner who keeps many per song; the
// load should stay within 30 ms.
#include "practice/PracticeMemory.h"
#include "shared/Uuid.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString makeLoopsFolder(int loopCount)
{
    static QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/loops%1").arg(loopCount);
    karvel::RecordStore<karvel::SavedLoop> store(folder, karvel::loopRecordFormat(), {});
    QList<karvel::SavedLoop> loops;
    loops.reserve(loopCount);
    QList<QUuid> songs;
    for (int i = 0; i < loopCount / 20; ++i)
        songs.append(karvel::makeUuid());
    for (int i = 0; i < loopCount; ++i) {
        const double start = 10.0 + (i % 200) * 1.375;
        const karvel::Timestamp now = karvel::Timestamp::now();
        loops.append({karvel::makeUuid(), songs.at(i % songs.size()), QStringLiteral("ループ %1").arg(i % 20 + 1), start,
                      start + 4.25, now, now});
    }
    store.replaceRecords(loops);
    return folder;
}

void loadLoops(benchmark::State& state)
{
    const QString folder = makeLoopsFolder(int(state.range(0)));
    // What a learner waits for at start-up is the load; the store is freed only when the
    // program ends.
    for (auto _ : state) {
        auto store = std::make_unique<karvel::RecordStore<karvel::SavedLoop>>(folder, karvel::loopRecordFormat(),
                                                                               karvel::RecordStore<karvel::SavedLoop>::ChangeListener{});
        benchmark::DoNotOptimize(store->records().size());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(loadLoops)->Arg(100000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
