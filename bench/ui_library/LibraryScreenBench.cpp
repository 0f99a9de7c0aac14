// Shows the library screen over 2,000 tracks offscreen and reports the time to its first
// frame and the frame times while scrolling through the list. With --screenshots <folder>
// it instead renders each screen a reviewer should look at to a PNG.

#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "shared/Uuid.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Karvel_AppPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaylistsPlugin)

namespace {

using namespace karvel;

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

// Writes the library file through the store, then opens it again as the application would.
Stores makeStores(const QString& folder, int trackCount, int playlistCount)
{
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

void settle(QQuickWindow* window)
{
    for (int i = 0; i < 10; ++i) {
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
        waitForFrame(window);
    }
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

int renderScreenshots(QQmlApplicationEngine& engine, const QString& root, const QString& outputFolder)
{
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

int measure(QQmlApplicationEngine& engine, const QString& root, int trackCount)
{
    QElapsedTimer clock;
    clock.start();
    const Stores stores = makeStores(root + QStringLiteral("/bench"), trackCount, 3);
    std::printf("library file with %d tracks written and loaded: %lld ms\n", trackCount, clock.elapsed());

    clock.restart();
    QQuickWindow* window = showScene(engine, QStringLiteral("library"), stores, {}, {});
    waitForFrame(window);
    std::printf("first frame of the library screen: %.1f ms\n", clock.nsecsElapsed() / 1e6);
    settle(window);

    auto* trackList = window->findChild<QQuickItem*>(QStringLiteral("trackList"));
    if (!trackList)
        qFatal("no list view");

    // One 60 Hz frame's worth of a fast fling (about 2,400 px/s) per step, through the list.
    const double step = 40;
    const double end = trackList->property("contentHeight").toDouble() - trackList->height();
    std::vector<double> frames;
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
    delete window;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root.path() + QStringLiteral("/cache")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication application(argc, argv);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("screenshots"), QStringLiteral("Render the screens to PNG files in <folder>."), QStringLiteral("folder")});
    parser.addOption({QStringLiteral("tracks"), QStringLiteral("Tracks in the measured library."), QStringLiteral("count"), QStringLiteral("2000")});
    parser.addHelpOption();
    parser.process(application);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (parser.isSet(QStringLiteral("screenshots")))
        return renderScreenshots(engine, root.path(), parser.value(QStringLiteral("screenshots")));
    return measure(engine, root.path(), parser.value(QStringLiteral("tracks")).toInt());
}
