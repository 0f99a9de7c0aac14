#pragma once

#include "media/AudioBuffer.h"

#include <algorithm>
#include <cstdint>

namespace karvel::dsp {

using FramePosition = std::int64_t;

// The graph works on at most two channels: vocal cancel and channel isolation only look at the
// first two, and the device is stereo.
inline constexpr int kMaxGraphChannels = 2;
inline constexpr int kOutputChannels = 2;
// The largest block any stage processes at once; every scratch buffer is this long.
inline constexpr int kBlockFrames = 512;

// A whole decoded track as the media services deliver it, immutable once a load has finished.
using SourceAudio = media::AudioBuffer;

inline int graphChannelCount(const SourceAudio& source)
{
    return std::min(source.channelCount(), kMaxGraphChannels);
}

} // namespace karvel::dsp
