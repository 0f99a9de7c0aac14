/*
 * Checks the per-buffer effects read by readSegment, along with the gain and peak helpers behind
 * normalisation. A table of reads over one four-frame stereo source pins vocal cancel, channel
 * isolation, reversal, gain, their order, and the silence outside the source. A mono source shows
 * which of these effects apply to a single channel. normalizationGain and measurePeak are then
 * checked on their own against chosen peaks.
 */
#include "playback/dsp/BufferEffects.h"

#include <gtest/gtest.h>

#include <vector>

namespace karvel::dsp {
namespace {

// Builds a two-channel source at 44100 from the given samples, one vector per channel.
std::unique_ptr<SourceAudio> stereo(std::vector<float> left, std::vector<float> right)
{
    return std::make_unique<SourceAudio>(media::AudioBuffer{44100, {std::move(left), std::move(right)}});
}

// One read: position is the first frame read (counted from the end when reversed), count the
// frames read, and left and right the exact expected output.
struct ReadCase {
    const char* name;
    BufferEffects effects;
    FramePosition position;
    int count;
    std::vector<float> left;
    std::vector<float> right;
};

TEST(BufferEffects, ReadSegmentAppliesTheEffectsInOrder)
{
    const auto source = stereo({0.5f, 0.25f, -1.0f, 0.75f}, {0.5f, -0.25f, 0.0f, 0.25f});
    // Vocal cancel writes (L - R) / 2 to both sides: frame 2 gives (-1 - 0) / 2 = -0.5. Reversed
    // from 1 reads the mirrored frames 1 to 3, that is -1, 0.25, 0.5. Frames outside the source
    // read as 0, before or after it.
    const std::vector<ReadCase> cases{
        {"plain", {}, 0, 4, {0.5f, 0.25f, -1.0f, 0.75f}, {0.5f, -0.25f, 0.0f, 0.25f}},
        {"vocal cancel keeps half the difference", {.vocalCancel = true}, 0, 4, {0, 0.25f, -0.5f, 0.25f}, {0, 0.25f, -0.5f, 0.25f}},
        {"left only", {.isolation = ChannelIsolation::leftOnly}, 0, 4, {0.5f, 0.25f, -1.0f, 0.75f}, {0.5f, 0.25f, -1.0f, 0.75f}},
        {"right only", {.isolation = ChannelIsolation::rightOnly}, 0, 4, {0.5f, -0.25f, 0.0f, 0.25f}, {0.5f, -0.25f, 0.0f, 0.25f}},
        {"isolation after vocal cancel changes nothing", {.vocalCancel = true, .isolation = ChannelIsolation::rightOnly}, 0, 4,
         {0, 0.25f, -0.5f, 0.25f}, {0, 0.25f, -0.5f, 0.25f}},
        {"reversed is the mirror image", {.reversed = true}, 0, 4, {0.75f, -1.0f, 0.25f, 0.5f}, {0.25f, 0.0f, -0.25f, 0.5f}},
        {"reversed from inside", {.reversed = true}, 1, 3, {-1.0f, 0.25f, 0.5f}, {0.0f, -0.25f, 0.5f}},
        {"gain scales every sample", {.gain = 4.0f}, 0, 2, {2.0f, 1.0f}, {2.0f, -1.0f}},
        {"normalised vocal cancel", {.vocalCancel = true, .gain = 2.0f}, 2, 2, {-1.0f, 0.5f}, {-1.0f, 0.5f}},
        {"past the end is silence", {}, 2, 4, {-1.0f, 0.75f, 0, 0}, {0.0f, 0.25f, 0, 0}},
        {"before the start is silence", {}, -2, 3, {0, 0, 0.5f}, {0, 0, 0.5f}},
        {"reversed past the end is silence", {.reversed = true}, 3, 2, {0.5f, 0}, {0.5f, 0}},
    };
    for (const ReadCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Outputs start at 9, so any frame readSegment left unwritten would fail the comparison.
        std::vector<float> left(size_t(testCase.count), 9.0f);
        std::vector<float> right(size_t(testCase.count), 9.0f);
        // readSegment takes one output pointer per channel.
        float* out[2] = {left.data(), right.data()};
        readSegment(*source, testCase.effects, testCase.position, testCase.count, out);
        EXPECT_EQ(left, testCase.left);
        EXPECT_EQ(right, testCase.right);
    }
}

TEST(BufferEffects, MonoTrackIgnoresVocalCancelAndIsolationButNotGainOrReverse)
{
    const SourceAudio mono(media::AudioBuffer{44100, {{0.5f, -0.25f, 0.125f}}});
    std::vector<float> samples(3);
    float* out[1] = {samples.data()};

    // With one channel there is no difference to cancel and no other side to pick, so the samples
    // come out unchanged.
    readSegment(mono, {.vocalCancel = true, .isolation = ChannelIsolation::rightOnly}, 0, 3, out);
    EXPECT_EQ(samples, (std::vector<float>{0.5f, -0.25f, 0.125f}));

    // Reversed then doubled: 0.125, -0.25, 0.5 become 0.25, -0.5, 1.0.
    readSegment(mono, {.reversed = true, .gain = 2.0f}, 0, 3, out);
    EXPECT_EQ(samples, (std::vector<float>{0.25f, -0.5f, 1.0f}));
}

TEST(BufferEffects, NormalizationBringsThePeakToFullScaleUpToTwentyTimes)
{
    const struct {
        float peak;
        float gain;
    } cases[]{{0.25f, 4.0f}, {1.0f, 1.0f}, {2.0f, 0.5f}, {0.05f, 20.0f}, {0.0001f, 20.0f}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.peak);
        EXPECT_FLOAT_EQ(normalizationGain(testCase.peak), testCase.gain);
    }
}

TEST(BufferEffects, PeakSpansAllChannelsAndIsFlooredForSilence)
{
    // The peak is the largest magnitude over every channel: -0.7 on the right gives 0.7. All-zero
    // audio reports 0.0001, not 0.
    EXPECT_FLOAT_EQ(measurePeak(*stereo({0.1f, -0.3f}, {0.2f, -0.7f})), 0.7f);
    EXPECT_FLOAT_EQ(measurePeak(*stereo({0.0f, 0.0f}, {0.0f, 0.0f})), 0.0001f);
    EXPECT_FLOAT_EQ(measurePeak(SourceAudio(media::AudioBuffer{44100, {{1.5f, -2.5f}}})), 2.5f);
}

} // namespace
} // namespace karvel::dsp
