// Extracting the sound of a long movie into the library's .m4a against ffmpeg doing the same
// (`-vn -c:a copy` for AAC sound, `-vn -c:a aac` for Opus sound) on the same file, measured in
// alternating rounds of the same run. Prints seconds and ratios; never fails a build.
//
//   import_extraction_bench [--minutes M] [--rounds N]

#include "BenchSupport.h"

#include "import/AudioExtraction.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace karvel;

// One test movie: name is the printed label, audioEncoding holds the ffmpeg codec arguments for
// the movie's own sound, and referenceEncoding holds those ffmpeg uses to extract it for
// comparison.
struct Movie {
    const char* name;
    QStringList audioEncoding;
    QStringList referenceEncoding;
};

bool makeMovie(const QString& path, int minutes, const QStringList& audioEncoding)
{
    // Both generated sources get this length in seconds, e.g. 60 minutes gives 3600.
    const QString seconds = QString::number(minutes * 60);
    // A tiny 5 fps test picture keeps making the movie cheap, while the sound is a stereo 48 kHz
    // sine. -shortest ends the file with the shorter stream, and -y lets each movie overwrite the
    // last at the same path.
    return bench::runTool(QStringLiteral("ffmpeg"),
                          QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("testsrc=size=160x90:rate=5:duration=") + seconds, QStringLiteral("-f"),
                                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("sine=frequency=330:sample_rate=48000:duration=") + seconds,
                                      QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                      QStringLiteral("-preset"), QStringLiteral("ultrafast")}
                              + audioEncoding + QStringList{QStringLiteral("-shortest"), path});
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("minutes"), QStringLiteral("Length of each movie."), QStringLiteral("minutes"), QStringLiteral("60")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Alternating rounds."), QStringLiteral("count"), QStringLiteral("3")});
    parser.addHelpOption();
    parser.process(application);
    const int minutes = parser.value(QStringLiteral("minutes")).toInt();
    // Rounds are held at least 1 so the medians have values; minutes is taken as given.
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());

    QTemporaryDir folder;
    // The reference arguments copy AAC sound as it is and encode Opus sound to AAC.
    const Movie movies[]{
        {"H.264 + AAC (stream copy)", {QStringLiteral("-c:a"), QStringLiteral("aac")}, {QStringLiteral("-c:a"), QStringLiteral("copy")}},
        {"H.264 + Opus (AAC encode)", {QStringLiteral("-c:a"), QStringLiteral("libopus")}, {QStringLiteral("-c:a"), QStringLiteral("aac")}},
    };
    std::printf("extracting the sound of %d-minute movies, median of %d alternating rounds\n", minutes, rounds);
    std::printf("%-28s %10s %10s %8s\n", "", "ours (s)", "ffmpeg (s)", "ratio");
    for (const Movie& movie : movies) {
        // Both movies use the same path, so the second one replaces the first.
        const QString path = folder.filePath(QStringLiteral("movie.mkv"));
        if (!makeMovie(path, minutes, movie.audioEncoding)) {
            std::fprintf(stderr, "ffmpeg could not make the movie for %s\n", movie.name);
            return 1;
        }
        std::vector<double> ours;
        std::vector<double> reference;
        // Ours and ffmpeg alternate within each round, so a change in load over the run falls on
        // both.
        for (int round = 0; round < rounds; ++round) {
            QString extracted;
            // The extracted file is removed at once, so rounds don't pile up large files in the
            // folder.
            ours.push_back(bench::wallSeconds([&] { extracted = extractAudio(path); }));
            QFile::remove(extracted);
            // -y lets each round's reference overwrite the same file, which is also removed after
            // timing.
            const QString out = folder.filePath(QStringLiteral("reference.m4a"));
            reference.push_back(bench::wallSeconds([&] {
                bench::runTool(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                                                     QStringLiteral("-y"), QStringLiteral("-i"), path, QStringLiteral("-vn")}
                                                             + movie.referenceEncoding + QStringList{out});
            }));
            QFile::remove(out);
        }
        // The ratio is ours over ffmpeg, so above 1 means our extraction was slower.
        std::printf("%-28s %10.2f %10.2f %8.2f\n", movie.name, bench::median(ours), bench::median(reference), bench::median(ours) / bench::median(reference));
    }
    return 0;
}
