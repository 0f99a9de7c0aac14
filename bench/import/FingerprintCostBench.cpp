// What the fingerprint adds to importing a song: the import of a 128 kb/s MP3 into a library
// (read, probe, tags, bookmark, save) against making its fingerprint (decoding its first two
// minutes), in alternating rounds. The fingerprint is made after the song is in the library, on a
// thread of its own; this is the work it adds. Prints seconds and the ratio; never fails a build.
//
//   import_fingerprint_cost_bench [--minutes M] [--rounds N]

#include "BenchSupport.h"

#include "import/SongFingerprinting.h"
#include "library/Library.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    using namespace karvel;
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
    Library library(folder.filePath(QStringLiteral("support")));
    std::vector<double> imports;
    std::vector<double> fingerprints;
    for (int round = 0; round < rounds; ++round) {
        imports.push_back(bench::wallSeconds([&] { library.importAudio(song); }));
        fingerprints.push_back(bench::wallSeconds([&] { fingerprintOfFile(song); }));
    }
    const double importSeconds = bench::median(imports);
    const double fingerprintSeconds = bench::median(fingerprints);
    std::printf("a %.0f-minute 128 kb/s MP3, median of %d alternating rounds\n", minutes, rounds);
    std::printf("import %.3f s, fingerprint %.3f s: the fingerprint adds %.0f %%\n", importSeconds, fingerprintSeconds,
                100 * fingerprintSeconds / importSeconds);
    return 0;
}
