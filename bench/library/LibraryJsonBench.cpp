// Loading and saving a library of 10,000 tracks, the whole-file write every edit makes.
#include "library/Library.h"
#include "shared/Uuid.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds a library of trackCount synthetic tracks in its own subfolder, saves it once and returns
// the folder. Both benchmarks start from this file. Every tenth track also carries lyrics, so some
// records are longer than others.
QString makeLibraryFolder(int trackCount)
{
    // Static, so the root outlives each call and the folders stay readable while the benchmark
    // loops run; it is removed when the program exits.
    static QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/lib%1").arg(trackCount);
    karvel::Library library(folder);
    QList<karvel::Track> tracks;
    tracks.reserve(trackCount);
    for (int i = 0; i < trackCount; ++i) {
        karvel::Track track;
        track.id = karvel::makeUuid();
        // Titles mix Japanese and ASCII, so loading and saving handle multibyte UTF-8 text.
        track.title = QStringLiteral("練習曲 No.%1 / Take %2").arg(i).arg(i % 7);
        track.artist = QStringLiteral("Artist %1").arg(i % 50);
        track.bookmarkData = QStringLiteral(R"({"version":1,"path":"/home/user/Music/Album %1/Song %2.mp3","device":2049,"inode":%3})")
                                 .arg(i % 100).arg(i).arg(1000000 + i).toUtf8();
        track.duration = 180.0 + i % 120 + 0.123;
        track.addedAt = karvel::Timestamp::now();
        track.modifiedAt = track.addedAt;
        if (i % 10 == 0)
            track.lyricsLRC = QStringLiteral("[00:01.00]一行目\n[00:05.50]二行目\n[00:10.00]三行目\n");
        track.fileExtension = QStringLiteral("mp3");
        tracks.append(track);
    }
    library.setTracks(tracks);
    library.save();
    return folder;
}

void loadLibrary(benchmark::State& state)
{
    // Building and the first save happen outside the timed loop.
    const QString folder = makeLibraryFolder(int(state.range(0)));
    for (auto _ : state) {
        // Each iteration constructs a fresh Library from the saved folder, so the load is what is
        // timed. count() is passed to DoNotOptimize so the work is kept.
        karvel::Library library(folder);
        benchmark::DoNotOptimize(library.count());
    }
}

void saveLibrary(benchmark::State& state)
{
    // One library is loaded once; each iteration then rewrites the same 10,000 tracks in full.
    const QString folder = makeLibraryFolder(int(state.range(0)));
    karvel::Library library(folder);
    for (auto _ : state)
        library.save();
}

} // namespace

BENCHMARK(loadLibrary)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(saveLibrary)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
