#pragma once

#include "media/AudioBuffer.h"
#include "playback/dsp/SampleMapping.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace karvel::dsp {

using FramePosition = std::int64_t;

// The graph works on at most two channels: vocal cancel and channel isolation only look at the
// first two, and the device is stereo.
inline constexpr int kMaxGraphChannels = 2;
inline constexpr int kOutputChannels = 2;
// The largest block any stage processes at once; every scratch buffer is this long.
inline constexpr int kBlockFrames = 512;

// A track's decoded samples. Either whole from the start (a decoded buffer), or filled while it
// already plays: a loader writes whole stretches of kReadyFrames frames, in any order, and
// publishes each once written; readers only ever read what is published. Readers on any thread;
// one loader.
class SourceAudio {
public:
    static constexpr FramePosition kReadyFrames = FramePosition(1) << 14;

    explicit SourceAudio(media::AudioBuffer decoded);
    // Empty, `frames` long as far as the loader knows yet (it may correct that), in room for `capacity` frames.
    SourceAudio(double sampleRate, int channels, FramePosition frames, FramePosition capacity,
                std::unique_ptr<SampleMapping> room);
    SourceAudio(const SourceAudio&) = delete;
    SourceAudio& operator=(const SourceAudio&) = delete;

    const double sampleRate;
    int channelCount() const { return m_channelCount; }
    FramePosition frameCount() const { return m_frameCount.load(std::memory_order_acquire); }
    const float* channel(int index) const { return m_channels[std::size_t(index)]; }
    std::span<const float> samples(int index) const { return {channel(index), std::size_t(frameCount())}; }
    bool isComplete() const { return m_complete.load(std::memory_order_acquire); }

    // How many of the `count` frames from `first` upwards may be read; frames outside the track
    // count as readable silence. Cheap enough for the audio thread.
    FramePosition readableFrom(FramePosition first, FramePosition count) const;
    // The same downwards: frames `last`, `last` - 1, ...
    FramePosition readableDownFrom(FramePosition last, FramePosition count) const;
    bool isPublished(FramePosition frame) const;

    // The loader's side.
    float* writableChannel(int index) const { return m_channels[std::size_t(index)]; }
    // The frames the room holds.
    FramePosition capacity() const { return m_capacity; }
    // Publishes the stretch holding `frame`, all of which must be written (up to the end of the track for the last one).
    void publish(FramePosition frame);
    // The exact length once the loader knows it: never beyond the room.
    void setFrameCount(FramePosition frames);
    // Everything is published: readers stop checking.
    void markComplete() { m_complete.store(true, std::memory_order_release); }
    const SampleMapping* mapping() const { return m_room.get(); }

private:
    FramePosition stretchCount() const { return (m_capacity + kReadyFrames - 1) / kReadyFrames; }

    int m_channelCount;
    FramePosition m_capacity;
    std::atomic<FramePosition> m_frameCount;
    std::atomic<bool> m_complete;
    std::vector<std::vector<float>> m_decoded;
    std::unique_ptr<SampleMapping> m_room;
    std::vector<float*> m_channels;
    std::unique_ptr<std::atomic<bool>[]> m_published;
};

inline int graphChannelCount(const SourceAudio& source)
{
    return std::min(source.channelCount(), kMaxGraphChannels);
}

} // namespace karvel::dsp
