// The video player's figures on a generated 1080p H.264 movie:
//  - process CPU of our player road (VideoPlayerSession on libmpv with the options the screen
//    uses, picture to vo=null: the real render path needs OpenGL, which the offscreen platform
//    lacks) against the `mpv --vo=null` program playing the same span of the same file, at 1x
//    and 2x, in alternating rounds;
//  - A-B loop wraps: how far past B the 0.1 s tick lets playback run, and how long the exact seek
//    back takes until the position reads A and until mpv has finished seeking and plays from A.
//    An exact seek decodes from the key frame before A, so the movie's key-frame interval
//    (--gop, in frames at 30 per second) decides much of it.
// Prints figures and ratios; never fails a build.
//
//   playback_video_bench [--seconds S] [--rounds R] [--wraps W] [--gop FRAMES]

#include "BenchSupport.h"

#include "library/Library.h"
#include "playback/ui/MpvLibrary.h"
#include "playback/ui/VideoPlayerSession.h"
#include "shared/Uuid.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace karvel;

double worst(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

bool makeMovie(const QString& path, int seconds, int gop)
{
    const QString length = QString::number(seconds);
    return bench::runTool(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=") + length,
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=48000:duration=") + length, QStringLiteral("-ac"), QStringLiteral("2"),
                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                           QStringLiteral("-g"), QString::number(gop),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                           QStringLiteral("-shortest"), path});
}

// Runs the event loop until `done` holds, looking each time the session publishes its state
// (every 0.1 s tick), so the waiting adds no work of its own.
bool waitForSession(VideoPlayerSession& session, const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    const QMetaObject::Connection looking = QObject::connect(&session, &VideoPlayerSession::stateChanged, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    QObject::disconnect(looking);
    return done();
}

void openSession(VideoPlayerSession& session, Library& library, const QUuid& trackID, double speed)
{
    session.setVideoOutput(QStringLiteral("null"));
    session.setLibrary(&library);
    session.setTrackID(uuidText(trackID));
    session.chooseSpeed(speed);
    session.setShown(true);
}

// CPU seconds of this process while our player plays the span from 0 to `mediaSeconds`.
double playOurs(Library& library, const QUuid& trackID, double speed, double mediaSeconds)
{
    const double before = bench::processCpuSeconds();
    VideoPlayerSession session;
    openSession(session, library, trackID, speed);
    if (!waitForSession(session, [&] { return session.currentTime() >= mediaSeconds; }, int(mediaSeconds / speed * 1000) + 20000))
        std::fprintf(stderr, "our player did not reach %.0f s\n", mediaSeconds);
    session.setShown(false);
    return bench::processCpuSeconds() - before;
}

double playReference(const QString& movie, double speed, double mediaSeconds)
{
    const double before = bench::processCpuSeconds();
    if (!bench::runTool(QStringLiteral("mpv"),
                        {QStringLiteral("--no-config"), QStringLiteral("--really-quiet"), QStringLiteral("--vo=null"), QStringLiteral("--ao=null"),
                         QStringLiteral("--hwdec=no"), QStringLiteral("--audio-pitch-correction=yes"), QStringLiteral("--hr-seek=yes"),
                         QStringLiteral("--speed=%1").arg(speed), QStringLiteral("--end=%1").arg(mediaSeconds), movie}))
        std::fprintf(stderr, "mpv failed (is it installed?)\n");
    return bench::processCpuSeconds() - before;
}

struct Wrap {
    double overshootMs;  // from the position passing B to the tick that sends it back
    double atAMs;        // from that tick to the position reading A
    double seekedMs;     // from that tick to mpv having finished the seek, playing from A
};

bool isSeeking(const VideoPlayerSession& session)
{
    int seeking = 1;
    mpvLibrary()->getProperty(session.player()->handle().get(), "seeking", MPV_FORMAT_FLAG, &seeking);
    return seeking != 0;
}

std::vector<Wrap> measureWraps(Library& library, const QUuid& trackID, int wraps)
{
    VideoPlayerSession session;
    openSession(session, library, trackID, 1.0);
    waitForSession(session, [&] { return session.currentTime() > 0.5; }, 20000);
    session.seek(10.0);
    waitForSession(session, [&] { return session.currentTime() >= 10.0 && session.currentTime() < 10.5; }, 5000);
    session.setA();
    waitForSession(session, [&] { return session.currentTime() >= *session.loopStart() + 1.0; }, 5000);
    session.setB();
    const double a = session.loopStart().value_or(0);
    const double b = session.loopEnd().value_or(0);

    enum class Phase { toB, toTick, toA, toSeekDone } phase = Phase::toB;
    QElapsedTimer clock;
    clock.start();
    double passedB = 0;
    double tick = 0;
    double atA = 0;
    std::vector<Wrap> measured;
    QEventLoop loop;
    const auto now = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    QObject::connect(&session, &VideoPlayerSession::stateChanged, &loop, [&] {
        if ((phase == Phase::toB || phase == Phase::toTick) && session.currentTime() >= b) {
            tick = now();
            if (phase == Phase::toB)
                passedB = tick;
            phase = Phase::toA;
        }
    });
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const std::optional<double> position = session.player()->timePosition();
        if (!position)
            return;
        if (phase == Phase::toB && *position >= b) {
            passedB = now();
            phase = Phase::toTick;
        } else if (phase == Phase::toA && *position < b - 0.05) {
            atA = now();
            phase = Phase::toSeekDone;
        } else if (phase == Phase::toSeekDone && !isSeeking(session) && *position < b) {
            measured.push_back({tick - passedB, atA - tick, now() - tick});
            phase = Phase::toB;
            if (int(measured.size()) == wraps)
                loop.quit();
        }
    });
    poll.start();
    QTimer::singleShot(int((b - a) * 1000 + 500) * (wraps + 2), &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("A-B loop of %.2f s (A %.2f, B %.2f), %zu wraps\n", b - a, a, b, measured.size());
    return measured;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    qputenv("KARVEL_AUDIO", "null");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", folder.path().toUtf8());
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Media seconds played per measurement."), QStringLiteral("s"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Alternating rounds per speed."), QStringLiteral("count"), QStringLiteral("2")});
    parser.addOption({QStringLiteral("wraps"), QStringLiteral("Loop wraps measured."), QStringLiteral("count"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("gop"), QStringLiteral("Key-frame interval of the movie, in frames."), QStringLiteral("frames"), QStringLiteral("30")});
    parser.addHelpOption();
    parser.process(application);
    const double seconds = parser.value(QStringLiteral("seconds")).toDouble();
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());
    const int wraps = std::max(1, parser.value(QStringLiteral("wraps")).toInt());
    const int gop = std::max(1, parser.value(QStringLiteral("gop")).toInt());

    const QString movie = folder.filePath(QStringLiteral("movie.mp4"));
    std::printf("making a 60 s 1920x1080 30 fps H.264/AAC movie, a key frame every %d frames...\n", gop);
    std::fflush(stdout);
    if (!makeMovie(movie, 60, gop)) {
        std::fprintf(stderr, "ffmpeg could not make the movie\n");
        return 1;
    }
    Library library(folder.filePath(QStringLiteral("library")));
    library.importVideo(movie);
    const QUuid trackID = library.tracks().last().id;

    std::printf("playing %.0f media seconds, process CPU seconds, median of %d alternating rounds\n", seconds, rounds);
    std::printf("%-6s %10s %10s %8s\n", "speed", "ours", "mpv", "ratio");
    for (const double speed : {1.0, 2.0}) {
        std::vector<double> ours;
        std::vector<double> reference;
        for (int round = 0; round < rounds; ++round) {
            ours.push_back(playOurs(library, trackID, speed, seconds));
            reference.push_back(playReference(movie, speed, seconds));
        }
        std::printf("%-6s %10.2f %10.2f %8.2f   (goal <= 1.2)\n", speed == 1.0 ? "1x" : "2x", bench::median(ours), bench::median(reference),
                    bench::median(ours) / bench::median(reference));
        std::fflush(stdout);
    }

    const std::vector<Wrap> measured = measureWraps(library, trackID, wraps);
    if (measured.empty())
        return 1;
    std::vector<double> overshoot;
    std::vector<double> atA;
    std::vector<double> seeked;
    for (const Wrap& wrap : measured) {
        overshoot.push_back(wrap.overshootMs);
        atA.push_back(wrap.atAMs);
        seeked.push_back(wrap.seekedMs);
    }
    std::printf("  past B before the tick sends it back: median %.0f ms, worst %.0f ms (the 0.1 s tick allows up to 100 ms)\n",
                bench::median(overshoot), worst(overshoot));
    std::printf("  tick to position at A:                median %.1f ms, worst %.1f ms\n", bench::median(atA), worst(atA));
    std::printf("  tick to seek done, playing from A:    median %.1f ms, worst %.1f ms (goal <= 50 ms)\n", bench::median(seeked), worst(seeked));
    return 0;
}
