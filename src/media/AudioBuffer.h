#pragma once

#include <cstdint>
#include <vector>

// Without Qt: the render graph reads decoded audio in this type too.
namespace karvel::media {

using FrameCount = std::int64_t;

// Planar 32-bit float PCM: one contiguous array per channel.
struct AudioBuffer {
    double sampleRate = 0;
    std::vector<std::vector<float>> channels;

    int channelCount() const { return int(channels.size()); }
    FrameCount frameCount() const { return channels.empty() ? 0 : FrameCount(channels.front().size()); }
};

} // namespace karvel::media
