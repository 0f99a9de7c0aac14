// What the fingerprint adds to importing a song. The import of a 128 kb/s MP3 into a library (read,
// probe, tags, bookmark, save) is the work in the foreground; in the background one pass over the
// song's file (LibraryAnalysis) makes its fingerprint and its analysis from a single decode. The
// fingerprint's cost is the work the pass does on the samples it shares with the analysis (the
// fingerprint's frames, envelope and text), cross-checked by the pass less the same pass for a
// song that already has a fingerprint; it is weighed against the import alone and against the
// import with its background analysis. The fingerprint made apart, decoding the first two minutes
// again, is shown beside it. Alternating
// rounds, CPU seconds (the background thread runs at idle priority, so its wall time says more of
// the machine's load than of its work). Prints seconds and ratios; never fails a build.
//
//   import_fingerprint_cost_bench [--minutes M] [--rounds N]

#include "BenchSupport.h"

#include "analysis/Fingerprint.h"
#include "analysis/MonoDecode.h"
#include "analysis/SongAnalysis.h"
#include "import/LibraryAnalysis.h"
#include "library/Library.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace karvel;

struct Pass {
    double cpuSeconds = 0;
    // From the start of the pass until the practice could be given back; 0 when no fingerprint was made.
    double secondsToFingerprint = 0;
};

// A library of its own holding the song, with the fingerprint given beforehand or not, and a pass of
// the background work over it. Measured from the moment the import has returned.
Pass backgroundPass(const QString& song, const std::optional<QString>& fingerprint)
{
    QTemporaryDir support;
    Library library(support.path());
    LibraryAnalysis analysis(library);
    library.importAudio(song);
    if (fingerprint)
        library.setFingerprint(library.tracks().last().id, *fingerprint);
    Pass pass;
    QElapsedTimer clock;
    QObject::connect(&analysis, &LibraryAnalysis::importedSongFingerprinted, [&] { pass.secondsToFingerprint = clock.elapsed() / 1000.0; });
    const double cpuBefore = bench::processCpuSeconds();
    clock.start();
    QTest::qWaitFor([&] { return !analysis.isBusy(); }, 600000);
    pass.cpuSeconds = bench::processCpuSeconds() - cpuBefore;
    return pass;
}

double threadCpuSeconds(const std::function<void()>& work)
{
    const double before = bench::threadCpuSeconds();
    work();
    return bench::threadCpuSeconds() - before;
}

double percent(double part, double whole)
{
    return 100 * part / whole;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("minutes"), QStringLiteral("Length of the song."), QStringLiteral("minutes"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Alternating rounds."), QStringLiteral("count"), QStringLiteral("5")});
    parser.addHelpOption();
    parser.process(application);
    const double minutes = parser.value(QStringLiteral("minutes")).toDouble();
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());

    QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("song.mp3"));
    if (!bench::makeSong(song, minutes * 60, 44100, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k")})) {
        std::fprintf(stderr, "ffmpeg could not make the song\n");
        return 1;
    }
    const QString fingerprint = fingerprintOfFile(song);
    const std::vector<float> start = analysis::decodeMono(song, analysis::analysisRate, analysis::fingerprintedSeconds);
    Library library(folder.filePath(QStringLiteral("support")));
    std::vector<double> importWall, importCpu, apart, fromSamples, analysisApart, both, analysisOnly, toFingerprint;
    for (int round = 0; round < rounds; ++round) {
        const double cpuBefore = bench::processCpuSeconds();
        importWall.push_back(bench::wallSeconds([&] { library.importAudio(song); }));
        importCpu.push_back(bench::processCpuSeconds() - cpuBefore);
        apart.push_back(threadCpuSeconds([&] { fingerprintOfFile(song); }));
        fromSamples.push_back(threadCpuSeconds([&] { analysis::fingerprintText(analysis::fingerprintSamples(start)); }));
        analysisApart.push_back(threadCpuSeconds([&] { analysis::analyzeSong(song); }));
        const Pass pass = backgroundPass(song, std::nullopt);
        both.push_back(pass.cpuSeconds);
        toFingerprint.push_back(pass.secondsToFingerprint);
        analysisOnly.push_back(backgroundPass(song, fingerprint).cpuSeconds);
    }
    const double import = bench::median(importCpu);
    const double analysis = bench::median(analysisOnly);
    const double pass = bench::median(both);
    const double added = bench::median(fromSamples);
    const double fingerprintApart = bench::median(apart);
    std::printf("a %.0f-minute 128 kb/s MP3, median of %d alternating rounds, CPU seconds\n", minutes, rounds);
    std::printf("import (foreground)                     %7.3f s  (wall %.3f s)\n", import, bench::median(importWall));
    std::printf("background pass, analysis only          %7.3f s\n", analysis);
    std::printf("background pass, fingerprint + analysis %7.3f s  (fingerprint told after %.3f s wall)\n", pass,
                bench::median(toFingerprint));
    std::printf("  the pass less the analysis alone      %7.3f s\n", pass - analysis);
    std::printf("  the fingerprint's own work in it      %7.3f s  (frames, envelope, text from the shared samples)\n", added);
    std::printf("fingerprint made apart (own decode)     %7.3f s;  analysis made apart %.3f s\n", fingerprintApart,
                bench::median(analysisApart));
    std::printf("\nthe fingerprint in the single pass adds %.0f %% to the import alone, %.1f %% to the import with its analysis\n",
                percent(added, import), percent(added, import + analysis));
    std::printf("made apart it added %.0f %% to the import alone, %.1f %% to the import with its analysis\n",
                percent(fingerprintApart, import), percent(fingerprintApart, import + analysis));
    return 0;
}
