// How soon a pedal acts: the time from a MIDI control change sent by another JACK client to the
// engine's play state changing on the main thread, for 1,000 presses and releases of a pedal bound
// to hold-to-play, with a song playing at 2x (Rubber Band stretching in real time) on the silent
// device. Through a JACK server of its own on the dummy driver (period 256 frames at 48 kHz), so
// the figure includes JACK's cycle. Prints p50, p99 and the maximum; never fails a build.
//
//   control_midi_latency_bench [--events N]
#include "BenchSupport.h"
#include "JackServer.h"

#include "control/BindingDispatcher.h"
#include "control/BindingTable.h"
#include "control/MidiInput.h"
#include "playback/PlaybackEngine.h"
#include "shared/EventLoopWait.h"
#include "shared/UserDefaults.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace karvel;
using Clock = std::chrono::steady_clock;

namespace {

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("KARVEL_AUDIO", "null");
    QCoreApplication app(argc, argv);
    int events = 1000;
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--events")); at > 0 && at + 1 < arguments.size())
        events = arguments[at + 1].toInt();

    QTemporaryDir folder;
    test::JackServer jack;
    if (!jack.isRunning()) {
        std::printf("jackd did not start: %s\n", qPrintable(jack.log()));
        return 0;
    }
    const QString song = folder.path() + QStringLiteral("/song.m4a");
    if (!bench::makeSong(song, 600, 44100, {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k")})) {
        std::printf("the song could not be made with ffmpeg\n");
        return 0;
    }

    UserDefaults defaults(folder.path() + QStringLiteral("/karvel.conf"));
    control::BindingTable table(defaults);
    table.assign(QStringLiteral("holdToPlay"), control::parseBindingInput(QStringLiteral("midi:cc:64:hold")));
    control::BindingDispatcher dispatcher(table);
    playback::PlaybackEngine engine;
    control::MidiInput input;
    QObject::connect(&input, &control::MidiInput::eventReceived, &dispatcher, &control::BindingDispatcher::handle);
    QObject::connect(&dispatcher, &control::BindingDispatcher::commandPressed, &engine, [&engine] { engine.play(); });
    QObject::connect(&dispatcher, &control::BindingDispatcher::commandReleased, &engine, [&engine] { engine.pause(); });
    if (!waitForFuture(engine.load(song), 60000)) {
        std::printf("the song did not load\n");
        return 0;
    }
    engine.setRate(2.0);
    input.start();

    RtMidiOut pedal(RtMidi::UNIX_JACK, "pedal");
    pedal.openVirtualPort("out");
    if (!waitUntil([&input] { return input.deviceNames().contains(QStringLiteral("pedal:out")); }, 10000)) {
        std::printf("the pedal was not found\n");
        return 0;
    }

    Clock::time_point sent;
    Clock::time_point changed;
    QEventLoop loop;
    QObject::connect(&engine, &playback::PlaybackEngine::isPlayingChanged, &loop, [&] {
        changed = Clock::now();
        loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);

    std::vector<double> millis;
    int missed = 0;
    for (int event = 0; event < events; ++event) {
        std::vector<unsigned char> message{0xB0, 64, static_cast<unsigned char>(event % 2 == 0 ? 127 : 0)};
        // Unevenly spaced, as a foot is: each send falls anywhere in JACK's cycle.
        QEventLoop gap;
        QTimer::singleShot(5 + event % 7, &gap, &QEventLoop::quit);
        gap.exec();
        changed = {};
        sent = Clock::now();
        pedal.sendMessage(&message);
        timeout.start(2000);
        loop.exec();
        timeout.stop();
        if (changed == Clock::time_point{}) {
            ++missed;
            continue;
        }
        millis.push_back(std::chrono::duration<double, std::milli>(changed - sent).count());
    }
    if (millis.empty()) {
        std::printf("no event changed the engine\n");
        return 0;
    }
    std::printf("MIDI control change to engine state changed, %zu events, song playing at 2x (goal: p99 <= 20 ms)\n", millis.size());
    std::printf("p50 %.2f ms   p99 %.2f ms   max %.2f ms   missed %d\n", percentile(millis, 0.5), percentile(millis, 0.99),
                *std::max_element(millis.begin(), millis.end()), missed);
    return 0;
}
