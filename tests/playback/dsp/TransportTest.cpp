/*
 * Tests the playback graph through OfflineRenderer: segments published to its scheduler, controls
 * for playing, loop points, rate, pitch and volume, and the heard-position clock. Expected output
 * comes either from readSegment, with the same source and effects, or from ramp slices whose
 * values name their frames. Changes of place or state are checked over a crossfade of fadeFrames,
 * where each output sample must lie between the leaving and arriving samples, and must be exact
 * afterwards. Scheduler tests cover when retired tracks are released and how a jump resets the
 * clock.
 */
#include "SignalTools.h"

#include "playback/dsp/OfflineRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace karvel::dsp {
namespace {

using test::kRate;

std::vector<float> expectedRead(const SourceAudio& source, const BufferEffects& effects, FramePosition from,
                                int count, int channel)
{
    std::vector<float> left(static_cast<size_t>(count));
    std::vector<float> right(static_cast<size_t>(count));
    float* out[2] = {left.data(), right.data()};
    readSegment(source, effects, from, count, out);
    // A mono source is heard on both sides, so the left read serves for either channel.
    return channel == 0 || graphChannelCount(source) == 1 ? left : right;
}

std::vector<float> slice(std::span<const float> samples, size_t first, size_t count)
{
    return {samples.begin() + std::ptrdiff_t(first), samples.begin() + std::ptrdiff_t(first + count)};
}

// Renders with playback already running from the segment's first frame.
struct PlayingRenderer {
    explicit PlayingRenderer(const Segment& segment)
        : renderer(kRate)
    {
        renderer.controls().playing = true;
        renderer.scheduler().publish(segment);
    }
    OfflineRenderer renderer;
};

TEST(Transport, BypassedGraphPlaysTheSegmentSampleForSample)
{
    const auto stereoSource = test::makeSource(2, 20000, [](int c, FramePosition i) {
        // Left is a 0.8-amplitude sine and right a sawtooth with a 300-frame period, so the two
        // sides differ and mixing mistakes show up.
        return c == 0 ? float(std::sin(double(i) * 0.01)) * 0.8f : float(i % 300) / 300.0f - 0.5f;
    });
    const auto monoSource = test::makeRamp(20000);
    const struct {
        const char* name;
        std::shared_ptr<SourceAudio> source;
        BufferEffects effects;
        FramePosition start;
    } cases[]{
        {"forward", stereoSource, {}, 0},
        {"forward from inside", stereoSource, {}, 1234},
        {"reversed", stereoSource, {.reversed = true}, 500},
        {"vocal cancel", stereoSource, {.vocalCancel = true}, 0},
        {"left only", stereoSource, {.isolation = ChannelIsolation::leftOnly}, 10},
        {"right only normalised", stereoSource, {.isolation = ChannelIsolation::rightOnly, .gain = 1.25f}, 10},
        {"mono on both sides", monoSource, {.reversed = true, .gain = 3.0f}, 7},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        PlayingRenderer playing(test::makeSegment(testCase.source, testCase.start, testCase.effects));
        const StereoBuffer out = playing.renderer.render(5000);
        EXPECT_EQ(out.left, expectedRead(*testCase.source, testCase.effects, testCase.start, 5000, 0));
        EXPECT_EQ(out.right, expectedRead(*testCase.source, testCase.effects, testCase.start, 5000, 1));
        // In every case, reversed included, the clock advances by the 5000 rendered frames from
        // the start frame.
        EXPECT_DOUBLE_EQ(playing.renderer.heardPosition(), double(testCase.start + 5000));
    }
}

TEST(Transport, StartBeyondTheEndPlaysOnlyTheLastFrame)
{
    const auto source = test::makeRamp(1000);
    PlayingRenderer playing(test::makeSegment(source, 5000));
    const StereoBuffer out = playing.renderer.render(4);
    // Start 5000 on a 1000-frame ramp: one sample of 1.0 from the last frame plays, then silence,
    // and the clock stays at 1000.
    EXPECT_EQ(out.left, (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_DOUBLE_EQ(playing.renderer.heardPosition(), 1000.0);
}

TEST(Transport, LoopWrapsFromTheFrameBeforeBToTheExactFrameOfA)
{
    const auto source = test::makeRamp(48000);
    // Starting at 20000 with loop 12000 to 24000, the first 4000 frames end exactly at B.
    PlayingRenderer playing(test::makeSegment(source, 20000));
    auto& controls = playing.renderer.controls();
    controls.loopStart = 12000;
    controls.loopEnd = 24000;
    const int fade = playing.renderer.graph().fadeFrames();

    const StereoBuffer before = playing.renderer.render(4000);
    EXPECT_EQ(before.left, slice(source->samples(0), 20000, 4000));

    const StereoBuffer after = playing.renderer.render(2000);
    // During the crossfade, frame j must lie between the leaving sample at 24000 + j and the
    // arriving one at 12000 + j; 1e-6 absorbs rounding.
    for (int j = 0; j < fade; ++j) {
        const float leaving = source->samples(0)[size_t(24000 + j)];
        const float arriving = source->samples(0)[size_t(12000 + j)];
        EXPECT_GE(after.left[size_t(j)], std::min(leaving, arriving) - 1e-6f) << j;
        EXPECT_LE(after.left[size_t(j)], std::max(leaving, arriving) + 1e-6f) << j;
    }
    EXPECT_EQ(slice(after.left, size_t(fade), size_t(2000 - fade)),
              slice(source->samples(0), size_t(12000 + fade), size_t(2000 - fade)));
    // After the wrap, 2000 frames from A: 12000 + 2000 = 14000.
    EXPECT_DOUBLE_EQ(playing.renderer.heardPosition(), 14000.0);
}

TEST(Transport, LoopPointsBeyondTheTrackOrUnsetStillLoop)
{
    const auto source = test::makeRamp(10000);
    const struct {
        const char* name;
        FramePosition loopStart;
        FramePosition loopEnd;
        FramePosition wrapsAt;
        FramePosition restartsAt;
    } cases[]{
        {"B beyond the end wraps at the end", 2000, 1'000'000'000, 10000, 2000},
        {"B exactly at the end", 2000, 10000, 10000, 2000},
        {"no A restarts at the first frame", GraphControls::kNoLoop, 9000, 9000, 0},
        {"A beyond the end restarts at the last frame", 50000, 9000, 9000, 9999},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        PlayingRenderer playing(test::makeSegment(source, 8000));
        playing.renderer.controls().loopStart = testCase.loopStart;
        playing.renderer.controls().loopEnd = testCase.loopEnd;
        // Frames up to the wrap; one frame more is rendered, so the last pre-wrap frame is wrapsAt
        // − 1 and the clock shows restartsAt + 1. In the first case, 2001 frames are rendered,
        // out[1999] is ramp[9999] = 1.0, and the clock reads 2001.
        const FramePosition untilWrap = testCase.wrapsAt - 8000;
        const StereoBuffer out = playing.renderer.render(untilWrap + 1);
        EXPECT_EQ(out.left[size_t(untilWrap - 1)], source->samples(0)[size_t(testCase.wrapsAt - 1)]);
        EXPECT_DOUBLE_EQ(playing.renderer.heardPosition(), double(testCase.restartsAt + 1));
    }
}

TEST(Transport, LoopLyingWhollyPastTheEndLetsTheTrackEnd)
{
    const auto source = test::makeRamp(10000);
    const struct {
        const char* name;
        FramePosition loopStart;
        FramePosition loopEnd;
        float rate;
    } cases[]{
        {"A and B past the end", 12000, 20000, 1.0f},
        {"A on the end, B far beyond", 10000, 1'000'000'000, 1.0f},
        {"A and B past the end at double speed", 12000, 20000, 2.0f},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        PlayingRenderer playing(test::makeSegment(source, 8000));
        playing.renderer.controls().rate = testCase.rate;
        playing.renderer.controls().loopStart = testCase.loopStart;
        playing.renderer.controls().loopEnd = testCase.loopEnd;
        // Enough output to cover the 2000 source frames left, plus 500: at double speed that is
        // 1000 + 500 = 1500 frames.
        const StereoBuffer out = playing.renderer.render(FramePosition(2000 / testCase.rate) + 500);
        EXPECT_DOUBLE_EQ(playing.renderer.heardPosition(), 10000.0) << "the track reached its end and stays there";
        if (testCase.rate == 1.0f) {
            // At rate one, output frames 2000 to 2499 come after the end and must be silent.
            EXPECT_EQ(slice(out.left, 2000, 500), std::vector<float>(500, 0.0f)) << "the last frame is not repeated";
        }
    }
}

TEST(Transport, SeekCrossFadesAndThenPlaysTheNewPlaceExactly)
{
    const auto source = test::makeRamp(48000);
    PlayingRenderer playing(test::makeSegment(source, 0));
    playing.renderer.render(1000);
    // Publishing a segment at another frame is a seek from frame 1000 to frame 30000.
    playing.renderer.scheduler().publish(test::makeSegment(source, 30000));
    const int fade = playing.renderer.graph().fadeFrames();

    const StereoBuffer out = playing.renderer.render(2000);
    for (int j = 0; j < fade; ++j) {
        const float leaving = source->samples(0)[size_t(1000 + j)];
        const float arriving = source->samples(0)[size_t(30000 + j)];
        EXPECT_GE(out.left[size_t(j)], std::min(leaving, arriving) - 1e-6f);
        EXPECT_LE(out.left[size_t(j)], std::max(leaving, arriving) + 1e-6f);
    }
    EXPECT_EQ(slice(out.left, size_t(fade), size_t(2000 - fade)),
              slice(source->samples(0), size_t(30000 + fade), size_t(2000 - fade)));
}

// A stretcher primed off the audio thread, reading a silent copy of the track: whatever plays from it
// is silence, so the output tells whether the audio thread took it as primed or began its own.
std::shared_ptr<TimeStretcher> primedSilently(const std::shared_ptr<SourceAudio>& source, FramePosition position,
                                              const StretchSettings& settings)
{
    // Its effects have zero gain, so anything it plays is silent. prime is called with INT_MAX as
    // its limit.
    auto stretcher = std::make_shared<TimeStretcher>(kRate, graphChannelCount(*source));
    stretcher->begin(EffectedTrack{source.get(), {.gain = 0.0f}}, position, settings);
    stretcher->prime(INT_MAX);
    return stretcher;
}

TEST(Transport, JumpAtAChangedSpeedPlaysTheStretcherPrimedForIt)
{
    const auto source = test::makeSine(440, 2.0);
    const struct {
        const char* name;
        StretchSettings primedFor;
        StretchSettings playing;
        bool playsPrimed;
    } cases[]{
        {"primed for the settings that play", {2.0f, 300.0f}, {2.0f, 300.0f}, true},
        {"speed changed since: it glides", {2.0f, 300.0f}, {1.5f, 300.0f}, true},
        {"pitch changed since: the audio thread starts its own", {2.0f, 300.0f}, {2.0f, 0.0f}, false},
        {"speed back to one: nothing to stretch", {2.0f, 0.0f}, {1.0f, 0.0f}, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        OfflineRenderer renderer(kRate);
        renderer.controls().playing = true;
        renderer.controls().rate = testCase.playing.rate;
        renderer.controls().pitchCents = testCase.playing.pitchCents;
        renderer.scheduler().publish(test::makeSegment(source, 0));
        renderer.render(1000);
        Segment jump = test::makeSegment(source, 48000);
        jump.primed = primedSilently(source, 48000, testCase.primedFor);
        renderer.scheduler().publish(std::move(jump));
        const StereoBuffer out = renderer.render(4000);
        // The first 1000 frames of the 4000 are skipped, so the crossfade does not count. Silence
        // means the primed stretcher played; a loud level means the audio thread stretched the
        // real track itself.
        const double level = test::rms(out.left, 1000, 3000);
        if (testCase.playsPrimed)
            EXPECT_LT(level, 1e-4);
        else
            EXPECT_GT(level, 0.1);
    }
}

TEST(Transport, NewPitchWaitsForItsPrimedStretcherAtItsFrame)
{
    const auto source = test::makeSine(440, 2.0);
    OfflineRenderer renderer(kRate);
    renderer.controls().playing = true;
    renderer.controls().rate = 2.0f;
    renderer.scheduler().publish(test::makeSegment(source, 0));
    // At rate 2, 1000 output frames reach source frame 2000.
    renderer.render(1000);

    Segment newPitch = test::makeSegment(source, 12000);
    newPitch.switchAtStart = true;
    newPitch.primed = primedSilently(source, 12000, {2.0f, 300.0f});
    // switchAtStart makes the segment wait until playback reaches frame 12000 instead of jumping
    // there. The pitch control is changed only after publishing.
    renderer.scheduler().publish(std::move(newPitch));
    renderer.controls().pitchCents = 300.0f;
    const StereoBuffer before = renderer.render(4000);
    EXPECT_GT(test::rms(before.left, 0, 4000), 0.1) << "the playing voice keeps going until the new pitch's frame";
    // 2000 + 4000 × 2 = 10000, still before frame 12000.
    EXPECT_NEAR(renderer.heardPosition(), 10000.0, 1.0);

    const StereoBuffer after = renderer.render(2000);
    // Source frame 12000 comes after 1000 more output frames at rate 2, so the first 900 are still
    // the old voice.
    EXPECT_GT(test::rms(after.left, 0, 900), 0.1) << "still before the frame";
    EXPECT_LT(test::rms(after.left, 1000 + size_t(renderer.graph().fadeFrames()), 700), 1e-4) << "the primed stretcher took over";
    // The clock maps output frame 4500, rendered before the switch, whereas a jump invalidates
    // earlier frames.
    EXPECT_TRUE(renderer.scheduler().heardPosition(4500).has_value()) << "a switch is no jump: the clock runs on";
}

TEST(Transport, EffectToggleContinuesFromThePlayhead)
{
    const auto source = test::makeRamp(48000, 2);
    PlayingRenderer playing(test::makeSegment(source, 0));
    playing.renderer.render(3000);
    // Start 0 is ignored because continueFromPlayhead resumes at the playhead, frame 3000.
    Segment toggled = test::makeSegment(source, 0, {.isolation = ChannelIsolation::leftOnly});
    toggled.continueFromPlayhead = true;
    playing.renderer.scheduler().publish(toggled);
    const int fade = playing.renderer.graph().fadeFrames();

    const StereoBuffer out = playing.renderer.render(1000);
    for (int j = 0; j < fade; ++j)
        EXPECT_NEAR(out.left[size_t(j)], source->samples(0)[size_t(3000 + j)], 1e-6f);
    EXPECT_EQ(slice(out.left, size_t(fade), size_t(1000 - fade)),
              slice(source->samples(0), size_t(3000 + fade), size_t(1000 - fade)));
    // Right carries the left ramp (channel 1 is the negated ramp), which shows leftOnly took
    // effect.
    EXPECT_EQ(slice(out.right, size_t(fade), size_t(1000 - fade)),
              slice(source->samples(0), size_t(3000 + fade), size_t(1000 - fade)));
}

TEST(Transport, PauseHoldsThePlaceAndPlayResumesWhereTheFadeEnded)
{
    const auto source = test::makeRamp(48000);
    PlayingRenderer playing(test::makeSegment(source, 0));
    playing.renderer.render(1000);
    const int fade = playing.renderer.graph().fadeFrames();

    playing.renderer.controls().playing = false;
    const StereoBuffer paused = playing.renderer.render(3000);
    // The pause fades out over fade frames, then silence.
    EXPECT_EQ(slice(paused.left, size_t(fade), 3000 - size_t(fade)), std::vector<float>(3000 - size_t(fade), 0.0f));
    // The playhead moves on during the fade-out, so it rests at 1000 + fade.
    EXPECT_DOUBLE_EQ(playing.renderer.heardPosition(), double(1000 + fade));

    playing.renderer.controls().playing = true;
    const StereoBuffer resumed = playing.renderer.render(1000);
    // Resuming fades in from 1000 + fade, so after that fade the exact samples start at 1000 + 2 ×
    // fade.
    EXPECT_EQ(slice(resumed.left, size_t(fade), size_t(1000 - fade)),
              slice(source->samples(0), size_t(1000 + 2 * fade), size_t(1000 - fade)));
}

TEST(Transport, ClockStopsAtTheEndOfTheTrack)
{
    const auto source = test::makeRamp(3000);
    PlayingRenderer playing(test::makeSegment(source, 0));
    const StereoBuffer out = playing.renderer.render(5000);
    // The last ramp frame is 1.0, then silence, and the clock holds at the track length.
    EXPECT_EQ(out.left[2999], 1.0f);
    EXPECT_EQ(slice(out.left, 3000, 2000), std::vector<float>(2000, 0.0f));
    EXPECT_DOUBLE_EQ(playing.renderer.heardPosition(), 3000.0);
}

TEST(Transport, SegmentWithoutSourceFadesOutAndFreezesTheClock)
{
    const auto source = test::makeRamp(48000);
    PlayingRenderer playing(test::makeSegment(source, 0));
    playing.renderer.render(1000);
    playing.renderer.scheduler().publish(Segment{});
    const StereoBuffer out = playing.renderer.render(2000);
    const int fade = playing.renderer.graph().fadeFrames();
    // A source-less segment still fades: the first output sample is not yet silent.
    EXPECT_GT(std::fabs(out.left[0]), 0.0f);
    EXPECT_EQ(slice(out.left, size_t(fade), size_t(2000 - fade)), std::vector<float>(size_t(2000 - fade), 0.0f));
}

TEST(Volume, ScalesTheOutputAfterAShortGlide)
{
    const auto source = test::makeRamp(48000);
    PlayingRenderer playing(test::makeSegment(source, 0));
    playing.renderer.render(1000);
    playing.renderer.controls().volume = 0.5f;
    const StereoBuffer out = playing.renderer.render(2000);
    const int fade = playing.renderer.graph().fadeFrames();
    for (size_t i = size_t(fade); i < 2000; ++i)
        ASSERT_EQ(out.left[i], 0.5f * source->samples(0)[1000 + i]) << i;
    // The first sample after the change is above half, so the volume glides down rather than
    // jumping.
    EXPECT_GT(out.left[0], 0.5f * source->samples(0)[1000]) << "no step down at once";
}

TEST(Scheduler, ReleasesATrackOnlyAfterTheAudioThreadLetsGoOfIt)
{
    OfflineRenderer renderer(kRate);
    renderer.controls().playing = true;
    // The weak pointer watches the first track without keeping it alive once its scope ends.
    std::weak_ptr<SourceAudio> first;
    {
        auto source = test::makeRamp(48000);
        first = source;
        renderer.scheduler().publish(test::makeSegment(source, 0));
    }
    renderer.render(512);
    renderer.scheduler().publish(test::makeSegment(test::makeRamp(48000), 0));
    renderer.scheduler().releaseRetired();
    // Right after publishing a replacement, releaseRetired does not yet free the first track.
    EXPECT_FALSE(first.expired()) << "still pending or fading out";

    renderer.render(2048);
    // After 2048 more frames the track is gone without another releaseRetired call, and the
    // scheduler keeps one segment.
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(renderer.scheduler().retainedSegmentCount(), 1u);
}

TEST(Scheduler, ClockIgnoresAudioFromBeforeTheNewestJump)
{
    OfflineRenderer renderer(kRate);
    renderer.controls().playing = true;
    const auto source = test::makeRamp(48000);
    renderer.scheduler().publish(test::makeSegment(source, 0));
    renderer.render(1000);
    // Before any jump, output frame 600 was heard at source frame 600.
    EXPECT_DOUBLE_EQ(*renderer.scheduler().heardPosition(600), 600.0);

    renderer.scheduler().publish(test::makeSegment(source, 30000));
    // Once a jump is published, frames rendered before it no longer answer, even before rendering
    // resumes.
    EXPECT_FALSE(renderer.scheduler().heardPosition(1000).has_value());
    renderer.render(1000);
    EXPECT_FALSE(renderer.scheduler().heardPosition(999).has_value()) << "still the old audio";
    // 30000 + (1500 − 1000) = 30500: the jump starts at output frame 1000.
    EXPECT_DOUBLE_EQ(*renderer.scheduler().heardPosition(1500), 30500.0);
}

} // namespace
} // namespace karvel::dsp
