// How long the window's main thread stalls while files are imported, in the running
// application: the real window (offscreen) imports N copies of a 60-minute MP3 through the
// library screen's controller, the road the file dialog takes, while a 1 ms ticker records
// every gap in the event loop. The same files imported the way the screen used to do it (each
// file read and saved on the main thread) are measured in the same run for comparison.
//
//   import_stall_bench [--files N] [--minutes M]

#include "app/ApplicationSetup.h"
#include "library/Library.h"
#include "ui/library/LibraryController.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// The application's QML module is linked statically and must be imported for MusicApp.qml to load.
Q_IMPORT_QML_PLUGIN(Karvel_AppPlugin)

namespace {

using namespace karvel;

// Gaps between ticks of a 1 ms timer, less the 1 ms itself: how long the loop could not run.
class StallMeter {
public:
    // PreciseTimer asks for 1 ms accuracy. Each tick records the time since the previous tick less
    // 1 ms: ticks on time give 0, and a tick 18 ms after the last records 17 ms.
    StallMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_stalls.push_back(double(now - m_last) / 1e6 - 1.0);
            m_last = now;
        });
    }
    // Clears the earlier results so one meter serves both runs. With `m_last` at 0 and the clock
    // just started, the first gap is measured from this call.
    void start()
    {
        m_stalls.clear();
        m_clock.start();
        m_last = 0;
        m_ticker.start();
    }
    void stop() { m_ticker.stop(); }
    double longest() const { return m_stalls.empty() ? 0 : *std::max_element(m_stalls.begin(), m_stalls.end()); }
    // Picks by index p·n, clamped to the last element. With 1000 gaps, p 0.99 picks index 990 and
    // p 0.5 picks index 500. With no gaps it gives 0.
    double percentile(double p) const
    {
        if (m_stalls.empty())
            return 0;
        std::vector<double> sorted = m_stalls;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
    }
    // 16.7 ms is about one frame at 60 Hz.
    int over(double milliseconds) const
    {
        return int(std::count_if(m_stalls.begin(), m_stalls.end(), [=](double s) { return s > milliseconds; }));
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_stalls;
};

// ffmpeg writes a 220 Hz sine of minutes·60 seconds as a stereo 128 kbit/s MP3, overwriting any
// file at the path. It waits with no timeout. It fails if ffmpeg could not start or exited with an
// error.
bool makeLongMp3(const QString& path, int minutes)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=220:sample_rate=44100:duration=%1").arg(minutes * 60),
                  QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-b:a"), QStringLiteral("128k"), path});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

// Runs a nested event loop for the given time, so timers (the meter's ticker among them) and
// queued work run. With 0 it gives the loop a single pass.
void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void print(const char* name, const StallMeter& meter, double seconds)
{
    std::printf("%-28s %8.1f %8.1f %8.1f %8d %8.1f\n", name, meter.longest(), meter.percentile(0.99), meter.percentile(0.5),
                meter.over(16.7), seconds);
}

} // namespace

int main(int argc, char** argv)
{
    // All XDG folders point into the temporary directory, so the application's settings and
    // library stay apart from the user's. The runtime folder is owner-only, as the XDG base
    // directory specification requires.
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root.path() + QStringLiteral("/cache")).toUtf8());
    const QString runtime = root.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Unlike the platform, the audio backend is forced to null even if already set.
    qputenv("KARVEL_AUDIO", "null");

    QGuiApplication application(argc, argv);
    configureApplication();
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("files"), QStringLiteral("Files imported."), QStringLiteral("count"), QStringLiteral("10")});
    parser.addOption({QStringLiteral("minutes"), QStringLiteral("Length of each file."), QStringLiteral("minutes"), QStringLiteral("60")});
    parser.addHelpOption();
    parser.process(application);
    const int fileCount = parser.value(QStringLiteral("files")).toInt();
    const int minutes = parser.value(QStringLiteral("minutes")).toInt();

    const QString media = root.path() + QStringLiteral("/media");
    QDir().mkpath(media);
    const QString original = media + QStringLiteral("/song.mp3");
    std::printf("making a %d-minute MP3...\n", minutes);
    if (!makeLongMp3(original, minutes)) {
        std::fprintf(stderr, "ffmpeg could not make the test file\n");
        return 1;
    }
    QList<QUrl> urls;
    QStringList paths;
    for (int i = 0; i < fileCount; ++i) {
        const QString copy = media + QStringLiteral("/song%1.mp3").arg(i);
        // Copies of one file, so each import has its own path.
        QFile::copy(original, copy);
        urls.append(QUrl::fromLocalFile(copy));
        paths.append(copy);
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Karvel/App/MusicApp.qml")));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    auto* controller = window ? window->findChild<LibraryController*>() : nullptr;
    if (!controller || !controller->library()) {
        std::fprintf(stderr, "the library screen did not load\n");
        return 1;
    }
    // Half a second for start-up work to finish before any stall is measured.
    spin(500);

    std::printf("\nmain-thread stalls while importing %d files of %d minutes, in milliseconds\n", fileCount, minutes);
    std::printf("%-28s %8s %8s %8s %8s %8s\n", "", "longest", "p99", "median", ">16.7", "seconds");

    StallMeter meter;
    QElapsedTimer wall;
    meter.start();
    wall.start();
    controller->importFiles(urls, false);
    // Waits on both the flag and the track count. Polling in 5 ms spins keeps the event loop and
    // the ticker running meanwhile.
    while (controller->isImportingFiles() || controller->library()->count() < fileCount)
        spin(5);
    meter.stop();
    const double oursSeconds = double(wall.elapsed()) / 1000;
    print("the window's import", meter, oursSeconds);
    const double ours = meter.longest();

    // The former road: each file read and saved on the main thread, one per event-loop turn.
    Library& library = *controller->library();
    meter.start();
    wall.start();
    for (const QString& path : paths) {
        library.importAudio(path);
        // One loop turn between files records each file's stall as its own gap instead of one long
        // gap.
        spin(0);
    }
    meter.stop();
    print("read on the main thread", meter, double(wall.elapsed()) / 1000);
    // For example, 12 ms against 240 ms on the main-thread road prints 0.05, and 12 ms against the
    // 20 ms budget prints 0.60.
    std::printf("\nlongest stall: %.2f of the main-thread road's, %.2f of a 20 ms budget\n", ours / meter.longest(), ours / 20.0);
    return 0;
}
