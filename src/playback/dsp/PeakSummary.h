#pragma once

#include "playback/dsp/SourceAudio.h"

#include <memory>
#include <vector>

namespace karvel::dsp {

// The loudest sample of every short stretch of a track, built in one pass when the track loads,
// so the waveform's bars never rescan the samples. Any bucket, however long, is answered from at
// most a few hundred samples at its edges plus the stored maxima in between. Immutable once built.
class PeakSummary {
public:
    explicit PeakSummary(std::shared_ptr<const SourceAudio> source);

    // The largest absolute sample of the whole track, floored at 0.0001.
    float peakAmplitude() const { return m_peakAmplitude; }
    // `count` buckets of n / count frames each (one frame each when the track is shorter than count);
    // each value is the loudest absolute sample of its bucket over every channel.
    std::vector<float> peaks(int count) const;

private:
    static constexpr FramePosition kBlock = 256;
    static constexpr FramePosition kBlocksPerGroup = 256;

    float loudestSamples(FramePosition begin, FramePosition end) const;
    float loudestBlocks(FramePosition begin, FramePosition end) const;
    float loudest(FramePosition begin, FramePosition end) const;

    std::shared_ptr<const SourceAudio> m_source;
    std::vector<float> m_blocks;
    std::vector<float> m_groups;
    float m_peakAmplitude = 0;
};

} // namespace karvel::dsp
