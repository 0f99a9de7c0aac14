#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace karvel::dsp {

using FramePosition = std::int64_t;

// The graph works on at most two channels: vocal cancel and channel isolation only look at the
// first two, and the device is stereo.
inline constexpr int kMaxGraphChannels = 2;
inline constexpr int kOutputChannels = 2;
// The largest block any stage processes at once; every scratch buffer is this long.
inline constexpr int kBlockFrames = 512;

// A whole decoded track: planar 32-bit float, immutable once a load has finished.
struct SourceAudio {
    double sampleRate = 0;
    std::vector<std::vector<float>> channels;

    int channelCount() const { return int(channels.size()); }
    FramePosition frameCount() const { return channels.empty() ? 0 : FramePosition(channels.front().size()); }
    int graphChannelCount() const { return std::min(channelCount(), kMaxGraphChannels); }
};

} // namespace karvel::dsp
