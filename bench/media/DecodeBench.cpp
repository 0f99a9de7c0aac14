// Times decodeAudio against `ffmpeg -i FILE -f f32le -y /dev/null` on five-minute files and prints
// the ratio per format (ours / ffmpeg; below 1 is faster). Not a test: it never fails a build.
#include "media/MediaServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Each format is decoded this many times by decodeAudio and by the tool, and the median of each
// side is printed.
constexpr int runs = 5;

// Runs ffmpeg without stdin, with errors only, overwriting any output, and waits with no time
// limit. It returns true only on a normal exit with code 0. A program that cannot start makes
// waitForFinished return false.
bool runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Five minutes of a chord over quiet noise: enough detail that the lossless coder has real work.
bool makeSong(const QString& path, const QStringList& codecArguments)
{
    // The left channel is three sines and the right two, for 300 s at 44.1 kHz. The second input
    // is noise made stereo and added with normalize=0, so the chord keeps its written levels.
    const QString source = QStringLiteral("aevalsrc=0.3*sin(2*PI*220*t)+0.2*sin(2*PI*277.18*t)+0.2*sin(2*PI*329.63*t)|"
                                          "0.3*sin(2*PI*220*t+1)+0.2*sin(2*PI*554.37*t):s=44100:d=300");
    return runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-f"),
                                 QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anoisesrc=d=300:a=0.05:r=44100"),
                                 QStringLiteral("-filter_complex"), QStringLiteral("[1]aformat=channel_layouts=stereo[n];[0][n]amix=normalize=0")}
                     + codecArguments + QStringList{path});
}

struct Cost {
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

// Counts this process plus the children it has already waited for. An ffmpeg run therefore shows
// in the total once QProcess has reaped it, while decodeAudio counts under this process itself.
double cpuSecondsSoFar()
{
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

// Wall time comes from a monotonic timer and CPU time from the difference around the same call.
Cost measure(const std::function<void()>& work)
{
    const double cpuBefore = cpuSecondsSoFar();
    QElapsedTimer timer;
    timer.start();
    work();
    return {double(timer.nsecsElapsed()) / 1e9, cpuSecondsSoFar() - cpuBefore};
}

// Finds the wall and CPU medians separately, each with its own nth_element, so the two values may
// come from different runs. With 5 runs the middle is index 2. The vector is taken by value, so
// the caller's order is untouched. It must not be empty.
Cost median(std::vector<Cost> costs)
{
    const auto middle = costs.begin() + std::ptrdiff_t(costs.size() / 2);
    std::nth_element(costs.begin(), middle, costs.end(), [](const Cost& a, const Cost& b) { return a.wallSeconds < b.wallSeconds; });
    const double wall = middle->wallSeconds;
    std::nth_element(costs.begin(), middle, costs.end(), [](const Cost& a, const Cost& b) { return a.cpuSeconds < b.cpuSeconds; });
    return {wall, middle->cpuSeconds};
}

struct Format {
    const char* name;
    const char* fileName;
    QStringList codecArguments;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const std::vector<Format> formats{
        {"MP3", "song.mp3", {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k")}},
        {"FLAC", "song.flac", {QStringLiteral("-c:a"), QStringLiteral("flac")}},
        {"M4A", "song.m4a", {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k")}},
    };

    std::printf("median of %d runs, taken in turns; ratio = decodeAudio / ffmpeg (below 1: faster)\n", runs);
    std::printf("%-5s %10s %10s %7s   %10s %10s %7s\n", "", "wall ours", "ffmpeg", "ratio", "cpu ours", "ffmpeg", "ratio");
    for (const Format& format : formats) {
        const QString path = folder.filePath(QString::fromLatin1(format.fileName));
        // A format the local ffmpeg cannot encode is reported and skipped; the other formats still
        // run.
        if (!makeSong(path, format.codecArguments)) {
            std::printf("%-5s could not be generated with the ffmpeg tool\n", format.name);
            continue;
        }
        std::vector<Cost> ours;
        std::vector<Cost> tool;
        bool toolSucceeded = true;
        // Taken in turns, so that load from elsewhere on the machine falls on both alike.
        for (int run = 0; run < runs; ++run) {
            ours.push_back(measure([&] { karvel::media::decodeAudio(path); }));
            tool.push_back(measure([&] {
                // Once any tool run fails, toolSucceeded stays false. The row is still printed,
                // with a note.
                toolSucceeded = runFfmpeg({QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("/dev/null")}) && toolSucceeded;
            }));
        }
        const Cost ourMedian = median(ours);
        const Cost toolMedian = median(tool);
        // Example: ours 0.80 s against ffmpeg 1.00 s prints 0.800, which is faster.
        std::printf("%-5s %9.3fs %9.3fs %7.3f   %9.3fs %9.3fs %7.3f%s\n", format.name, ourMedian.wallSeconds, toolMedian.wallSeconds,
                    ourMedian.wallSeconds / toolMedian.wallSeconds, ourMedian.cpuSeconds, toolMedian.cpuSeconds,
                    ourMedian.cpuSeconds / toolMedian.cpuSeconds, toolSucceeded ? "" : "  (ffmpeg failed)");
    }
    return 0;
}
