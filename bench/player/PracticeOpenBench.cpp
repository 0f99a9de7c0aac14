// How much the song's practice memory costs the player's frames: from making the player to its
// first frame, and from the moment the song is in place (when its loops and markers are listed,
// drawn on the waveform and along the slider, and its settings brought back) to the next frame,
// whose wall time and main-thread processor time leave out how long the decoder took. The same
// song three times, opened in turn in one window with the tools panel open: with no practice,
// with 500 saved loops and 500 markers, and with those and remembered settings (slower, a reverb,
// a place and a loop in use). Prints the medians and their differences to the first. Never fails
// a build.
//
//   player_practice_open_bench [--runs N]

#include "BenchSupport.h"
#include "ui/kit/UiSetup.h"
#include "ui/playback/PlaybackRequest.h"
#include "ui/playback/PlayerSession.h"
#include "library/Library.h"
#include "practice/PracticeMemory.h"
#include "shared/EventLoopWait.h"
#include "shared/UserDefaults.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <optional>

Q_IMPORT_QML_PLUGIN(Karvel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Karvel_PlaybackPlugin)

using namespace karvel;

namespace {

constexpr int kLoops = 500;
constexpr int kMarkers = 500;
constexpr double kSongSeconds = 240;

const char* playerQml = R"(
import QtQuick
import Karvel.Playback
PlayerView { anchors.fill: parent }
)";

void addLoopsAndMarkers(PracticeMemory& memory, const QUuid& song)
{
    for (int i = 0; i < kLoops; ++i) {
        const double start = (kSongSeconds - 10) * i / kLoops;
        memory.addLoop(song, start, start + 8, kSongSeconds);
    }
    for (int i = 0; i < kMarkers; ++i)
        memory.addMarker(song, (kSongSeconds - 1) * i / kMarkers, kSongSeconds);
}

void rememberSettings(PracticeMemory& memory, const QUuid& song)
{
    TrackSettings settings;
    settings.trackID = song;
    settings.rate = 0.8;
    settings.reverb = QStringLiteral("hall");
    settings.position = 30;
    settings.lastLoopID = memory.loops(song).at(kLoops / 2).id;
    memory.setTrackSettings(settings);
}

struct Opening {
    // From making the player to its first frame (the song still on its way).
    double firstFrameMs = 0;
    // From the song in place (decoded far enough to play) to the next frame: what the practice
    // memory adds is done there. Wall time, and the main thread's processor time.
    double inPlaceFrameMs = 0;
    double inPlaceCpuMs = 0;
};

double nowMs(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

Opening open(QQmlComponent& component, QQuickWindow& window, Library& library, PracticeMemory& memory, const QUuid& song)
{
    Opening opening;
    QElapsedTimer clock;
    bool hasFirstFrame = false;
    std::optional<double> inPlaceAt;
    double inPlaceCpu = 0;
    bool hasInPlaceFrame = false;
    const auto swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        if (!hasFirstFrame) {
            hasFirstFrame = true;
            opening.firstFrameMs = nowMs(clock);
        }
        if (inPlaceAt && !hasInPlaceFrame) {
            hasInPlaceFrame = true;
            opening.inPlaceFrameMs = nowMs(clock) - *inPlaceAt;
            opening.inPlaceCpuMs = bench::threadCpuSeconds() * 1000 - inPlaceCpu;
        }
    });
    clock.start();
    QObject* object = component.createWithInitialProperties(
        {{"library", QVariant::fromValue<QObject*>(&library)},
         {"practice", QVariant::fromValue<QObject*>(&memory)},
         {"request", QVariant::fromValue(PlaybackRequest{{song}, 0})}});
    auto* view = qobject_cast<QQuickItem*>(object);
    view->setParentItem(window.contentItem());
    auto* session = view->property("session").value<PlayerSession*>();
    // The queue says it no longer loads just before the session takes the song in.
    QObject::connect(session->queue(), &PlayerQueue::isLoadingChanged, &window, [&] {
        if (!session->queue()->isLoading() && !inPlaceAt) {
            inPlaceAt = nowMs(clock);
            inPlaceCpu = bench::threadCpuSeconds() * 1000;
            window.update();
        }
    });
    waitUntil([&] { return hasInPlaceFrame; }, 60000);
    QObject::disconnect(swapped);
    delete view;
    waitUntil([] { return false; }, 50);
    return opening;
}

double medianOf(const std::vector<Opening>& openings, double Opening::*field)
{
    std::vector<double> values;
    for (const Opening& opening : openings)
        values.push_back(opening.*field);
    return bench::median(values);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KARVEL_AUDIO"))
        qputenv("KARVEL_AUDIO", "null");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QGuiApplication app(argc, argv);
    configureUi();
    QCommandLineParser parser;
    parser.addOptions({{"runs", "Openings of each song.", "count", "15"}});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());

    const QString songPath = home.path() + "/song.flac";
    if (!bench::makeSong(songPath, kSongSeconds, 44100, {"-c:a", "flac"})) {
        std::fprintf(stderr, "ffmpeg could not make the song\n");
        return 1;
    }
    Library library(home.path() + "/support");
    for (int copy = 0; copy < 3; ++copy)
        library.importAudio(songPath);
    const QList<QUuid> songs{library.tracks().at(0).id, library.tracks().at(1).id, library.tracks().at(2).id};
    PracticeMemory memory(home.path() + "/support");
    addLoopsAndMarkers(memory, songs[1]);
    addLoopsAndMarkers(memory, songs[2]);
    rememberSettings(memory, songs[2]);
    UserDefaults::standard().setValue("proToolsExpanded", true);

    QQmlEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent component(&engine);
    component.setData(playerQml, QUrl("qrc:/bench/Player.qml"));
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(520, 1500);
    window.show();
    waitUntil([] { return false; }, 200);

    std::vector<std::vector<Opening>> openings(size_t(songs.size()));
    // A first opening of each warms the caches (QML types, the decoder) out of the figures.
    for (const QUuid& song : songs)
        open(component, window, library, memory, song);
    for (int run = 0; run < runs; ++run) {
        for (qsizetype song = 0; song < songs.size(); ++song)
            openings[size_t(song)].push_back(open(component, window, library, memory, songs[song]));
    }
    const char* names[] = {"no practice", "500 loops + 500 markers", "the same + settings brought back"};
    std::printf("the player for a %.0f s song, median of %d openings (difference to no practice):\n", kSongSeconds, runs);
    std::printf("  %-34s %-22s %-22s %s\n", "", "to first frame", "in place to frame", "main thread CPU there");
    for (size_t song = 0; song < openings.size(); ++song) {
        const auto column = [&](double Opening::*field) {
            const double value = medianOf(openings[song], field);
            return std::pair{value, value - medianOf(openings[0], field)};
        };
        const auto [first, firstMore] = column(&Opening::firstFrameMs);
        const auto [inPlace, inPlaceMore] = column(&Opening::inPlaceFrameMs);
        const auto [cpu, cpuMore] = column(&Opening::inPlaceCpuMs);
        std::printf("  %-34s %6.1f ms (%+6.1f)      %6.1f ms (%+6.1f)      %6.1f ms (%+6.1f)\n", names[song], first,
                    firstMore, inPlace, inPlaceMore, cpu, cpuMore);
    }
    return 0;
}
