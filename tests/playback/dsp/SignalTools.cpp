/*
 * Implements the test helpers. The source builders fill a media buffer at kRate from a per-frame
 * function, and makeSegment wraps a source with a new StretcherPool sized for its channels. The
 * analysis helpers take plain sample vectors. Frequency and tone measurements share one Goertzel
 * filter over Hann-windowed samples, while the rest are single passes for the largest step, the
 * longest quiet run, RMS, and loud stretches separated by silences.
 */
#include "SignalTools.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace karvel::dsp::test {

std::shared_ptr<SourceAudio> makeSource(int channels, FramePosition frames,
                                        const std::function<float(int, FramePosition)>& sample)
{
    media::AudioBuffer buffer;
    buffer.sampleRate = kRate;
    buffer.channels.resize(size_t(channels));
    for (int c = 0; c < channels; ++c) {
        auto& channel = buffer.channels[size_t(c)];
        // Every channel gets the same frame count; sample(c, i) is called once per channel and
        // frame.
        channel.resize(size_t(frames));
        for (FramePosition i = 0; i < frames; ++i)
            channel[size_t(i)] = sample(c, i);
    }
    return std::make_shared<SourceAudio>(std::move(buffer));
}

std::shared_ptr<SourceAudio> makeSine(double frequency, double seconds, float amplitude, int channels)
{
    // The frame count is truncated: 0.05 s gives 2400 frames at 48 kHz.
    return makeSource(channels, FramePosition(seconds * kRate), [=](int, FramePosition i) {
        return amplitude * float(std::sin(2.0 * std::numbers::pi * frequency * double(i) / kRate));
    });
}

std::shared_ptr<SourceAudio> makeRamp(FramePosition frames, int channels)
{
    return makeSource(channels, frames, [=](int c, FramePosition i) {
        // Frame i gives (i + 1) / frames, so the last frame is exactly 1.0 and no frame is 0. With
        // 1000 frames, frame 0 is 0.001 and frame 999 is 1.0. Channel 1 is the negated copy.
        return float(double(i + 1) / double(frames)) * (c == 0 ? 1.0f : -1.0f);
    });
}

Segment makeSegment(const std::shared_ptr<const SourceAudio>& source, FramePosition start, BufferEffects effects)
{
    Segment segment;
    segment.source = source;
    // The pool is sized from graphChannelCount, the channel count the graph uses for this source.
    segment.stretchers = std::make_shared<StretcherPool>(kRate, graphChannelCount(*source));
    segment.effects = effects;
    segment.start = start;
    return segment;
}

namespace {

// Goertzel recurrence over window.size() samples, so samples must be at least that long. The
// result is the squared magnitude at one frequency.
double powerAt(const std::vector<float>& samples, const std::vector<double>& window, double frequency,
               double sampleRate)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / sampleRate);
    double previous = 0;
    double beforePrevious = 0;
    for (size_t i = 0; i < window.size(); ++i) {
        const double current = double(samples[i]) * window[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // The squared magnitude, computed from the last two filter states.
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

} // namespace

double dominantFrequency(const std::vector<float>& samples, double sampleRate, double low, double high)
{
    // At most 32768 samples are analysed, however long the input.
    const size_t length = std::min<size_t>(samples.size(), 32768);
    std::vector<double> window(length);
    for (size_t i = 0; i < length; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(length - 1));
    // Inclusive grid scan that keeps the first frequency with the highest power.
    auto bestIn = [&](double from, double to, double step) {
        double best = from;
        double bestPower = -1;
        for (double f = from; f <= to; f += step) {
            const double power = powerAt(samples, window, f, sampleRate);
            if (power > bestPower) {
                bestPower = power;
                best = f;
            }
        }
        return best;
    };
    const double coarse = bestIn(low, high, 2.0);
    // Refines around the 2 Hz winner: a coarse 440 leads to a scan of 438 to 442 in 0.1 Hz steps.
    return bestIn(coarse - 2.0, coarse + 2.0, 0.1);
}

double toneEnergy(const std::vector<float>& samples, size_t first, size_t count, double frequency)
{
    std::vector<double> window(count);
    for (size_t i = 0; i < count; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(count - 1));
    const std::vector<float> part(samples.begin() + std::ptrdiff_t(first),
                                  samples.begin() + std::ptrdiff_t(first + count));
    // Always analysed at kRate, whatever rate the samples came from.
    return powerAt(part, window, frequency, kRate);
}

std::vector<float> samplesOf(const SourceAudio& source, int channel)
{
    const std::span<const float> samples = source.samples(channel);
    return {samples.begin(), samples.end()};
}

float largestStep(std::span<const float> samples)
{
    float largest = 0;
    // Largest absolute difference between neighbours; fewer than two samples give 0.
    for (size_t i = 1; i < samples.size(); ++i)
        largest = std::max(largest, std::fabs(samples[i] - samples[i - 1]));
    return largest;
}

FramePosition longestQuietRun(const std::vector<float>& samples, float threshold)
{
    FramePosition longest = 0;
    FramePosition run = 0;
    for (float sample : samples) {
        // Any sample at or above the threshold ends the run.
        run = std::fabs(sample) < threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

double rms(const std::vector<float>& samples, size_t first, size_t count)
{
    double sum = 0;
    for (size_t i = first; i < first + count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return std::sqrt(sum / double(count));
}

std::vector<SoundingStretch> soundingStretches(const std::vector<float>& samples, float threshold, FramePosition quietFrames)
{
    std::vector<SoundingStretch> found;
    // Starting with a full silence lets the first loud sample open a stretch.
    FramePosition silentRun = quietFrames;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > threshold) {
            // A loud sample after fewer than quietFrames quiet ones extends the previous stretch.
            // With quietFrames 100, a gap of 50 quiet samples merges the two sounds into one
            // stretch.
            if (silentRun >= quietFrames)
                found.push_back({FramePosition(i), FramePosition(i) + 1});
            found.back().end = FramePosition(i) + 1;
            silentRun = 0;
        } else {
            ++silentRun;
        }
    }
    return found;
}

} // namespace karvel::dsp::test
