/*
 * Checks that the metronome click sounds on the beat frames, and nowhere else, over a silent
 * source, so every sound in the output is a click. beatGrid builds the beats. onsets finds where
 * each click begins in the rendered output. expectedOnsets works out the same frames from the
 * beats and the loop. The first test compares the two lists pass after pass through a loop wrap at
 * three speeds. The second checks that the click stays off until switched on, that its level
 * follows the click volume, and that a bar beat is both louder and higher in pitch.
 */
#include "SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace karvel::dsp {
namespace {

using test::kRate;

// Beats every 0.45 s from 0.2 s (a bar every four) over a silent source, so the output holds
// nothing but the click.
std::shared_ptr<const BeatFrames> beatGrid(double seconds)
{
    auto beats = std::make_shared<BeatFrames>();
    for (double t = 0.2; t < seconds; t += 0.45) {
        // The bar flag is pushed before the frame, so size() is still this beat's index; beats 0,
        // 4, 8 and so on start bars.
        beats->bar.push_back(beats->frames.size() % 4 == 0);
        // Beat positions stay fractional frames (t * kRate is not rounded), so the expected onsets
        // carry no rounding of their own.
        beats->frames.push_back(t * kRate);
    }
    return beats;
}

// The first frame of every click: a loud frame after at least 5 ms of silence.
std::vector<double> onsets(const std::vector<float>& samples)
{
    std::vector<double> found;
    // A stretch starts when the level passes 0.01 after at least 5 ms of frames below it; each
    // stretch's onset becomes one heard click.
    for (const test::SoundingStretch& click : test::soundingStretches(samples, 0.01f, FramePosition(0.005 * kRate)))
        found.push_back(double(click.onset));
    return found;
}

// Where each beat of the loop is heard: its distance from the loop's start at the given speed,
// pass after pass, each pass as long as the graph takes to reach the loop's end.
std::vector<double> expectedOnsets(const BeatFrames& beats, FramePosition loopStart, FramePosition loopEnd, double speed,
                                   FramePosition renderedFrames)
{
    std::vector<double> expected;
    // A pass is the loop's length at this speed, rounded up to whole frames; a loop of L frames at
    // speed 1.5 takes ceil(L / 1.5).
    const double pass = std::ceil(double(loopEnd - loopStart) / speed);
    for (double passStart = 0; passStart < double(renderedFrames); passStart += pass) {
        for (double beat : beats.frames) {
            // A beat's offset inside the loop shrinks or grows by the speed: at 0.5x, the beat at
            // 1.55 s lands 0.45 / 0.5 = 0.9 s after the pass starts.
            const double at = passStart + (beat - double(loopStart)) / speed;
            // Beats outside [loopStart, loopEnd) are never reached, and onsets past the render are
            // never heard. Beats are ascending and passes are walked in order, so the list comes
            // out sorted like the heard one.
            if (beat >= double(loopStart) && beat < double(loopEnd) && at < double(renderedFrames))
                expected.push_back(at);
        }
    }
    return expected;
}

TEST(BeatClick, OnsetsFallOnTheBeatsAtEverySpeedThroughTheLoopWrap)
{
    const double seconds = 6;
    const auto source = test::makeSource(2, FramePosition(seconds * kRate), [](int, FramePosition) { return 0.0f; });
    const auto beats = beatGrid(seconds);
    const FramePosition loopStart = FramePosition(1.1 * kRate);
    const FramePosition loopEnd = FramePosition(3.9 * kRate);
    for (const float speed : {0.5f, 1.0f, 1.5f}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        OfflineRenderer renderer(kRate);
        GraphControls& controls = renderer.controls();
        controls.rate = speed;
        controls.clickEnabled = true;
        controls.loopStart = loopStart;
        controls.loopEnd = loopEnd;
        controls.playing = true;
        // The segment starts at loopStart, so output frame 0 is the loop's start and
        // expectedOnsets can count passes from 0.
        Segment segment = test::makeSegment(source, loopStart);
        segment.beats = beats;
        renderer.scheduler().publish(std::move(segment));
        // One whole pass and most of the next.
        const FramePosition frames = FramePosition(1.8 * double(loopEnd - loopStart) / speed);
        const StereoBuffer out = renderer.render(frames);

        const std::vector<double> heard = onsets(out.left);
        const std::vector<double> expected = expectedOnsets(*beats, loopStart, loopEnd, speed, frames);
        // Onsets are paired by index, so a missing or extra click must fail here before the error
        // is measured.
        ASSERT_EQ(heard.size(), expected.size());
        double worst = 0;
        for (size_t i = 0; i < heard.size(); ++i)
            worst = std::max(worst, std::abs(heard[i] - expected[i]));
        RecordProperty("worstOnsetErrorMs", std::to_string(1000 * worst / kRate));
        // Every onset must fall within one millisecond of its beat.
        EXPECT_LE(worst, 0.001 * kRate);
    }
}

TEST(BeatClick, BarsClickHigherAndTheClickFollowsItsSwitchAndVolume)
{
    // One channel, three seconds of silence, played from frame 0, so output frames line up with
    // source frames.
    const auto source = test::makeSource(1, FramePosition(3 * kRate), [](int, FramePosition) { return 0.0f; });
    OfflineRenderer renderer(kRate);
    GraphControls& controls = renderer.controls();
    controls.playing = true;
    Segment segment = test::makeSegment(source, 0);
    segment.beats = beatGrid(3);
    renderer.scheduler().publish(std::move(segment));

    // The first 0.5 s holds the beat at 0.2 s, so silence here shows the click is off by default.
    // Rendering then goes on from 0.5 s.
    EXPECT_TRUE(onsets(renderer.render(FramePosition(0.5 * kRate)).left).empty()) << "off unless switched on";
    controls.clickEnabled = true;
    controls.clickVolume = 0.5f;
    const StereoBuffer out = renderer.render(FramePosition(1.6 * kRate)); // beats at 0.65, 1.1, 1.55, 2.0 s
    const std::vector<double> heard = onsets(out.left);
    // The beats at 0.65, 1.1, 1.55 and 2.0 s are beats 1 to 4 of the grid; the 2.0 s one is beat
    // 4, a bar.
    ASSERT_EQ(heard.size(), 4u);
    // Peak of the right channel over the 100 frames from an onset, so the click is found on both
    // sides although only left was searched.
    const auto loudest = [&](double at) {
        float peak = 0;
        for (size_t i = size_t(at); i < size_t(at) + 100; ++i)
            peak = std::max(peak, std::abs(out.right[i]));
        return peak;
    };
    // At volume 0.5 a plain click peaks at 0.25 and a bar click at 0.35, i.e. 0.5x and 0.7x the
    // volume.
    EXPECT_NEAR(loudest(heard[0]), 0.25f, 0.01f);
    EXPECT_NEAR(loudest(heard[3]), 0.35f, 0.01f) << "the fifth beat starts a bar";
    const size_t window = 480;
    // Over 480 frames the bar click holds more 1600 Hz than 1000 Hz energy, and the plain click
    // the reverse.
    EXPECT_GT(test::toneEnergy(out.left, size_t(heard[3]), window, 1600), test::toneEnergy(out.left, size_t(heard[3]), window, 1000));
    EXPECT_GT(test::toneEnergy(out.left, size_t(heard[0]), window, 1000), test::toneEnergy(out.left, size_t(heard[0]), window, 1600));
}

} // namespace
} // namespace karvel::dsp
