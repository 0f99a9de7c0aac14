/*
 * Tests stretching through OfflineRenderer: set rate and pitchCents in the controls, publish a
 * segment, then render. The tests check that speed changes the length but not the tone, that pitch
 * changes the tone but not the length, that the heard position agrees with when a frequency change
 * is actually heard, and that returning to rate one plays the ramp samples exactly again.
 */
#include "SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace karvel::dsp {
namespace {

using test::kRate;

// Sets the controls before publishing, so the segment plays with these settings from the start.
// Returns the renderer for chaining.
OfflineRenderer& startPlaying(OfflineRenderer& renderer, const std::shared_ptr<SourceAudio>& source,
                              StretchSettings settings, FramePosition start = 0)
{
    renderer.controls().rate = settings.rate;
    renderer.controls().pitchCents = settings.pitchCents;
    renderer.controls().playing = true;
    renderer.scheduler().publish(test::makeSegment(source, start));
    return renderer;
}

std::vector<float> middle(const std::vector<float>& samples, size_t count)
{
    // Centred slice of count samples; count must not exceed the input's size.
    const size_t first = (samples.size() - count) / 2;
    return {samples.begin() + std::ptrdiff_t(first), samples.begin() + std::ptrdiff_t(first + count)};
}

TEST(Stretch, HalfSpeedDoublesTheLengthAndKeepsTheTone)
{
    const auto source = test::makeSine(440, 2.0);
    OfflineRenderer renderer(kRate);
    startPlaying(renderer, source, {0.5f, 0.0f});
    // The source's frame count serves as the position to render until; the second argument caps
    // the output at ten seconds.
    const StereoBuffer out = renderer.renderUntil(double(source->frameCount()), FramePosition(10 * kRate));

    EXPECT_EQ(out.frameCount(), 2 * source->frameCount());
    EXPECT_NEAR(test::dominantFrequency(middle(out.left, 32768), kRate, 100, 2000), 440.0, 440.0 * 0.01);
    // Frames from one second before the end, for half a second. 0.5 / √2 ≈ 0.354 is the RMS of a
    // 0.5-amplitude sine.
    EXPECT_NEAR(test::rms(out.left, size_t(out.frameCount()) - 48000, 24000), 0.5 / std::sqrt(2.0), 0.05)
        << "the tone lasts to the end of the doubled length";
}

TEST(Stretch, TwelveSemitonesUpDoublesTheFrequencyAndKeepsTheLength)
{
    const auto source = test::makeSine(440, 2.0);
    OfflineRenderer renderer(kRate);
    startPlaying(renderer, source, {1.0f, 1200.0f});
    const StereoBuffer out = renderer.renderUntil(double(source->frameCount()), FramePosition(10 * kRate));

    // 1200 cents is twelve semitones, which doubles the frequency: 440 to 880 Hz.
    EXPECT_EQ(out.frameCount(), source->frameCount());
    EXPECT_NEAR(test::dominantFrequency(middle(out.left, 32768), kRate, 100, 2000), 880.0, 880.0 * 0.01);
}

// A tone at 300 Hz that becomes 600 Hz half way: the output frame where 600 Hz takes over must be
// the one where the graph says the half-way frame is heard, whatever the speed and pitch.
TEST(Stretch, HeardPositionMatchesTheStretchedAudio)
{
    // 96000 frames, two seconds, at 300 Hz, then two seconds at 600 Hz.
    const FramePosition half = FramePosition(2 * kRate);
    const auto source = test::makeSource(1, 2 * half, [&](int, FramePosition i) {
        const double frequency = i < half ? 300.0 : 600.0;
        return 0.5f * float(std::sin(2.0 * std::numbers::pi * frequency * double(i) / kRate));
    });
    for (const StretchSettings settings : {StretchSettings{0.5f, 0.0f}, StretchSettings{2.0f, 0.0f},
                                           StretchSettings{1.5f, 300.0f}}) {
        SCOPED_TRACE(testing::Message() << "rate " << settings.rate << " cents " << settings.pitchCents);
        OfflineRenderer renderer(kRate);
        startPlaying(renderer, source, settings);
        const StereoBuffer out = renderer.renderUntil(double(2 * half), FramePosition(20 * kRate));
        // Source frames map to output frames by dividing by the rate: 96000 / 0.5 = 192000, / 2 =
        // 48000, / 1.5 = 64000.
        const double expectedSwitch = double(half) / double(settings.rate);

        // With a pitch shift, both tones are heard at their frequency times this scale, so the
        // detector listens there.
        const double scale = settings.pitchScale();
        const size_t window = 480;
        size_t switchFrame = 0;
        // A 480-frame (10 ms) window stepping 48 frames (1 ms). The switch is placed at the centre
        // of the first window where 600 Hz wins; if none wins, it stays at 0.
        for (size_t first = 0; first + window < out.left.size(); first += 48) {
            if (test::toneEnergy(out.left, first, window, 600 * scale)
                > test::toneEnergy(out.left, first, window, 300 * scale)) {
                switchFrame = first + window / 2;
                break;
            }
        }
        // 0.015 × 48000 = 720 frames, or 15 ms.
        EXPECT_NEAR(double(switchFrame), expectedSwitch, 0.015 * kRate);
    }
}

TEST(Stretch, BackToRateOnePlaysTheSourceUntouchedAgain)
{
    // A ramp lets each output sample name the source frame it came from.
    const auto source = test::makeRamp(FramePosition(5 * kRate));
    OfflineRenderer renderer(kRate);
    startPlaying(renderer, source, {2.0f, 0.0f});
    renderer.render(24000);
    const double heardAtSwitch = renderer.heardPosition();

    renderer.controls().rate = 1.0f;
    const StereoBuffer out = renderer.render(10000);
    const int fade = renderer.graph().fadeFrames();
    const auto& ramp = source->samples(0);
    // A ramp value times the frame count is frame + 1, so 1 is subtracted. The sample read is the
    // first one after the fade, at index fade.
    const auto resumedAt = FramePosition(std::lround(double(out.left[size_t(fade)]) * double(ramp.size()))) - 1;
    // The rate-one voice must start at the position heard at the switch, which is fade frames
    // earlier than the sample read.
    EXPECT_NEAR(double(resumedAt - fade), heardAtSwitch, 1.0);
    const std::vector<float> played(out.left.begin() + fade, out.left.end());
    // After the fade the output must be an exact copy of the ramp, with no stretcher in the path.
    const std::vector<float> expected(ramp.begin() + resumedAt, ramp.begin() + resumedAt + std::ptrdiff_t(played.size()));
    EXPECT_EQ(played, expected);
}

} // namespace
} // namespace karvel::dsp
