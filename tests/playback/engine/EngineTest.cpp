/*
 * Unit tests that drive PlaybackEngine through ManualAudioOutput at 8 kHz. There, renderFrames
 * pulls exactly the frames requested and tick polls the engine's clock, so positions, loops,
 * reversing, drills and click tracks can be checked frame by frame. The Engine fixture builds a
 * new engine and device on each create(), hands it a FakeDecoder whose named tracks are in-memory
 * buffers, and records what reaches the media controls. Decoders that block on a mutex and
 * condition variable let loads overlap, be superseded or report progress. Comparisons skip the
 * first fade() frames after playback starts or jumps.
 */
#include "EngineTestSupport.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace karvel::playback {
namespace {

using test::ManualAudioOutput;

// 8 kHz keeps the arithmetic round: a second is 8000 frames, 0.1 s is 800, and fade() is 40.
constexpr double kRate = 8000;

// Copies count samples starting at first; the caller keeps first + count within the vector.
std::vector<float> slice(const std::vector<float>& samples, size_t first, size_t count)
{
    return {samples.begin() + std::ptrdiff_t(first), samples.begin() + std::ptrdiff_t(first + count)};
}

class Engine : public ::testing::Test {
protected:
    // Each call builds a new device and engine, so device is repointed to the output the new
    // engine owns and stays valid only as long as that engine does.
    void create()
    {
        auto output = std::make_unique<ManualAudioOutput>(kRate);
        device = output.get();
        engine = std::make_unique<PlaybackEngine>(
            PlaybackEngine::Dependencies{std::move(output), decoder.decoder()});
        // The engine publishes now-playing state to mediaControls, whose last record the tests
        // read.
        engine->setMediaControls(&mediaControls);
    }

    // A mono ramp of `seconds` at the device rate, loaded and waiting at frame 0.
    const std::vector<float>& loadRamp(double seconds)
    {
        // The frame count is seconds × kRate converted to FrameCount, so 2.0 s gives 16000 frames.
        ramp = test::rampBuffer(media::FrameCount(seconds * kRate), kRate);
        const media::AudioBuffer copy = ramp;
        // The lambda captures its own copy, which leaves the ramp member free to be returned by
        // reference; that reference lasts until the next loadRamp replaces ramp.
        decoder.add(QStringLiteral("ramp"), [copy] { return copy; });
        create();
        EXPECT_TRUE(test::loadWhole(*engine, QStringLiteral("ramp")));
        return ramp.channels[0];
    }

    // The frames skipped after playback starts: 5 ms at 8000 Hz, lround(40.0) = 40.
    int fade() const { return int(std::lround(0.005 * kRate)); }

    test::FakeDecoder decoder;
    test::RecordingMediaControls mediaControls;
    ManualAudioOutput* device = nullptr;
    std::unique_ptr<PlaybackEngine> engine;
    media::AudioBuffer ramp;
};

TEST_F(Engine, StartsWithTheDocumentedDefaults)
{
    create();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->rate(), 1.0f);
    EXPECT_EQ(engine->pitchSemitones(), 0.0f);
    EXPECT_FALSE(engine->vocalCancelEnabled());
    EXPECT_EQ(engine->channelMode(), ChannelMode::stereo);
    EXPECT_FALSE(engine->isReversed());
    EXPECT_FALSE(engine->isNormalized());
    EXPECT_EQ(engine->reverbPreset(), ReverbPresetOption::off);
    EXPECT_EQ(engine->reverbMix(), 40.0f);
    EXPECT_FALSE(engine->echoEnabled());
    EXPECT_EQ(engine->echoMix(), 35.0f);
    EXPECT_EQ(engine->currentTime(), 0.0);
    EXPECT_EQ(engine->duration(), 0.0);
    EXPECT_FALSE(engine->loopStart().has_value());
    EXPECT_FALSE(engine->loopEnd().has_value());
    // Before any load the reported rate is 44100, not the device's 8000.
    EXPECT_EQ(engine->sampleRate(), 44100.0);
    EXPECT_EQ(engine->peakAmplitude(), 1.0f);
    EXPECT_EQ(engine->graphControls().reverbRoom.load(), dsp::GraphControls::kReverbOff);
    EXPECT_FALSE(engine->graphControls().echoEnabled.load());
}

TEST_F(Engine, PlayOrSeekBeforeAnyLoadDoesNothing)
{
    create();
    engine->play();
    engine->seek(3);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->currentTime(), 0.0);
    EXPECT_TRUE(engine->peaks(90).isEmpty());
}

TEST_F(Engine, SpeedAndPitchReachTheGraphClampedAndInCents)
{
    create();
    const struct {
        float rate;
        float nodeRate;
    } rates[]{{5.0f, 4.0f}, {0.1f, 0.25f}, {2.0f, 2.0f}, {0.25f, 0.25f}, {std::nanf(""), 1.0f}};
    for (const auto& testCase : rates) {
        SCOPED_TRACE(testCase.rate);
        engine->setRate(testCase.rate);
        EXPECT_TRUE(engine->rate() == testCase.rate || std::isnan(testCase.rate)) << "the published value is not clamped";
        EXPECT_EQ(engine->graphControls().rate.load(), testCase.nodeRate);
    }
    const struct {
        float semitones;
        float cents;
    } pitches[]{{-3.0f, -300.0f}, {12.0f, 1200.0f}, {0.5f, 50.0f}, {40.0f, 2400.0f}, {-1e9f, -2400.0f}};
    for (const auto& testCase : pitches) {
        SCOPED_TRACE(testCase.semitones);
        engine->setPitchSemitones(testCase.semitones);
        EXPECT_EQ(engine->graphControls().pitchCents.load(), testCase.cents);
    }
}

TEST_F(Engine, LoadSetsDurationAndWaitsAtTheFirstFrame)
{
    const auto& source = loadRamp(2.0);
    EXPECT_EQ(engine->duration(), 2.0);
    EXPECT_EQ(engine->currentTime(), 0.0);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->sampleRate(), kRate);
    EXPECT_FLOAT_EQ(engine->peakAmplitude(), 1.0f);
    // A loaded but paused engine renders silence.
    EXPECT_EQ(device->renderFrames(200), std::vector<float>(200, 0.0f)) << "loaded, not playing";

    engine->play();
    EXPECT_TRUE(engine->isPlaying());
    const std::vector<float> heard = device->renderFrames(1000);
    // Past the first 40 frames the heard audio is exactly the ramp from frame 40 on.
    EXPECT_EQ(slice(heard, size_t(fade()), size_t(1000 - fade())), slice(source, size_t(fade()), size_t(1000 - fade())));
}

TEST_F(Engine, SeekClampsToTheTrack)
{
    const auto& source = loadRamp(1.0);
    const struct {
        double seconds;
        double currentTime;
        size_t firstFrame;
    } cases[]{{-2.0, 0.0, 0}, {0.5, 0.5, 4000}, {0.0, 0.0, 0}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.seconds);
        // Pausing and rendering 100 frames lets the previous playback wind down before each seek,
        // so the next render starts cleanly.
        engine->pause();
        device->renderFrames(100);
        engine->seek(testCase.seconds);
        EXPECT_EQ(engine->currentTime(), testCase.currentTime);
        engine->play();
        const std::vector<float> heard = device->renderFrames(500);
        EXPECT_EQ(slice(heard, size_t(fade()), size_t(500 - fade())),
                  slice(source, testCase.firstFrame + size_t(fade()), size_t(500 - fade())));
    }

    engine->pause();
    device->renderFrames(100);
    // A seek past the end clamps to the duration, 1.0 s.
    engine->seek(engine->duration() + 10);
    EXPECT_EQ(engine->currentTime(), 1.0);
    engine->play();
    const std::vector<float> heard = device->renderFrames(100);
    EXPECT_GT(heard[0], 0.0f) << "the last frame, fading in";
    EXPECT_EQ(slice(heard, 1, 99), std::vector<float>(99, 0.0f)) << "and nothing after it";
}

TEST_F(Engine, ReverseOnKeepsTheTimeValueOnTheMirroredTrack)
{
    const auto& source = loadRamp(4.0);
    engine->seek(1.0);
    engine->setReversed(true);
    EXPECT_EQ(engine->currentTime(), 1.0);
    engine->play();
    const std::vector<float> heard = device->renderFrames(400);
    // Reversing keeps the time value of 1.0 s but on the mirrored track, so heard frame i is
    // source[32000 − 1 − (8000 + i)], the music from 3 s heading backwards.
    for (size_t i = size_t(fade()); i < 400; ++i)
        ASSERT_EQ(heard[i], source[source.size() - 1 - (8000 + i)]) << i;
}

// A loop on 1 s ... 2 s of a 4 s track, the listener at 1.5 s: reversing plays that very passage
// backwards from where the listener is (music 1.5 s back to 1 s), then wraps to its end (2 s).
TEST_F(Engine, ReverseInsideALoopPlaysTheSamePassageBackwards)
{
    const auto& source = loadRamp(4.0);
    engine->setLoopStart(1.0);
    engine->setLoopEnd(2.0);
    engine->seek(1.5);
    engine->setReversed(true);
    // The 1 … 2 s loop mirrors to 2 … 3 s, each point landing half a frame later: 16000.5 and
    // 24000.5 frames.
    EXPECT_DOUBLE_EQ(*engine->loopStart() * kRate, 16000.5) << "A′ = duration − B";
    EXPECT_DOUBLE_EQ(*engine->loopEnd() * kRate, 24000.5) << "B′ = duration − A";
    // 1.5 s on the forward track is 4 − 1.5 = 2.5 s on the mirrored one.
    EXPECT_DOUBLE_EQ(engine->currentTime(), 2.5);
    engine->play();
    const std::vector<float> heard = device->renderFrames(8000);
    // The first 4000 frames walk back from frame 11999, just before 1.5 s, to A at frame 8000; the
    // next 4000 wrap to frame 15999, just before B, and walk back again.
    for (size_t i = size_t(fade()); i < 4000; ++i)
        ASSERT_EQ(heard[i], source[11999 - i]) << i;
    for (size_t i = 4000 + size_t(fade()); i < 8000; ++i)
        ASSERT_EQ(heard[i], source[15999 - (i - 4000)]) << i;

    engine->setReversed(false);
    // Turning reversal off maps the points back to 1 s and 2 s, with the same half-frame offset:
    // 8000.5 and 16000.5.
    EXPECT_DOUBLE_EQ(*engine->loopStart() * kRate, 8000.5);
    EXPECT_DOUBLE_EQ(*engine->loopEnd() * kRate, 16000.5);
}

// The first frame of each click over silence: a loud frame after at least 5 ms of quiet.
std::vector<size_t> clickOnsets(const std::vector<float>& samples)
{
    std::vector<size_t> found;
    // quiet is 40 frames; starting silentRun at that value lets a click on frame 0 count as an
    // onset.
    const size_t quiet = size_t(0.005 * kRate);
    size_t silentRun = quiet;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Samples within ±0.01 count as silence; a louder sample ends the run, so only the first
        // frame of each click is reported.
        if (std::abs(samples[i]) <= 0.01f) {
            ++silentRun;
            continue;
        }
        if (silentRun >= quiet)
            found.push_back(i);
        silentRun = 0;
    }
    return found;
}

// Beats at 0.5, 1 and 3 s of a silent 4 s track, the first starting a bar: played backwards from
// the end, they are heard 1, 3 and 3.5 s in, and the bar's click is the louder one.
TEST_F(Engine, TheClickCountsTheBeatsForwardsAndBackwards)
{
    decoder.add(QStringLiteral("silence"), [] { return media::AudioBuffer{kRate, {std::vector<float>(size_t(4 * kRate))}}; });
    create();
    ASSERT_TRUE(test::loadWhole(*engine, QStringLiteral("silence")));
    // Beats at 0.5, 1 and 3 s, with the second list marking beat 0 as a bar start; the last
    // assertion expects that click to be louder.
    engine->setBeatGrid({0.5, 1.0, 3.0}, {0});
    engine->setClickEnabled(true);
    engine->setClickVolume(1.0f);
    engine->play();
    // Over the first two seconds the beats at 0.5 and 1 s click at frames 4000 and 8000.
    EXPECT_EQ(clickOnsets(device->renderFrames(int(2 * kRate))), (std::vector<size_t>{4000, 8000}));
    // Rendering 2 … 3.5 s with the click off lets the beat at 3 s pass in silence.
    engine->setClickEnabled(false);
    EXPECT_TRUE(clickOnsets(device->renderFrames(int(1.5 * kRate))).empty()) << "the beat at 3 s goes unclicked";

    engine->setClickEnabled(true);
    engine->setReversed(true);
    // Seeking to 0 on the reversed track starts at the music's end, so the beats at 3, 1 and 0.5 s
    // are heard 4 − 3 = 1, 4 − 1 = 3 and 4 − 0.5 = 3.5 s in, each within 1 ms, 8 frames.
    engine->seek(0);
    const std::vector<float> backwards = device->renderFrames(int(4 * kRate));
    const std::vector<size_t> onsets = clickOnsets(backwards);
    ASSERT_EQ(onsets.size(), 3u);
    for (const auto& [onset, seconds] : {std::pair{onsets[0], 1.0}, std::pair{onsets[1], 3.0}, std::pair{onsets[2], 3.5}})
        EXPECT_NEAR(double(onset), seconds * kRate, 0.001 * kRate);
    // The third onset is the bar beat from 0.5 s, which must be at least 1.2 times as loud as the
    // one before it.
    EXPECT_GT(std::abs(backwards[onsets[2]]), std::abs(backwards[onsets[1]]) * 1.2f);
}

TEST_F(Engine, BufferEffectToggleContinuesWhereTheAudioIs)
{
    const media::AudioBuffer stereo = test::rampBuffer(media::FrameCount(2 * kRate), kRate, 2);
    decoder.add(QStringLiteral("stereo"), [stereo] { return stereo; });
    create();
    ASSERT_TRUE(test::waitFor(engine->load(QStringLiteral("stereo"))));
    engine->play();
    device->renderFrames(3000);
    // Switching to rightOnly after 3000 frames must carry on from frame 3000 of channel 1, not
    // restart the track.
    engine->setChannelMode(ChannelMode::rightOnly);
    const std::vector<float> heard = device->renderFrames(1000);
    EXPECT_EQ(slice(heard, size_t(fade()), size_t(1000 - fade())),
              slice(stereo.channels[1], size_t(3000 + fade()), size_t(1000 - fade())));
}

TEST_F(Engine, NormalisationScalesByTheInverseOfTheTrackPeak)
{
    media::AudioBuffer quiet = test::rampBuffer(4000, kRate);
    for (float& sample : quiet.channels[0])
        sample *= 0.25f;
    decoder.add(QStringLiteral("quiet"), [quiet] { return quiet; });
    create();
    ASSERT_TRUE(test::waitFor(engine->load(QStringLiteral("quiet"))));
    // A ramp scaled by 0.25 peaks at 0.25, so normalising multiplies by 1 / 0.25 = 4.
    EXPECT_FLOAT_EQ(engine->peakAmplitude(), 0.25f);
    engine->setNormalized(true);
    engine->play();
    const std::vector<float> heard = device->renderFrames(500);
    for (size_t i = size_t(fade()); i < 500; ++i)
        ASSERT_EQ(heard[i], quiet.channels[0][i] * 4.0f);
}

TEST_F(Engine, LoopJumpsBackOnTheExactFrameOfA)
{
    const auto& source = loadRamp(4.0);
    engine->setLoopStart(1.0);
    engine->setLoopEnd(2.0);
    // 1.9 s is frame 15200, 800 frames before B at 16000. heard[799] is the last frame before B
    // and heard[800] is A, frame 8000.
    engine->seek(1.9);
    engine->play();
    const std::vector<float> heard = device->renderFrames(1600);
    EXPECT_EQ(heard[799], source[15999]) << "the frame before B";
    EXPECT_EQ(slice(heard, size_t(800 + fade()), size_t(800 - fade())),
              slice(source, size_t(8000 + fade()), size_t(800 - fade())));
    engine->tick();
    // After 1600 rendered frames, 800 of them since the jump, the clock reads (8000 + 800) / 8000
    // = 1.1 s.
    EXPECT_DOUBLE_EQ(engine->currentTime(), (8000.0 + 800.0) / kRate);
}

TEST_F(Engine, LoopJumpIsAnnouncedOnceItIsHeard)
{
    loadRamp(4.0);
    QList<double> jumps;
    // seeked carries the position after a jump, in seconds.
    QObject::connect(engine.get(), &PlaybackEngine::seeked, [&](double seconds) { jumps.append(seconds); });
    engine->setLoopStart(1.0);
    engine->setLoopEnd(2.0);
    engine->seek(1.9);
    // Anything emitted so far is dropped, so only loop jumps are counted.
    jumps.clear();
    engine->play();
    device->renderFrames(400);
    engine->tick();
    // 400 frames in, the playhead is at 15600, still short of B.
    EXPECT_TRUE(jumps.isEmpty()) << "still before B";
    device->renderFrames(800);
    engine->tick();
    // 1200 frames in, B was crossed 400 frames ago, so the jump is announced once, at (8000 + 400)
    // / 8000 = 1.05 s.
    EXPECT_EQ(jumps, QList<double>{(8000.0 + 400.0) / kRate});
    device->renderFrames(800);
    engine->tick();
    EXPECT_EQ(jumps.size(), 1) << "playing on from A is no jump";
}

TEST_F(Engine, LoopWithoutAStartsAgainAtZero)
{
    const auto& source = loadRamp(4.0);
    // Without A the loop runs from 0 to B at 0.5 s, frame 4000. Starting at frame 2000, playback
    // wraps to 0 at heard frame 2000.
    engine->setLoopEnd(0.5);
    engine->seek(0.25);
    engine->play();
    const std::vector<float> heard = device->renderFrames(4000);
    EXPECT_EQ(slice(heard, size_t(2000 + fade()), 1000), slice(source, size_t(fade()), 1000));
}

TEST_F(Engine, BPointSetBehindThePlayheadJumpsAtTheNextPoll)
{
    loadRamp(4.0);
    engine->play();
    device->renderFrames(12000);
    engine->tick();
    // 12000 frames played is 1.5 s.
    ASSERT_DOUBLE_EQ(engine->currentTime(), 1.5);
    engine->setLoopStart(0.25);
    engine->setLoopEnd(1.0);
    device->renderFrames(800);
    engine->tick();
    // The 0.25 … 1 s loop lies wholly behind 1.5 s; at the next poll the playhead jumps to A, and
    // 800 more frames give 0.25 + 0.1 = 0.35 s.
    EXPECT_DOUBLE_EQ(engine->currentTime(), 0.25);
    device->renderFrames(800);
    engine->tick();
    EXPECT_DOUBLE_EQ(engine->currentTime(), 0.35);
}

// A pass of the one-second loop takes 1 / speed seconds; a gap of half a second and a count-in of
// two clicks at 120 BPM (a second) come before the second.
TEST_F(Engine, DrillShowsItsPassAndSpeedHoldsTheClockAtAAndPausesWhenItStops)
{
    loadRamp(4.0);
    engine->setLoopStart(1.0);
    engine->setLoopEnd(2.0);
    engine->seek(3.0);
    dsp::Drill drill;
    drill.passes = 2;
    drill.gapSeconds = 0.5;
    // Two clicks at 120 BPM take 2 × 0.5 s = 1 s, which is 8000 frames.
    drill.countIn = dsp::CountIn::atSetTempo(2, true, 120);
    // The moments below expect the first pass at 50 % speed and the second at 100 %.
    drill.trainer = dsp::SpeedTrainer{50, 50, 1, 100};
    // Setting the drill moves the playhead from 3 s to A.
    engine->setDrill(drill);
    EXPECT_DOUBLE_EQ(engine->currentTime(), 1.0) << "the drill starts from A";
    QSignalSpy stops(engine.get(), &PlaybackEngine::drillStopped);
    engine->play();

    const struct {
        const char* name;
        int untilFrame;
        double time;
        int pass;
        double speedPercent;
        bool playing;
    } moments[]{
        {"counting in", 4000, 1.0, 1, 50, true},
        {"half way through the first pass, at half speed", 8000 + 8000, 1.5, 1, 50, true},
        {"in the gap", 8000 + 16000 + 2000, 1.0, 2, 100, true},
        {"counting in the second pass", 8000 + 16000 + 4000 + 6000, 1.0, 2, 100, true},
        {"in the second pass", 8000 + 16000 + 12000 + 4000, 1.5, 2, 100, true},
        {"stopped after it, at A", 8000 + 16000 + 12000 + 8000 + 100, 1.0, 2, 100, false},
    };
    // Timeline in frames: count-in 8000, first pass at half speed 16000 (one second of music over
    // two), gap 4000, second count-in 8000, second pass 8000. Thus 8000 frames into the first pass
    // have played 0.5 s of music, 1.5 s, and the last moment falls 100 frames after the drill
    // stops at A.
    int rendered = 0;
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.name);
        device->renderFrames(moment.untilFrame - rendered);
        rendered = moment.untilFrame;
        engine->tick();
        EXPECT_NEAR(engine->currentTime(), moment.time, 1.0 / kRate);
        EXPECT_EQ(engine->drillPass(), moment.pass);
        EXPECT_DOUBLE_EQ(engine->drillSpeedPercent(), moment.speedPercent);
        EXPECT_EQ(engine->isPlaying(), moment.playing);
        ASSERT_TRUE(mediaControls.last.has_value());
        EXPECT_DOUBLE_EQ(mediaControls.last->defaultRate, moment.speedPercent / 100) << "the system hears the trained speed";
        EXPECT_EQ(stops.count(), moment.playing ? 0 : 1);
    }

    // Playing again after the stop starts the drill over: counting in at A, pass 1, half speed.
    engine->play();
    device->renderFrames(2000);
    engine->tick();
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_DOUBLE_EQ(engine->currentTime(), 1.0) << "counting in again";
    EXPECT_EQ(engine->drillPass(), 1);
    EXPECT_DOUBLE_EQ(engine->drillSpeedPercent(), 50);

    // Clearing the drill resets the pass to 0 and the speed to 100 %.
    engine->setDrill(std::nullopt);
    EXPECT_EQ(engine->drillPass(), 0);
    EXPECT_DOUBLE_EQ(engine->drillSpeedPercent(), 100);
}

TEST_F(Engine, DrillCountsAfreshOnTheNextTrack)
{
    loadRamp(4.0);
    engine->setLoopStart(1.0);
    engine->setLoopEnd(2.0);
    dsp::Drill drill;
    drill.passes = 2;
    engine->setDrill(drill);
    engine->play();
    // 16000 frames cover two one-second passes; the 100 extra frames land after the drill's end.
    device->renderFrames(2 * 8000 + 100);
    engine->tick();
    ASSERT_FALSE(engine->isPlaying()) << "stopped after its two passes";

    // Loading again resets the drill. The first pass runs from 0 s to B, 16000 frames, the jump to
    // A starts the second, and 800 frames later the clock reads 1.1 s.
    ASSERT_TRUE(test::loadWhole(*engine, QStringLiteral("ramp")));
    engine->play();
    device->renderFrames(2 * 8000 + 800);
    engine->tick();
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_EQ(engine->drillPass(), 2) << "the first pass from the start of the track, then the second";
    EXPECT_DOUBLE_EQ(engine->currentTime(), 1.1);
}

TEST_F(Engine, DrillThatPlaysOnLeavesTheLoopAfterItsLastPass)
{
    const auto& source = loadRamp(4.0);
    engine->setLoopStart(1.0);
    engine->setLoopEnd(2.0);
    dsp::Drill drill;
    drill.passes = 2;
    drill.playOnAfterLastPass = true;
    engine->setDrill(drill);
    engine->play();
    // The first 8000 frames carry the playhead from 0 s to A at 1 s.
    device->renderFrames(8000);
    engine->tick();
    // The last 4000 of these 12000 frames are the music from B at 2 s onward, so nothing jumped
    // back at B.
    const std::vector<float> heard = device->renderFrames(12000);
    engine->tick();
    EXPECT_EQ(engine->drillPass(), 2);
    EXPECT_DOUBLE_EQ(engine->currentTime(), 2.5) << "on past B, without a jump back at the poll";
    EXPECT_EQ(slice(heard, 8000, 4000), slice(source, 16000, 4000));
    device->renderFrames(800);
    engine->tick();
    // 800 frames more advance the clock by 0.1 s to 2.6 s.
    EXPECT_DOUBLE_EQ(engine->currentTime(), 2.6);
}

TEST_F(Engine, ReachingTheEndFinishesOnceUnlessTheLoopReachesPastIt)
{
    for (const bool loopPastTheEnd : {false, true}) {
        SCOPED_TRACE(loopPastTheEnd);
        // Each round reloads a one-second ramp into a fresh engine, so the finish counter and the
        // loop start clean.
        loadRamp(1.0);
        int finished = 0;
        engine->onDidFinishPlaying = [&] { ++finished; };
        if (loopPastTheEnd)
            engine->setLoopEnd(5.0);
        engine->seek(0.9);
        engine->play();
        // From 0.9 s, frame 7200, the track ends after 800 of these 1200 frames.
        device->renderFrames(1200);
        engine->tick();
        if (loopPastTheEnd) {
            EXPECT_EQ(finished, 0);
            EXPECT_TRUE(engine->isPlaying());
            // With B at 5 s past the end and no A, the end wraps to 0 and the remaining 400 frames
            // give 400 / 8000 = 0.05 s.
            EXPECT_DOUBLE_EQ(engine->currentTime(), 400.0 / kRate);
        } else {
            EXPECT_EQ(finished, 1);
            EXPECT_FALSE(engine->isPlaying());
            EXPECT_EQ(engine->currentTime(), 1.0);
            EXPECT_EQ(device->renderFrames(100), std::vector<float>(100, 0.0f));
        }
    }
}

TEST_F(Engine, LoopCarriedOverPastTheEndOfAShorterTrackLetsItFinish)
{
    // The loops are left over from a longer track: A and B past the 1 s end, or A exactly on it,
    // the first case at double speed too.
    const struct {
        const char* name;
        std::optional<double> loopStart;
        double loopEnd;
        float rate;
    } cases[]{
        {"A and B past the end", 2.0, 3.0, 1.0f},
        {"A on the end", 1.0, 3.0, 1.0f},
        {"A and B past the end at double speed", 2.0, 3.0, 2.0f},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        loadRamp(1.0);
        int finished = 0;
        engine->onDidFinishPlaying = [&] { ++finished; };
        engine->setRate(testCase.rate);
        engine->setLoopStart(testCase.loopStart);
        engine->setLoopEnd(testCase.loopEnd);
        engine->seek(0.9);
        engine->play();
        // At most five polls of 800 frames, 0.5 s, cover the 0.1 s of music left, which takes 0.05
        // s of device time at double speed.
        for (int poll = 0; poll < 5 && engine->isPlaying(); ++poll) {
            device->renderFrames(800);
            engine->tick();
        }
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(engine->isPlaying());
        EXPECT_EQ(engine->currentTime(), 1.0);
    }
}

TEST_F(Engine, ClockSubtractsWhatTheDeviceAndTheStretcherStillHold)
{
    loadRamp(10.0);
    // 800 frames stay inside the device, not yet heard.
    device->setLatency(800);
    engine->play();
    device->renderFrames(4000);
    engine->tick();
    // 4000 rendered minus 800 held gives 3200 frames, 0.4 s.
    EXPECT_DOUBLE_EQ(engine->currentTime(), 3200.0 / kRate);

    engine->setRate(2.0f);
    device->renderFrames(4000);
    engine->tick();
    // At double speed the 800 frames held from before still play at the normal rate, bringing the
    // clock to 4000. The next 3200 device frames carry 6400 track frames, for 10400 frames or 1.3
    // s, within two frames.
    EXPECT_NEAR(engine->currentTime(), (4000.0 + 2.0 * (4000.0 - 800.0)) / kRate, 2.0 / kRate)
        << "the frames inside the stretcher are not counted as heard";
}

TEST_F(Engine, ClockKeepsASeekUntilTheNewAudioIsHeard)
{
    loadRamp(10.0);
    device->setLatency(800);
    engine->play();
    device->renderFrames(4000);
    engine->seek(5.0);
    device->renderFrames(400);
    engine->tick();
    // 400 frames after the seek, the device is still emptying the 800 frames it held from before,
    // so the clock holds the seek target.
    EXPECT_EQ(engine->currentTime(), 5.0) << "the device still plays the audio from before the seek";
    device->renderFrames(800);
    engine->tick();
    // 1200 frames after the seek, 400 frames of the new audio have been heard: 5 + 400 / 8000 =
    // 5.05 s.
    EXPECT_DOUBLE_EQ(engine->currentTime(), 5.0 + 400.0 / kRate);
}

TEST_F(Engine, StopForgetsThePlaceButKeepsTheTrack)
{
    loadRamp(2.0);
    engine->play();
    device->renderFrames(4000);
    engine->stop();
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->currentTime(), 0.0);
    EXPECT_EQ(engine->duration(), 2.0);
    // After stop, mediaControls holds no record.
    EXPECT_FALSE(mediaControls.last.has_value());
    device->renderFrames(100);
    engine->play();
    // Play after stop schedules nothing: frames 100 … 199 of the next render are silent.
    EXPECT_EQ(slice(device->renderFrames(200), 100, 100), std::vector<float>(100, 0.0f)) << "nothing scheduled";
}

TEST_F(Engine, LoadFailuresReportTheirTextAndLeaveTheEngineStopped)
{
    // A zero-frame track is refused with the length text; a decoder that throws has its own text
    // passed through.
    decoder.add(QStringLiteral("empty"), [] { return test::rampBuffer(0, kRate); });
    decoder.add(QStringLiteral("broken"), []() -> media::AudioBuffer { throw Error(QStringLiteral("読めません")); });
    loadRamp(2.0);
    engine->play();
    device->renderFrames(800);

    const struct {
        const char* path;
        const char* text;
    } cases[]{{"empty", "この音声ファイルは長すぎるため読み込めません。"}, {"broken", "読めません"}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        QFuture<void> loading = engine->load(QString::fromUtf8(testCase.path));
        ASSERT_TRUE(test::waitFor(loading));
        try {
            loading.waitForFinished();
            ADD_FAILURE() << "the load succeeded";
        } catch (const Error& error) {
            EXPECT_EQ(error.description(), QString::fromUtf8(testCase.text));
        }
        // Each failure leaves the engine stopped at 0 s but keeps the ramp loaded earlier, so the
        // 2 s duration survives.
        EXPECT_FALSE(engine->isPlaying());
        EXPECT_FALSE(engine->isLoading());
        EXPECT_EQ(engine->currentTime(), 0.0);
        EXPECT_EQ(engine->duration(), 2.0) << "the previous track stays in place";
    }
}

TEST(TrackLoading, LengthOutsideAThirtyTwoBitFrameCountIsRefusedBeforeDecoding)
{
    const struct {
        const char* name;
        media::FrameCount frames;
    } cases[]{{"no frames", 0}, {"one past the largest count", 4294967296LL}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The decoder pairs a decode function, which fails the test if it is reached, with a
        // length probe that reports the case's frame count.
        const AudioDecoder decoder{
            [](const QString&, const media::ProgressCallback&, const PlayableRate&) {
                ADD_FAILURE() << "decoded a file whose length was already known to be refused";
                return test::rampBuffer(100, kRate);
            },
            [&](const QString&) { return testCase.frames; },
        };
        try {
            loadTrack(QStringLiteral("any"), [](double rate) { return rate; }, decoder, {});
            ADD_FAILURE() << "the load succeeded";
        } catch (const PlaybackEngineError& error) {
            EXPECT_EQ(error.description(), QStringLiteral("この音声ファイルは長すぎるため読み込めません。"));
        }
    }
}

TEST_F(Engine, NewerLoadSupersedesAnOlderOneStillDecoding)
{
    std::mutex mutex;
    std::condition_variable released;
    bool slowMayFinish = false;
    // The slow decode blocks on the condition variable until slowMayFinish is set, so the second
    // load starts while the first is still decoding.
    decoder.add(QStringLiteral("slow"), [&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return slowMayFinish; });
        return test::rampBuffer(media::FrameCount(5 * kRate), kRate);
    });
    decoder.add(QStringLiteral("fast"), [] { return test::rampBuffer(media::FrameCount(3 * kRate), kRate); });
    create();

    QFuture<void> slow = engine->load(QStringLiteral("slow"));
    EXPECT_TRUE(engine->isLoading());
    QFuture<void> fast = engine->load(QStringLiteral("fast"));
    ASSERT_TRUE(test::waitFor(fast));
    // The later load finishes first and its 3 s track is kept.
    EXPECT_EQ(engine->duration(), 3.0);
    {
        std::lock_guard lock(mutex);
        slowMayFinish = true;
    }
    released.notify_all();
    ASSERT_TRUE(test::waitFor(slow));
    // Once released, the older load ends cancelled and does not replace the 3 s track with its 5 s
    // one.
    EXPECT_TRUE(slow.isCanceled());
    EXPECT_EQ(engine->duration(), 3.0);
    EXPECT_FALSE(engine->isLoading());
}

TEST_F(Engine, SeekDuringALoadAppliesToTheTrackOnItsWay)
{
    std::mutex mutex;
    std::condition_variable released;
    bool mayFinish = false;
    const media::AudioBuffer next = test::rampBuffer(media::FrameCount(3 * kRate), kRate);
    decoder.add(QStringLiteral("next"), [&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return mayFinish; });
        return next;
    });
    loadRamp(5.0);
    engine->play();
    device->renderFrames(800);

    // The blocked decoder keeps this load pending while the seek and play below run.
    QFuture<void> loading = engine->load(QStringLiteral("next"));
    engine->seek(2.0);
    EXPECT_EQ(engine->currentTime(), 2.0);
    engine->play();
    // While the load is pending, play renders silence past the fade instead of the old 5 s track.
    EXPECT_EQ(slice(device->renderFrames(800), size_t(fade()), size_t(800 - fade())),
              std::vector<float>(size_t(800 - fade()), 0.0f))
        << "nothing of the old track is played while the new one loads";
    {
        std::lock_guard lock(mutex);
        mayFinish = true;
    }
    released.notify_all();
    ASSERT_TRUE(test::waitFor(loading));
    EXPECT_EQ(engine->duration(), 3.0);
    // The 2 s seek made during the load applies to the new track, so playback resumes at frame
    // 16000 of next.
    EXPECT_EQ(engine->currentTime(), 2.0);
    engine->play();
    const std::vector<float> heard = device->renderFrames(800);
    EXPECT_EQ(slice(heard, size_t(fade()), size_t(800 - fade())),
              slice(next.channels[0], size_t(2 * kRate) + size_t(fade()), size_t(800 - fade())));
}

TEST_F(Engine, LoadReportsHowFarTheDecodeHasGot)
{
    std::mutex mutex;
    std::condition_variable released;
    bool mayFinish = false;
    decoder.addReportingProgress(QStringLiteral("long"), [&](const media::ProgressCallback& progress) {
        // Reports half way before blocking, so the value can be read while the load is still
        // running.
        progress(0.5);
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return mayFinish; });
        return test::rampBuffer(8000, kRate);
    });
    create();
    QFuture<void> loading = engine->load(QStringLiteral("long"));
    QElapsedTimer timer;
    timer.start();
    // The loop runs events for up to 5 s, so a progress update delivered through the event loop
    // has time to arrive.
    while (engine->loadProgress() != 0.5 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(engine->loadProgress(), 0.5);
    EXPECT_TRUE(engine->isLoading());
    {
        std::lock_guard lock(mutex);
        mayFinish = true;
    }
    released.notify_all();
    ASSERT_TRUE(test::waitFor(loading));
    // A finished load reports 1.0.
    EXPECT_EQ(engine->loadProgress(), 1.0);
    EXPECT_FALSE(engine->isLoading());
}

TEST_F(Engine, OldTracksAreReleasedOnceTheAudioMovesOn)
{
    loadRamp(1.0);
    const media::AudioBuffer other = test::rampBuffer(4000, kRate);
    engine->play();
    device->renderFrames(512);
    for (int i = 0; i < 20; ++i) {
        // Twenty seeks in steps of 0.025 s, each followed by 512 rendered frames so the device
        // moves past the audio the seek replaced.
        engine->seek(0.1 * i / 4);
        device->renderFrames(512);
    }
    engine->tick();
    // After a poll at most two segments are retained, so earlier ones do not pile up.
    EXPECT_LE(engine->retainedSegmentCount(), 2u);
}

TEST_F(Engine, EqualizerBandsPresetsAndTheirLimits)
{
    create();
    const auto& presets = EQPreset::presets();
    ASSERT_EQ(presets.size(), 5u);
    const QStringList names{QStringLiteral("フラット"), QStringLiteral("ボーカル強調"), QStringLiteral("ベース強調"),
                            QStringLiteral("ギター強調"), QStringLiteral("ドンシャリ")};
    for (size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].name, names[int(i)]);
        EXPECT_EQ(presets[i].gains.size(), 10u);
    }
    // presets() hands back the same object on every call.
    EXPECT_EQ(&EQPreset::presets(), &presets) << "built once";

    engine->applyPreset(presets[2]);
    engine->setBandGain(0, -12.0f);
    // Preset 2 with band 0 overridden to −12; the other nine values are the preset's.
    const std::vector<float> expected{-12, 5, 3, 1, 0, -1, -1, 0, 0, 0};
    for (int band = 0; band < 10; ++band) {
        EXPECT_EQ(engine->bandGain(band), expected[size_t(band)]) << band;
        EXPECT_EQ(engine->graphControls().bandGains[size_t(band)].load(), expected[size_t(band)]) << band;
    }
    // Bands outside 0 … 9 are ignored on write and read back as 0.
    engine->setBandGain(10, 6.0f);
    engine->setBandGain(-1, 6.0f);
    EXPECT_EQ(engine->bandGain(10), 0.0f);
    EXPECT_EQ(engine->bandGain(-1), 0.0f);

    // A preset shorter than ten gains sets only the bands it has; a longer one sets the first ten.
    engine->applyPreset(EQPreset{QUuid(), QStringLiteral("short"), {3, 3}});
    EXPECT_EQ(engine->bandGain(1), 3.0f);
    EXPECT_EQ(engine->bandGain(2), 3.0f) << "untouched by a preset of two gains";
    engine->applyPreset(EQPreset{QUuid(), QStringLiteral("long"), std::vector<float>(12, 1.0f)});
    EXPECT_EQ(engine->bandGain(9), 1.0f);

    engine->setBandGain(4, 500.0f);
    EXPECT_EQ(engine->bandGain(4), 500.0f) << "stored as given";
    EXPECT_EQ(engine->graphControls().bandGains[4].load(), 24.0f) << "the filter never sees more than the platform allows";
}

TEST_F(Engine, ReverbMixIsKeptAcrossRoomsAndWhileOff)
{
    create();
    engine->setReverbPreset(ReverbPresetOption::hall);
    EXPECT_EQ(engine->graphControls().reverbRoom.load(), int(dsp::ReverbRoom::largeHall));
    engine->setReverbMix(70.0f);
    // Turning the reverb off keeps the mix. A mix set while off still reaches the graph, and
    // choosing a room afterwards keeps the last mix, 70.
    engine->setReverbPreset(ReverbPresetOption::off);
    EXPECT_EQ(engine->graphControls().reverbRoom.load(), dsp::GraphControls::kReverbOff);
    engine->setReverbMix(60.0f);
    EXPECT_EQ(engine->graphControls().reverbMix.load(), 60.0f) << "the mix reaches the node while it is off";
    engine->setReverbMix(70.0f);
    engine->setReverbPreset(ReverbPresetOption::room);
    EXPECT_EQ(engine->graphControls().reverbRoom.load(), int(dsp::ReverbRoom::mediumRoom));
    EXPECT_EQ(engine->graphControls().reverbMix.load(), 70.0f);

    engine->setEchoEnabled(true);
    engine->setEchoMix(50.0f);
    EXPECT_TRUE(engine->graphControls().echoEnabled.load());
    EXPECT_EQ(engine->graphControls().echoMix.load(), 50.0f);
}

TEST_F(Engine, EnumerationsCarryTheirLabelsInOrder)
{
    // Labels must come in declaration order, as allChannelModes and allReverbPresetOptions yield
    // them.
    QStringList channelLabels;
    for (const ChannelMode mode : allChannelModes())
        channelLabels.append(rawValue(mode));
    EXPECT_EQ(channelLabels, (QStringList{QStringLiteral("ステレオ"), QStringLiteral("左のみ"), QStringLiteral("右のみ")}));
    QStringList reverbLabels;
    for (const ReverbPresetOption option : allReverbPresetOptions())
        reverbLabels.append(rawValue(option));
    EXPECT_EQ(reverbLabels, (QStringList{QStringLiteral("オフ"), QStringLiteral("小さな部屋"), QStringLiteral("部屋"),
                                         QStringLiteral("ホール"), QStringLiteral("聖堂"), QStringLiteral("プレート")}));
    // bufferAllocationFailed carries the same text that the memory and disk tests match in their
    // child process.
    EXPECT_EQ(PlaybackEngineError(PlaybackEngineError::Case::bufferAllocationFailed).description(),
              QStringLiteral("音声バッファの確保に失敗しました。"));
}

TEST_F(Engine, NowPlayingShowsTheRateOnlyWhilePlaying)
{
    loadRamp(2.0);
    engine->setNowPlayingTitle(QStringLiteral("Song"));
    // 5 is above the graph's limit of 4, but the now-playing info carries the rate as set.
    engine->setRate(5.0f);
    engine->updateNowPlayingInfo();
    ASSERT_TRUE(mediaControls.last.has_value());
    EXPECT_EQ(mediaControls.last->title, QStringLiteral("Song"));
    EXPECT_FALSE(mediaControls.last->artist.has_value());
    // While paused the reported rate is 0, and defaultRate holds the speed that was set.
    EXPECT_EQ(mediaControls.last->rate, 0.0);
    EXPECT_EQ(mediaControls.last->defaultRate, 5.0);
    EXPECT_EQ(mediaControls.last->duration, 2.0);

    engine->setNowPlayingArtist(QStringLiteral("Artist"));
    engine->play();
    EXPECT_EQ(mediaControls.last->rate, 5.0) << "the published rate, not the clamped one";
    EXPECT_EQ(mediaControls.last->artist, QStringLiteral("Artist"));
    // A seek republishes the info with the new elapsed time.
    engine->seek(1.5);
    EXPECT_EQ(mediaControls.last->elapsed, 1.5);
}

} // namespace
} // namespace karvel::playback
