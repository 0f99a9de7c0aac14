// The library screen of the application over a library of 2,000 tracks, offscreen.
// First frame: the program starts itself again as the application would start (same setup,
// same main QML, the library file this benchmark wrote in its data folder) and the time from
// starting that process until its window swaps its first frame is taken. Scrolling: the same
// window in this process, flung through the whole list one 60 Hz step at a time, each step
// timed from the scroll until its frame is swapped.
// With --screenshots <folder> it instead renders each screen a reviewer should look at to a PNG.

#include "app/ApplicationSetup.h"
#include "shared/FileServices.h"
#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "shared/Uuid.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Karvel_AppPlugin)

namespace {

using namespace karvel;

const QUrl applicationQml(QStringLiteral("qrc:/qt/qml/Karvel/App/MusicApp.qml"));

struct Stores {
    Library* library;
    PlaylistStore* playlists;
};

Track makeTrack(int index)
{
    static const QStringList artists{QStringLiteral("ヨルシカ"), QStringLiteral("YOASOBI"), QString(), QStringLiteral("スピッツ")};
    Track track;
    track.id = makeUuid();
    track.title = QStringLiteral("練習曲 %1 — 夜に駆ける").arg(index + 1);
    const QString artist = artists[index % artists.size()];
    if (!artist.isEmpty())
        track.artist = artist;
    track.duration = 60 + (index * 37) % 300 + 0.5;
    track.kind = index % 7 == 3 ? MediaKind::video : MediaKind::audio;
    if (index % 3 == 0)
        track.lyricsLRC = QStringLiteral("[00:01.00]歌詞");
    track.addedAt = Timestamp::now();
    track.modifiedAt = track.addedAt;
    return track;
}

// Writes the library and playlist files through the stores, as an application run would
// have left them.
void writeStores(const QString& folder, int trackCount, int playlistCount)
{
    Library writer(folder);
    QList<Track> tracks;
    for (int i = 0; i < trackCount; ++i)
        tracks.append(makeTrack(i));
    writer.setTracks(tracks);
    writer.save();
    PlaylistStore playlists(folder);
    const QStringList names{QStringLiteral("朝の発声"), QStringLiteral("ライブ本番"), QStringLiteral("耳コピ中")};
    for (int i = 0; i < playlistCount; ++i) {
        playlists.createPlaylist(names[i % names.size()]);
        for (int t = i; t < std::min<int>(trackCount, i + 4); ++t)
            playlists.addTrack(tracks[t].id, playlists.playlists().last().id);
    }
}

Stores makeStores(const QString& folder, int trackCount, int playlistCount)
{
    writeStores(folder, trackCount, playlistCount);
    return {new Library(folder), new PlaylistStore(folder)};
}

void waitForFrame(QQuickWindow* window)
{
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window->requestUpdate();
    loop.exec();
}

// Runs the event loop until the window has drawn nothing for a while, so late work such as
// image loading is done before anything is timed or grabbed.
void settle(QQuickWindow* window)
{
    QElapsedTimer quiet;
    quiet.start();
    const QMetaObject::Connection connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&quiet] { quiet.restart(); });
    QElapsedTimer total;
    total.start();
    while (quiet.elapsed() < 200 && total.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QObject::disconnect(connection);
}

QQuickWindow* loadApplicationWindow(QQmlApplicationEngine& engine)
{
    engine.load(applicationQml);
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        qFatal("the application window did not load");
    return window;
}

QQuickWindow* showScene(QQmlApplicationEngine& engine, const QString& scene, const Stores& stores,
                        const QString& trackID, const QString& playlistID)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/karvel/bench/Scenes.qml")));
    auto* window = qobject_cast<QQuickWindow*>(component.createWithInitialProperties({
        {QStringLiteral("scene"), scene},
        {QStringLiteral("library"), QVariant::fromValue<QObject*>(stores.library)},
        {QStringLiteral("playlistStore"), QVariant::fromValue<QObject*>(stores.playlists)},
        {QStringLiteral("trackID"), trackID},
        {QStringLiteral("playlistID"), playlistID},
    }));
    if (!window)
        qFatal("%s", qPrintable(component.errorString()));
    return window;
}

int renderScreenshots(const QString& root, const QString& outputFolder)
{
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QDir().mkpath(outputFolder);
    const Stores full = makeStores(root + QStringLiteral("/full"), 12, 3);
    const Stores empty = makeStores(root + QStringLiteral("/empty"), 0, 0);
    const QString trackID = uuidText(full.library->tracks().first().id);
    const QString playlistID = uuidText(full.playlists->playlists().first().id);

    const struct {
        const char* file;
        const char* scene;
        const Stores* stores;
    } shots[] = {
        {"library.png", "library", &full},
        {"library-empty.png", "library", &empty},
        {"track-editor.png", "editor", &full},
        {"playlists.png", "playlists", &full},
        {"playlist-detail.png", "playlistDetail", &full},
        {"add-to-playlist.png", "addToPlaylist", &full},
    };
    for (const auto& shot : shots) {
        QQuickWindow* window = showScene(engine, QString::fromLatin1(shot.scene), *shot.stores, trackID, playlistID);
        settle(window);
        const QString path = outputFolder + QStringLiteral("/") + QString::fromLatin1(shot.file);
        if (!window->grabWindow().save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        delete window;
    }
    return 0;
}

double processorMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The child of a first-frame run: starts like the application and reports, in ms since main,
// when the setup was done, when the window was created and when its first frame was swapped,
// then the processor time it had used by then. That last figure hardly changes when other
// work shares the machine, unlike the wall-clock ones.
int showFirstFrame(const QElapsedTimer& sinceMain)
{
    const double setupDone = sinceMain.nsecsElapsed() / 1e6;
    double created = 0;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &engine, [&](QObject* object) {
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (!window)
            qFatal("the application window did not load");
        created = sinceMain.nsecsElapsed() / 1e6;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            std::printf("first-frame %.1f %.1f %.1f %.1f\n", setupDone, created, sinceMain.nsecsElapsed() / 1e6,
                        processorMilliseconds());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }, Qt::DirectConnection);
    });
    engine.load(applicationQml);
    return QGuiApplication::exec();
}

struct FirstFrame {
    double fromProcessStart;
    double setup;
    double created;
    double fromMain;
    double processor;
};

FirstFrame runFirstFrame()
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-frame")});
    QByteArray line;
    while (!line.startsWith("first-frame") && child.waitForReadyRead(30000)) {
        while (child.canReadLine() && !line.startsWith("first-frame"))
            line = child.readLine();
    }
    const double fromProcessStart = clock.nsecsElapsed() / 1e6;
    child.waitForFinished(30000);
    const QList<QByteArray> fields = line.trimmed().split(' ');
    if (fields.size() != 5)
        qFatal("the first-frame run reported nothing");
    return {fromProcessStart, fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble(), fields[4].toDouble()};
}

void measureFirstFrame(int runs)
{
    std::vector<double> totals;
    std::vector<double> processor;
    for (int run = 0; run < runs; ++run) {
        const FirstFrame frame = runFirstFrame();
        std::printf("  run %d: process start to first frame %.1f ms; from main: setup %.1f, window created %.1f, "
                    "first frame %.1f ms; processor time %.1f ms\n",
                    run + 1, frame.fromProcessStart, frame.setup, frame.created, frame.fromMain, frame.processor);
        totals.push_back(frame.fromProcessStart);
        processor.push_back(frame.processor);
    }
    std::sort(totals.begin(), totals.end());
    std::sort(processor.begin(), processor.end());
    std::printf("first frame of the library screen, process start to swap: median %.1f ms, worst %.1f ms over %d runs "
                "(processor time median %.1f ms)\n",
                totals[totals.size() / 2], totals.back(), runs, processor[processor.size() / 2]);
}

void measureScrolling()
{
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow* window = loadApplicationWindow(engine);
    waitForFrame(window);
    settle(window);
    auto* trackList = window->findChild<QQuickItem*>(QStringLiteral("trackList"));
    if (!trackList)
        qFatal("no list view");

    // One 60 Hz frame's worth of a fast fling (about 2,400 px/s) per step, through the list.
    const double step = 40;
    const double end = trackList->property("contentHeight").toDouble() - trackList->height();
    std::vector<double> frames;
    QElapsedTimer clock;
    for (double y = 0; y < end; y += step) {
        clock.restart();
        trackList->setProperty("contentY", y);
        waitForFrame(window);
        frames.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    const auto over = std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 1000.0 / 60; });
    std::printf("scrolled %zu frames: median %.2f ms, p95 %.2f ms, max %.2f ms, over 16.7 ms: %ld\n",
                frames.size(), frames[frames.size() / 2], frames[frames.size() * 95 / 100], frames.back(), long(over));
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    const bool isChild = argc > 1 && qstrcmp(argv[1], "--first-frame") == 0;
    // The child inherits the parent's folders, and with them the library file it wrote.
    std::unique_ptr<QTemporaryDir> root;
    if (!isChild) {
        root = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", (root->path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (root->path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (root->path() + QStringLiteral("/cache")).toUtf8());
        // Qt wants a private runtime folder and warns without one.
        const QString runtime = root->path() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform otherwise waits 5 ms before every requested frame: time that is
    // not the screen's work and that a display's vsync does not add.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");

    QGuiApplication application(argc, argv);
    configureApplication();
    if (isChild)
        return showFirstFrame(sinceMain);

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("screenshots"), QStringLiteral("Render the screens to PNG files in <folder>."), QStringLiteral("folder")});
    parser.addOption({QStringLiteral("tracks"), QStringLiteral("Tracks in the measured library."), QStringLiteral("count"), QStringLiteral("2000")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("First-frame runs."), QStringLiteral("count"), QStringLiteral("5")});
    parser.addHelpOption();
    parser.process(application);

    if (parser.isSet(QStringLiteral("screenshots")))
        return renderScreenshots(root->path(), parser.value(QStringLiteral("screenshots")));

    const int trackCount = parser.value(QStringLiteral("tracks")).toInt();
    QElapsedTimer clock;
    clock.start();
    writeStores(files::applicationSupportDirectory(), trackCount, 3);
    std::printf("library file with %d tracks written: %lld ms\n", trackCount, clock.elapsed());
    measureFirstFrame(parser.value(QStringLiteral("runs")).toInt());
    measureScrolling();
    return 0;
}
