#pragma once

#include "playback/dsp/SourceAudio.h"

#include <atomic>
#include <memory>
#include <vector>

namespace karvel::dsp {

// The loudest sample of every short stretch of a track, built as the track is decoded, so the
// waveform's bars never rescan the samples. Any bucket, however long, is answered from at most a few
// hundred samples at its edges plus the stored maxima in between. The loader adds what it decodes
// while the main thread reads; stretches not decoded yet read as silence.
class PeakSummary {
public:
    // Summarises at once what a whole source holds; a loading one is summarised by `add`.
    explicit PeakSummary(std::shared_ptr<const SourceAudio> source);

    // The loader: takes in frames [first, first + count), written and published (first a multiple of 256).
    void add(FramePosition first, FramePosition count);
    // The largest absolute sample of what has been added, floored at 0.0001.
    float peakAmplitude() const;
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
    std::vector<std::atomic<float>> m_blocks;
    std::vector<std::atomic<float>> m_groups;
};

} // namespace karvel::dsp
