/*
 * Drives MIDI end to end over one JACK server that every case shares. A Pedal is a separate RtMidi
 * JACK client with a virtual output port. The fixture's MidiInput feeds events into a
 * BindingDispatcher, whose press and release signals toggle, play or pause a PlaybackEngine with a
 * thirty-second tone loaded. SetUp loads the song and then starts the input. Each case assigns its
 * binding, plugs the pedal in and waits for the input to list "pedal:out" before sending. Results
 * are checked by waiting on the engine's playing state, not on the signals.
 */
#include "control/BindingDispatcher.h"
#include "control/BindingTable.h"
#include "control/MidiInput.h"
#include "playback/PlaybackEngine.h"
#include "shared/EventLoopWait.h"
#include "shared/UserDefaults.h"

#include "JackServer.h"
#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <memory>
#include <vector>

using namespace karvel;
using namespace karvel::control;

namespace {

// Upper bound in milliseconds on every wait here, the song load in SetUp included.
constexpr int waitMs = 10000;

// A function-local static, built on first use and shared by every case in the process, so a case
// that stops it leaves it stopped for the next.
test::JackServer& jackServer()
{
    static test::JackServer server;
    return server;
}

// A pedal: a JACK MIDI client of its own, sending what the test tells it.
class Pedal {
public:
    Pedal()
        : m_out(RtMidi::UNIX_JACK, "pedal")
    {
        // The input lists this port as "pedal:out", the client name and the port name, which is
        // what plugInPedal waits for.
        m_out.openVirtualPort("out");
    }

    // Each call sends exactly the bytes given as one MIDI message.
    void send(std::vector<unsigned char> bytes) { m_out.sendMessage(&bytes); }

private:
    RtMidiOut m_out;
};

// The song, the bindings and the MIDI input, wired as the window wires them to its player.
class MidiThroughJack : public testing::Test {
protected:
    void SetUp() override
    {
        // Fails early with the server's log when the shared server is not up.
        ASSERT_TRUE(jackServer().isRunning()) << jackServer().log().toStdString();
        // The static counter gives each case a folder of its own, so bindings saved by one case
        // are never read by another.
        const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("midi-%1").arg(++runs));
        defaults = std::make_unique<UserDefaults>(folder + QStringLiteral("/karvel.conf"));
        table = std::make_unique<BindingTable>(*defaults);
        dispatcher = std::make_unique<BindingDispatcher>(*table);
        QObject::connect(&input, &MidiInput::eventReceived, dispatcher.get(), &BindingDispatcher::handle);
        // Counts every press, whatever its command, so cases can check that one physical press
        // gave exactly one press.
        QObject::connect(dispatcher.get(), &BindingDispatcher::commandPressed, &engine, [this](const QString& id) {
            ++presses;
            if (id == QStringLiteral("togglePlayback"))
                engine.togglePlayPause();
            else if (id == QStringLiteral("holdToPlay"))
                engine.play();
        });
        // Only holdToPlay acts on release, pausing what its press started; other releases are only
        // counted.
        QObject::connect(dispatcher.get(), &BindingDispatcher::commandReleased, &engine, [this](const QString& id) {
            ++releases;
            if (id == QStringLiteral("holdToPlay"))
                engine.pause();
        });
        const QString song = test::makeTone(folder, QStringLiteral("song.wav"), {.seconds = 30});
        // The load is asynchronous; waiting on its future makes sure the engine has the song
        // before any pedal event can act on it.
        ASSERT_TRUE(waitForFuture(engine.load(song), waitMs));
        input.start();
    }

    // Plugged in after the input started, as a pedal is.
    std::unique_ptr<Pedal> plugInPedal()
    {
        auto pedal = std::make_unique<Pedal>();
        // On timeout the case fails with the names the input did see, but the pedal is still
        // returned.
        EXPECT_TRUE(waitUntil([this] { return input.deviceNames().contains(QStringLiteral("pedal:out")); }, waitMs))
            << input.deviceNames().join(QLatin1Char(',')).toStdString();
        return pedal;
    }

    bool waitForPlaying(bool playing)
    {
        // Polls the engine itself, since commands reach playback only through it.
        return waitUntil([this, playing] { return engine.isPlaying() == playing; }, waitMs);
    }

    static inline int runs = 0;
    playback::PlaybackEngine engine;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<BindingTable> table;
    std::unique_ptr<BindingDispatcher> dispatcher;
    MidiInput input;
    int presses = 0;
    int releases = 0;
};

TEST_F(MidiThroughJack, ANoteBoundToPlayPauseTogglesTheEngineFromAPedalPluggedInLater)
{
    // midi:note:60 binds note-on of key 60.
    table->assign(QStringLiteral("togglePlayback"), parseBindingInput(QStringLiteral("midi:note:60")));
    // The port must be absent now, so finding it later proves the input picks up a device plugged
    // in after start.
    EXPECT_FALSE(input.deviceNames().contains(QStringLiteral("pedal:out")));
    const std::unique_ptr<Pedal> pedal = plugInPedal();
    // 0x90 is note-on on channel 1, key 60, velocity 100: the first press starts playback.
    pedal->send({0x90, 60, 100});
    ASSERT_TRUE(waitForPlaying(true));
    // 0x80 is note-off; nothing acts on the release of togglePlayback, and presses ends at 2, so
    // it counts as no press.
    pedal->send({0x80, 60, 0});
    // 0x99 is note-on on channel 10, so the binding must match key 60 on any channel for this
    // press to pause.
    pedal->send({0x99, 60, 90});
    ASSERT_TRUE(waitForPlaying(false));
    EXPECT_EQ(presses, 2);
}

TEST_F(MidiThroughJack, HoldToPlayPlaysOnPressAndPausesOnReleaseAHundredTimes)
{
    // Controller 64 bound as a held control: the case expects 70 and 127 to read as down and 40
    // and 0 as up.
    table->assign(QStringLiteral("holdToPlay"), parseBindingInput(QStringLiteral("midi:cc:64:hold")));
    const std::unique_ptr<Pedal> pedal = plugInPedal();
    int cycles = 0;
    for (; cycles < 100; ++cycles) {
        // A pedal sweeps through several values on the way down and up.
        pedal->send({0xB0, 64, 70});
        // 0xB0 is a control change on channel 1; two down values in a row must still give a single
        // press, which the count of 100 checks.
        pedal->send({0xB0, 64, 127});
        if (!waitForPlaying(true))
            break;
        // Two up values in a row must give a single release.
        pedal->send({0xB0, 64, 40});
        pedal->send({0xB0, 64, 0});
        if (!waitForPlaying(false))
            break;
    }
    // A timeout breaks out early and leaves cycles below 100; the server log is attached to show
    // what JACK did.
    EXPECT_EQ(cycles, 100) << jackServer().log().toStdString();
    EXPECT_EQ(presses, 100);
    EXPECT_EQ(releases, 100);
}

TEST_F(MidiThroughJack, LearningTakesTheControlChangeSentMeanwhileAndSavesIt)
{
    // Learning only reports the input; this case saves it into the table itself.
    QObject::connect(dispatcher.get(), &BindingDispatcher::learnt, [this](const QString& id, const BindingInput& learnt) {
        table->assign(id, learnt);
    });
    const std::unique_ptr<Pedal> pedal = plugInPedal();
    dispatcher->startLearning(QStringLiteral("toggleLoop"));
    // 0xB2 is a control change on channel 3, controller 21; the learnt input midi:cc:21 holds no
    // channel.
    pedal->send({0xB2, 21, 127});
    const BindingInput pedalInput = parseBindingInput(QStringLiteral("midi:cc:21"));
    ASSERT_TRUE(waitUntil([&] { return table->commandFor(pedalInput) != nullptr; }, waitMs));
    EXPECT_EQ(table->commandFor(pedalInput)->id, QStringLiteral("toggleLoop"));
    // A fresh table read from the same defaults holds the binding, so assign also saved it.
    EXPECT_EQ(BindingTable(*defaults).inputs(QStringLiteral("toggleLoop")), QList<BindingInput>{pedalInput});
    EXPECT_EQ(presses, 0) << "the learnt control acts only from the next press";
}

// Last: it stops the server the other cases share, and starts it again.
TEST_F(MidiThroughJack, APedalStillTogglesAfterTheJackServerIsStartedAgain)
{
    table->assign(QStringLiteral("togglePlayback"), parseBindingInput(QStringLiteral("midi:note:60")));
    std::unique_ptr<Pedal> pedal = plugInPedal();
    pedal->send({0x90, 60, 100});
    ASSERT_TRUE(waitForPlaying(true));

    // Stopping the server takes the pedal's port away, which the input has to notice by itself.
    jackServer().stop();
    // The pedal is another program's client and dies with the server; libjack frees what is left of
    // it when this process next opens a client, so it must not be closed here.
    static_cast<void>(pedal.release());
    // The port must vanish before the restart, or the same name would hide whether the input
    // reconnected.
    ASSERT_TRUE(waitUntil([this] { return !input.deviceNames().contains(QStringLiteral("pedal:out")); }, waitMs));
    // Restarting also leaves the server running for any case after this one.
    ASSERT_TRUE(jackServer().start()) << jackServer().log().toStdString();

    // The old pointer was released, so this assignment does not destroy the dead pedal.
    pedal = plugInPedal();
    pedal->send({0x90, 60, 100});
    // The engine played from the first press, so a second press after the restart must toggle it
    // back to paused.
    EXPECT_TRUE(waitForPlaying(false));
    EXPECT_EQ(presses, 2);
}

} // namespace
