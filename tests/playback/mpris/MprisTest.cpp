/*
 * Tests the MPRIS D-Bus service on a private bus. Each test gets a fresh MprisService registered
 * on a shared PrivateBus, and a PlaybackEngine holding a 3-second ramp with a title and artist.
 * The service is driven from outside, either through the playerctl tool with the bus address in
 * its environment or through QDBusInterface properties on the player object. The test then checks
 * the engine's state or what the service publishes. Calls from outside are served through this
 * process's event loop, so each check waits with waitUntil or runs events while the tool is busy.
 */
#include "../engine/EngineTestSupport.h"
#include "PrivateBus.h"

#include "playback/MprisService.h"
#include "shared/EventLoopWait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <QTest>

#include <gtest/gtest.h>

namespace karvel::playback {
namespace {

using karvel::test::PrivateBus;

constexpr double kRate = 8000;

// exitCode stays -1 when the tool did not exit normally.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

class Mpris : public ::testing::Test {
protected:
    // One bus for the whole suite, created before the first test and deleted after the last.
    static void SetUpTestSuite() { bus = new PrivateBus; }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }

    void SetUp() override
    {
        // An empty address means the private bus did not start.
        ASSERT_FALSE(bus->address().isEmpty());
        service = std::make_unique<MprisService>(bus->connect(QStringLiteral("karvel-mpris-test")));
        ASSERT_TRUE(service->isRegistered());
        // 3 * 8000 frames is 3 s, published as an mpris:length of 3000000 microseconds.
        decoder.add(QStringLiteral("song"), [] { return test::rampBuffer(media::FrameCount(3 * kRate), kRate); });
        auto output = std::make_unique<test::ManualAudioOutput>(kRate);
        engine = std::make_unique<PlaybackEngine>(
            PlaybackEngine::Dependencies{std::move(output), decoder.decoder()});
        // Registered before the load and the now-playing calls, so the service sees this engine's
        // track and state.
        service->registerEngine(*engine);
        ASSERT_TRUE(test::waitFor(engine->load(QStringLiteral("song"))));
        engine->setNowPlayingTitle(QStringLiteral("練習曲"));
        engine->setNowPlayingArtist(QStringLiteral("Artist"));
        engine->updateNowPlayingInfo();
    }

    // Runs playerctl against our bus while the event loop keeps serving its calls.
    ToolRun playerctl(const QStringList& arguments)
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        tool.setProcessEnvironment(environment);
        // --player=karvel picks out this service among any players on the bus.
        tool.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=karvel")} + arguments);
        // waitUntil keeps running events, so the service can answer the tool's calls while the
        // test waits for it to exit.
        waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 10000);
        // Delivers anything the tool's last calls queued before the test looks at the engine.
        QCoreApplication::processEvents();
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                QString::fromUtf8(tool.readAllStandardOutput()).trimmed()};
    }

    // The root MediaPlayer2 interface, where CanRaise and Raise live.
    QDBusInterface root()
    {
        return QDBusInterface(service->serviceName(), QString::fromLatin1(MprisService::kObjectPath),
                              QStringLiteral("org.mpris.MediaPlayer2"), bus->connect(QStringLiteral("karvel-mpris-test")));
    }

    void setPlayerProperty(const char* name, const QVariant& value)
    {
        QDBusInterface player(service->serviceName(), QString::fromLatin1(MprisService::kObjectPath),
                              QStringLiteral("org.mpris.MediaPlayer2.Player"), bus->connect(QStringLiteral("karvel-mpris-test")));
        // Fails the test if the bus refuses the property write.
        EXPECT_TRUE(player.setProperty(name, value)) << name;
    }

    QVariant playerProperty(const char* name)
    {
        QDBusInterface player(service->serviceName(), QString::fromLatin1(MprisService::kObjectPath),
                              QStringLiteral("org.mpris.MediaPlayer2.Player"), bus->connect(QStringLiteral("karvel-mpris-test")));
        return player.property(name);
    }

    // Shared by all tests; set up and torn down by the suite hooks above.
    static inline PrivateBus* bus = nullptr;
    test::FakeDecoder decoder;
    std::unique_ptr<MprisService> service;
    std::unique_ptr<PlaybackEngine> engine;
};

TEST_F(Mpris, PublishesTheTrackAndItsState)
{
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}).output, QStringLiteral("練習曲"));
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("artist")}).output, QStringLiteral("Artist"));
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}).output, QStringLiteral("3000000"));
    // Loaded but not yet playing, so the status is Paused.
    EXPECT_EQ(playerctl({QStringLiteral("status")}).output, QStringLiteral("Paused"));

    engine->setRate(1.5f);
    engine->play();
    EXPECT_EQ(playerctl({QStringLiteral("status")}).output, QStringLiteral("Playing"));
    EXPECT_EQ(playerProperty("Rate").toDouble(), 1.5);
    // The engine's rate limits, 0.25 to 4.0, as published.
    EXPECT_EQ(playerProperty("MinimumRate").toDouble(), 0.25);
    EXPECT_EQ(playerProperty("MaximumRate").toDouble(), 4.0);

    engine->stop();
    EXPECT_EQ(playerctl({QStringLiteral("status")}).output, QStringLiteral("Stopped"));
}

TEST_F(Mpris, TrackWithoutArtistPublishesNoArtist)
{
    engine->setNowPlayingArtist(std::nullopt);
    engine->updateNowPlayingInfo();
    const QVariantMap metadata = qdbus_cast<QVariantMap>(playerProperty("Metadata"));
    // With no artist, the key is left out entirely rather than published empty.
    EXPECT_FALSE(metadata.contains(QStringLiteral("xesam:artist")));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("練習曲"));
}

TEST_F(Mpris, CommandsReachTheEngine)
{
    int next = 0;
    int previous = 0;
    engine->onRequestNextTrack = [&] { ++next; };
    engine->onRequestPreviousTrack = [&] { ++previous; };

    EXPECT_EQ(playerctl({QStringLiteral("play")}).exitCode, 0);
    waitUntil([&] { return engine->isPlaying(); }, 5000);
    EXPECT_TRUE(engine->isPlaying());
    playerctl({QStringLiteral("pause")});
    waitUntil([&] { return !engine->isPlaying(); }, 5000);
    EXPECT_FALSE(engine->isPlaying());
    playerctl({QStringLiteral("play-pause")});
    waitUntil([&] { return engine->isPlaying(); }, 5000);
    EXPECT_TRUE(engine->isPlaying());

    playerctl({QStringLiteral("next")});
    playerctl({QStringLiteral("previous")});
    // Each command must call its callback exactly once.
    waitUntil([&] { return next == 1 && previous == 1; }, 5000);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(previous, 1);

    playerctl({QStringLiteral("position"), QStringLiteral("1.5")});
    // Exact equality: a position set while paused is taken as given.
    waitUntil([&] { return engine->currentTime() == 1.5; }, 5000);
    EXPECT_EQ(engine->currentTime(), 1.5);
    EXPECT_NEAR(playerctl({QStringLiteral("position")}).output.toDouble(), 1.5, 0.05) << "playerctl adds the time since it asked";

    playerctl({QStringLiteral("position"), QStringLiteral("99")});
    // 99 s is past the 3-second track, so the seek lands on 3.0.
    waitUntil([&] { return engine->currentTime() == 3.0; }, 5000);
    EXPECT_EQ(engine->currentTime(), 3.0) << "a position beyond the end seeks to the end";
}

TEST_F(Mpris, SpeaksOnlyForThePlayerOnScreen)
{
    // A second player, hidden: it loaded and published once, then its screen went away.
    auto hidden = std::make_unique<PlaybackEngine>(
        PlaybackEngine::Dependencies{std::make_unique<test::ManualAudioOutput>(kRate), decoder.decoder()});
    service->registerEngine(*hidden);
    ASSERT_TRUE(test::waitFor(hidden->load(QStringLiteral("song"))));
    hidden->setNowPlayingTitle(QStringLiteral("隠れた曲"));
    hidden->updateNowPlayingInfo();
    // The shown engine updates its info after the hidden one.
    engine->updateNowPlayingInfo();
    hidden->stop();
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}).output, QStringLiteral("練習曲"))
        << "a hidden player stopping leaves the shown one's display";

    playerctl({QStringLiteral("play")});
    waitUntil([&] { return engine->isPlaying(); }, 5000);
    EXPECT_TRUE(engine->isPlaying());
    // The play command reached only the shown engine.
    EXPECT_FALSE(hidden->isPlaying()) << "the hidden player answers no command";

    engine->stop();
    EXPECT_EQ(playerctl({QStringLiteral("status")}).output, QStringLiteral("Stopped"));
    playerctl({QStringLiteral("play")});
    // A fixed wait, because the expected result is that nothing changes, so there is no condition
    // to wait for.
    QTest::qWait(200);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_FALSE(hidden->isPlaying()) << "with no player shown, nothing starts";
}

TEST_F(Mpris, RaiseAsksTheApplicationToBringItsWindowForward)
{
    int raised = 0;
    QObject::connect(service.get(), &MprisService::raiseRequested, [&] { ++raised; });
    EXPECT_TRUE(root().property("CanRaise").toBool());
    // Passes when the call is answered with anything but an error reply.
    EXPECT_FALSE(root().call(QStringLiteral("Raise")).type() == QDBusMessage::ErrorMessage);
    waitUntil([&] { return raised == 1; }, 5000);
    EXPECT_EQ(raised, 1);
}

TEST_F(Mpris, RateAndVolumeAreWritableWithinTheirLimits)
{
    const struct {
        double rate;
        float engineRate;
    } rates[]{{2.0, 2.0f}, {10.0, 4.0f}, {0.1, 0.25f}, {0.75, 0.75f}};
    for (const auto& testCase : rates) {
        SCOPED_TRACE(testCase.rate);
        setPlayerProperty("Rate", testCase.rate);
        waitUntil([&] { return engine->rate() == testCase.engineRate; }, 5000);
        EXPECT_EQ(engine->rate(), testCase.engineRate);
        EXPECT_EQ(playerProperty("Rate").toDouble(), double(testCase.engineRate));
    }
    engine->play();
    // A rate of 0 is outside the clamp; it pauses playback instead.
    setPlayerProperty("Rate", 0.0);
    waitUntil([&] { return !engine->isPlaying(); }, 5000);
    EXPECT_FALSE(engine->isPlaying()) << "a rate of 0 pauses";

    const struct {
        double volume;
        double engineVolume;
    } volumes[]{{0.5, 0.5}, {1.7, 1.0}, {-0.2, 0.0}};
    for (const auto& testCase : volumes) {
        SCOPED_TRACE(testCase.volume);
        setPlayerProperty("Volume", testCase.volume);
        waitUntil([&] { return engine->volume() == testCase.engineVolume; }, 5000);
        EXPECT_EQ(engine->volume(), testCase.engineVolume);
        EXPECT_EQ(playerProperty("Volume").toDouble(), testCase.engineVolume);
        // The clamped volume must also reach the audio graph's controls, as a float.
        EXPECT_EQ(engine->graphControls().volume.load(), float(testCase.engineVolume));
    }
}

TEST_F(Mpris, EngineThatIsGoneLeavesTheServiceAndItsTrackWithIt)
{
    engine->play();
    EXPECT_EQ(playerctl({QStringLiteral("status")}).output, QStringLiteral("Playing"));
    // Destroying the engine is the only step between the two status checks.
    engine.reset();
    EXPECT_EQ(playerctl({QStringLiteral("status")}).output, QStringLiteral("Stopped"));
    const QVariantMap metadata = qdbus_cast<QVariantMap>(playerProperty("Metadata"));
    EXPECT_FALSE(metadata.contains(QStringLiteral("xesam:title")));
}

TEST_F(Mpris, CommandForAnEngineThatIsGoneFails)
{
    engine.reset();
    const ToolRun run = playerctl({QStringLiteral("play")});
    // With no engine, the play command is answered with an error, so playerctl exits non-zero.
    EXPECT_NE(run.exitCode, 0);
}

} // namespace
} // namespace karvel::playback
