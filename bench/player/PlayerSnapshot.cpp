// Renders the player screen for a reviewer (--png) or measures its cost while playing (--measure).
//
//   player_snapshot --audio song.wav [--lyrics song.lrc] [--tools open|closed] --png out.png
//   player_snapshot --audio long.wav --lyrics song.lrc --tools open --measure 20

#include "ui/kit/UiSetup.h"
#include "ui/playback/PlaybackRequest.h"
#include "ui/playback/PlayerSession.h"
#include "library/Library.h"
#include "shared/EventLoopWait.h"
#include "shared/UserDefaults.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <cstdio>

// The QML plugins are linked statically, so they must be imported here for `import Karvel.Ui` and
// `import Karvel.Playback` in the inline window to resolve.
Q_IMPORT_QML_PLUGIN(Karvel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaybackPlugin)

namespace {

// Returns the user plus system processor time of the whole process, all threads included, since it
// started. Seconds and microseconds are summed apart and then joined: 1 s 600000 µs user and 0 s
// 500000 µs system give 1 + 1.1 = 2.1 s. Only the difference of two calls is used.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The window fills itself with a PlayerView and forwards its two initial properties to it. The
// `player` alias is how main reaches the view's session.
const char* windowQml = R"(
import QtQuick
import QtQuick.Window
import Karvel.Ui
import Karvel.Playback

Window {
    id: window
    property QtObject library
    property var request
    readonly property alias player: player
    width: 520
    height: 1500
    visible: true
    color: Theme.paper
    PlayerView { id: player; anchors.fill: parent; library: window.library; request: window.request }
}
)";

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    karvel::configureUi();
    QCommandLineParser parser;
    parser.addOptions({{"audio", "Audio file of the track.", "file"},
                       {"lyrics", "LRC file shown with the track.", "file"},
                       {"tools", "open or closed.", "state", "open"},
                       {"png", "Write the rendered window here.", "file"},
                       {"measure", "Play for this many seconds and print the CPU share.", "seconds"}});
    parser.process(app);

    karvel::Library library;
    library.importAudio(parser.value("audio"));
    // The track shown is the last one in the library's list. Its title and artist are overwritten
    // with fixed text, so the header looks the same whatever tags the file has.
    const QUuid id = library.tracks().last().id;
    library.updateInfo(id, QStringLiteral("夜に駆ける (練習)"), QStringLiteral("Artist"));
    if (parser.isSet("lyrics")) {
        QFile file(parser.value("lyrics"));
        file.open(QIODevice::ReadOnly);
        library.updateLyrics(id, QString::fromUtf8(file.readAll()));
    }
    // Written before the view exists, so the tools panel can start in the chosen state. Without
    // --tools the default is "open".
    karvel::UserDefaults::standard().setValue("proToolsExpanded", parser.value("tools") == "open");

    QQmlEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent component(&engine);
    component.setData(windowQml, QUrl("qrc:/snapshot/Window.qml"));
    // Loading can run asynchronously. This waits up to 10 s for it to end before errors are
    // checked.
    karvel::waitUntil([&component] { return !component.isLoading(); }, 10000);
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QList<QUuid> ids{id};
    // The library and a one-track request starting at index 0 are set at creation, so the view has
    // them from the start.
    QObject* root = component.createWithInitialProperties(
        {{"library", QVariant::fromValue<QObject*>(&library)},
         {"request", QVariant::fromValue(karvel::PlaybackRequest{ids, 0})}});
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(root);
    auto* session = root->property("player").value<QObject*>()->property("session").value<karvel::PlayerSession*>();
    // Waits up to ten minutes for the queue to finish loading, long enough for a long file.
    karvel::waitUntil([session] { return !session->queue()->isLoading(); }, 600000);

    if (parser.isSet("measure")) {
        // Playback starts 30 s in, so the measured track must be longer than that.
        session->engine().seek(30);
        session->engine().play();
        // A predicate that is never true just runs the event loop for the whole timeout. The same
        // idiom times the measuring span and the pause before the screenshot.
        karvel::waitUntil([] { return false; }, 1000); // let the player settle before measuring
        const double seconds = parser.value("measure").toDouble();
        int frames = 0;
        QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
        const double positionBefore = session->engine().currentTime();
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        karvel::waitUntil([] { return false; }, int(seconds * 1000));
        const double cpu = processCpuSeconds() - cpuBefore;
        const double elapsed = double(wall.elapsed()) / 1000;
        // For example, 20.0 s of wall time with 60 frames gives 3.0 frames per second, and 2.0 s
        // of CPU gives 10.0 % of one core. The position moved shows whether playback kept pace
        // with the wall clock.
        std::printf("%.1f s of wall time, the position moved %.1f s in a %.0f s track: %d frames (%.1f per second), "
                    "CPU %.1f %% of one core\n",
                    elapsed, session->engine().currentTime() - positionBefore, session->engine().duration(), frames,
                    frames / elapsed, 100 * cpu / elapsed);
    }
    if (parser.isSet("png")) {
        // Gives pending frames half a second to render before the window is grabbed.
        karvel::waitUntil([] { return false; }, 500);
        if (!window->grabWindow().save(parser.value("png")))
            return 1;
    }
    // The root was created without a parent, so main owns it. Deleting it takes down the window
    // and view.
    delete root;
    return 0;
}
