/*
 * Checks media::resample on sine buffers built here. For several rate pairs, lengths and channel
 * counts, the converted buffer must keep its duration to the nearest frame and its pitch to within
 * 0.2 %. A single click must land at the same point in time. Rates of zero or below, or an empty
 * buffer, must throw Error.
 */
#include "MediaTestSupport.h"

#include "media/MediaServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace karvel::test {
namespace {

using media::AudioBuffer;
using media::FrameCount;

AudioBuffer toneBuffer(double sampleRate, FrameCount frames, int channels, double frequency)
{
    AudioBuffer buffer;
    buffer.sampleRate = sampleRate;
    for (int channel = 0; channel < channels; ++channel) {
        std::vector<float> samples(static_cast<std::size_t>(frames));
        for (FrameCount frame = 0; frame < frames; ++frame)
            samples[std::size_t(frame)] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * double(frame) / sampleRate + channel));
        buffer.channels.push_back(std::move(samples));
    }
    return buffer;
}

struct RateCase {
    const char* name;
    double from;
    double to;
    FrameCount frames;
    int channels;
    double frequency;
};

class Resampling : public ::testing::TestWithParam<RateCase> {};

TEST_P(Resampling, keepsTheLengthInTimeAndTheTonesPitch)
{
    const RateCase& rates = GetParam();
    const AudioBuffer source = toneBuffer(rates.from, rates.frames, rates.channels, rates.frequency);

    const AudioBuffer converted = media::resample(source, rates.to);

    EXPECT_EQ(converted.sampleRate, rates.to);
    ASSERT_EQ(converted.channelCount(), rates.channels);
    // Duration is kept to the nearest frame: 12345 frames taken from 22050 to 96000 Hz come to
    // 53746.94, so the buffer must hold 53747.
    EXPECT_EQ(converted.frameCount(), std::llround(double(rates.frames) * rates.to / rates.from));
    for (const auto& channel : converted.channels) {
        EXPECT_EQ(FrameCount(channel.size()), converted.frameCount());
        // The tolerance is 0.2 % of the tone, e.g. ±2 Hz at 1000 Hz, measured on each channel
        // separately at the new rate.
        EXPECT_NEAR(toneFrequency(channel, rates.to), rates.frequency, rates.frequency * 0.002);
    }
}

// Each tone stays below half of both rates, e.g. 500 Hz against the 4000 Hz limit in the 96000 to
// 8000 case; SameRate checks that an unchanged rate keeps both length and pitch.
INSTANTIATE_TEST_SUITE_P(MediaServices, Resampling,
                         ::testing::Values(RateCase{"Up44100To48000", 44100, 48000, 44100, 2, 1000},
                                           RateCase{"Down48000To44100", 48000, 44100, 96000, 2, 440},
                                           RateCase{"OddLengthUp22050To96000", 22050, 96000, 12345, 1, 300},
                                           RateCase{"FarDown96000To8000", 96000, 8000, 96000, 3, 500},
                                           RateCase{"SameRate", 48000, 48000, 4800, 2, 440}),
                         [](const auto& info) { return std::string(info.param.name); });

// A click stays where it was in time: the filter's delay is taken out.
TEST(Resampling, keepsEventsInPlace)
{
    AudioBuffer source;
    source.sampleRate = 44100;
    source.channels.assign(1, std::vector<float>(44100, 0.0f));
    // The click sits at 0.5 s, frame 22050 of 44100; at 48000 Hz that is frame 24000, and the
    // largest output sample must fall within one frame of it.
    source.channels[0][22050] = 1.0f;

    const AudioBuffer converted = media::resample(source, 48000);

    const auto& samples = converted.channels[0];
    const auto peak = std::max_element(samples.begin(), samples.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_NEAR(double(peak - samples.begin()), 24000.0, 1.0);
}

TEST(Resampling, unusableRatesAreErrors)
{
    const AudioBuffer source = toneBuffer(44100, 100, 1, 440);
    EXPECT_THROW(media::resample(source, 0), Error);
    EXPECT_THROW(media::resample(source, -48000), Error);
    EXPECT_THROW(media::resample(AudioBuffer{}, 48000), Error);
}

} // namespace
} // namespace karvel::test
