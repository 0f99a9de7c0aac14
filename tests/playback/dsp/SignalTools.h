#pragma once

#include "playback/dsp/OfflineRenderer.h"
#include "playback/dsp/Segment.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace karvel::dsp::test {

inline constexpr double kRate = 48000;

std::shared_ptr<SourceAudio> makeSource(int channels, FramePosition frames,
                                        const std::function<float(int channel, FramePosition frame)>& sample);
std::shared_ptr<SourceAudio> makeSine(double frequency, double seconds, float amplitude = 0.5f, int channels = 2);
// Every frame a different value (frame / frames), so any output sample names the frame it came from.
std::shared_ptr<SourceAudio> makeRamp(FramePosition frames, int channels = 1);

Segment makeSegment(const std::shared_ptr<const SourceAudio>& source, FramePosition start, BufferEffects effects = {});

// The frequency with the most energy between `low` and `high` Hz (Hann window, 0.1 Hz resolution near the peak).
double dominantFrequency(const std::vector<float>& samples, double sampleRate, double low, double high);
// Energy at one frequency over `count` samples from `first` (Hann window).
double toneEnergy(const std::vector<float>& samples, size_t first, size_t count, double frequency);
float largestStep(std::span<const float> samples);
// A copy of one channel's samples.
std::vector<float> samplesOf(const SourceAudio& source, int channel);
FramePosition longestQuietRun(const std::vector<float>& samples, float threshold);
double rms(const std::vector<float>& samples, size_t first, size_t count);

struct SoundingStretch {
    FramePosition onset = 0;
    FramePosition end = 0; // one past the last loud frame
};
// Where something sounds (louder than `threshold`) between silences of at least `quietFrames`.
std::vector<SoundingStretch> soundingStretches(const std::vector<float>& samples, float threshold, FramePosition quietFrames);

} // namespace karvel::dsp::test
