// parseLRC on one line of many tags: the time should grow with the tag count, not its square.
#include "library/LyricLine.h"

#include <benchmark/benchmark.h>

namespace {

void parseTaggedLine(benchmark::State& state)
{
    QString text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += QStringLiteral("[%1:00]").arg(i % 60);
    text += QStringLiteral("歌");
    for (auto _ : state)
        benchmark::DoNotOptimize(karvel::parseLRC(text));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(parseTaggedLine)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
