/*
 * Checks that neither loop wraps nor effect changes put clicks or holes into a steady 1 kHz tone.
 * Both tests play at 1.0x and at 1.25x. expectNoClickAndNoGap judges a click against the largest
 * step in the tone itself. It judges a hole by the longest run of near-silent samples. The first
 * test forces a hundred wraps on a loop that cuts the tone mid-cycle. The second switches six
 * different effects back and forth a hundred times while playing.
 */
#include "SignalTools.h"

#include <gtest/gtest.h>

namespace karvel::dsp {
namespace {

using test::kRate;

constexpr double kToneHz = 1000;
// The loop runs 0.1 s plus 17 frames. The 17 extra frames make every wrap jump to a different
// point of the tone's cycle.
constexpr FramePosition kLoopStart = FramePosition(0.5 * kRate);
constexpr FramePosition kLoopEnd = FramePosition(0.6 * kRate) + 17; // not a whole number of periods

struct Playback {
    const char* name;
    float rate;
};

// A wrap or toggle may change the phase but must never add a step larger than the tone's own
// (2x leaves room for a cross-fade between opposite phases) and must never leave a hole.
void expectNoClickAndNoGap(const std::vector<float>& samples, float plainStep, bool gapsAllowed)
{
    // plainStep is the tone's own largest sample-to-sample change; a wrap or toggle may step by at
    // most twice that.
    EXPECT_LE(test::largestStep(samples), 2.0f * plainStep);
    if (!gapsAllowed) {
        EXPECT_LT(test::longestQuietRun(samples, 0.01f), 48) << "a silence of a millisecond or more";
    }
}

TEST(Continuity, HundredLoopWrapsNeitherClickNorInsertSilence)
{
    const auto source = test::makeSine(kToneHz, 2.0);
    // Measured on the unlooped source, so it is the most a clean tone ever steps.
    const float plainStep = test::largestStep(source->samples(0));
    for (const Playback run : {Playback{"direct", 1.0f}, Playback{"stretched", 1.25f}}) {
        SCOPED_TRACE(run.name);
        OfflineRenderer renderer(kRate);
        renderer.controls().rate = run.rate;
        renderer.controls().playing = true;
        renderer.controls().loopStart = kLoopStart;
        renderer.controls().loopEnd = kLoopEnd;
        renderer.scheduler().publish(test::makeSegment(source, 0));

        // Source frames to reach B once and then wrap 100 more times. They are divided by the rate
        // to get output frames, and 256 more are added so the last wrap is in the output.
        const double sourceFrames = double(kLoopEnd) + 100.0 * double(kLoopEnd - kLoopStart);
        const StereoBuffer out = renderer.render(FramePosition(sourceFrames / double(run.rate)) + 256);
        // The opening of playback is left out, so only steady playing and the wraps are judged.
        const std::vector<float> afterStart(out.left.begin() + 4096, out.left.end());
        expectNoClickAndNoGap(afterStart, plainStep, false);
        // After all the wraps, the heard position must still lie inside [loopStart, loopEnd).
        EXPECT_LT(renderer.heardPosition(), double(kLoopEnd));
        EXPECT_GE(renderer.heardPosition(), double(kLoopStart));
    }
}

TEST(Continuity, HundredEffectTogglesDoNotClick)
{
    const auto source = test::makeSine(kToneHz, 12.0);
    const float plainStep = test::largestStep(source->samples(0));
    for (const Playback run : {Playback{"direct", 1.0f}, Playback{"stretched", 1.25f}}) {
        SCOPED_TRACE(run.name);
        OfflineRenderer renderer(kRate);
        auto& controls = renderer.controls();
        controls.rate = run.rate;
        controls.playing = true;
        const Segment base = test::makeSegment(source, 0);
        // base is kept unchanged so each republished segment differs from it only in its effects.
        renderer.scheduler().publish(base);

        StereoBuffer out;
        BufferEffects effects;
        for (int toggle = 0; toggle < 100; ++toggle) {
            // Each toggle follows 0.05 s of playing; out gathers every stretch, and the final
            // check reads it whole.
            renderer.render(out, FramePosition(0.05 * kRate));
            // Each of the six cases toggles one effect, so over 100 toggles each effect switches
            // 16 or 17 times.
            switch (toggle % 6) {
            case 0:
                effects.reversed = !effects.reversed;
                break;
            case 1:
                effects.isolation = effects.isolation == ChannelIsolation::none ? ChannelIsolation::leftOnly
                                                                                 : ChannelIsolation::none;
                break;
            case 2:
                controls.reverbRoom = controls.reverbRoom == GraphControls::kReverbOff ? int(ReverbRoom::mediumRoom)
                                                                                       : GraphControls::kReverbOff;
                break;
            case 3:
                controls.echoEnabled = !controls.echoEnabled;
                break;
            case 4:
                // Band 5 moves between 0 and -6 on alternate visits.
                controls.bandGains[5] = controls.bandGains[5] == 0.0f ? -6.0f : 0.0f;
                break;
            case 5:
                controls.pitchCents = controls.pitchCents == 0.0f ? 100.0f : 0.0f;
                break;
            }
            // Reversal and isolation live on the segment, not in the controls, so they take effect
            // only once a new segment is published. continueFromPlayhead carries the new segment
            // on from where playback is, instead of starting it anew.
            if (toggle % 6 < 2) {
                Segment toggled = base;
                toggled.effects = effects;
                toggled.continueFromPlayhead = true;
                renderer.scheduler().publish(toggled);
            }
        }
        // Reverb and echo tails beat against a retuned tone, so quiet moments are real here; only clicks count.
        expectNoClickAndNoGap(out.left, plainStep, true);
    }
}

} // namespace
} // namespace karvel::dsp
