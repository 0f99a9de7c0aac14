/*
 * Holds a track either fully decoded, where every frame is readable, or being filled into a
 * SampleMapping. While it is filling, readiness is kept per chunk of kReadyFrames frames, with one
 * atomic flag each. The writer publishes a chunk once it is filled, and readers ask how many
 * frames from a position can be read without waiting.
 */
#include "playback/dsp/SourceAudio.h"

namespace karvel::dsp {

SourceAudio::SourceAudio(media::AudioBuffer decoded)
    : sampleRate(decoded.sampleRate)
    , m_channelCount(decoded.channelCount())
    , m_capacity(decoded.frameCount())
    , m_frameCount(decoded.frameCount())
    , m_complete(true)
    , m_decoded(std::move(decoded.channels))
{
    // Moving the vectors keeps their buffers, so these pointers stay valid for as long as
    // m_decoded lives.
    for (auto& channel : m_decoded)
        m_channels.push_back(channel.data());
}

SourceAudio::SourceAudio(double sampleRate, int channels, FramePosition frames, FramePosition capacity,
                         std::unique_ptr<SampleMapping> room)
    : sampleRate(sampleRate)
    , m_channelCount(channels)
    , m_capacity(capacity)
    , m_frameCount(std::min(frames, capacity))
    , m_complete(false)
    , m_room(std::move(room))
    , m_published(std::make_unique<std::atomic<bool>[]>(std::size_t(stretchCount())))
{
    for (int c = 0; c < channels; ++c)
        m_channels.push_back(m_room->channel(c));
}

bool SourceAudio::isPublished(FramePosition frame) const
{
    // Frames outside the track count as published, so a scan never stops on them.
    if (isComplete() || frame < 0 || frame >= frameCount())
        return true;
    return m_published[std::size_t(frame / kReadyFrames)].load(std::memory_order_acquire);
}

FramePosition SourceAudio::readableFrom(FramePosition first, FramePosition count) const
{
    if (isComplete() || count <= 0)
        return std::max<FramePosition>(count, 0);
    const FramePosition end = first + count;
    FramePosition position = std::max<FramePosition>(first, 0);
    const FramePosition last = std::min(end, frameCount());
    while (position < last && isPublished(position))
        position = (position / kReadyFrames + 1) * kReadyFrames;
    return position >= last ? count : position - first;
}

FramePosition SourceAudio::readableDownFrom(FramePosition last, FramePosition count) const
{
    if (isComplete() || count <= 0)
        return std::max<FramePosition>(count, 0);
    const FramePosition lowest = last - count + 1;
    FramePosition position = std::min(last, frameCount() - 1);
    const FramePosition floor = std::max<FramePosition>(lowest, 0);
    while (position >= floor && isPublished(position))
        position = position / kReadyFrames * kReadyFrames - 1;
    return position < floor ? count : last - position;
}

void SourceAudio::publish(FramePosition frame)
{
    // Frames outside the capacity are ignored.
    if (frame >= 0 && frame < m_capacity)
        m_published[std::size_t(frame / kReadyFrames)].store(true, std::memory_order_release);
}

void SourceAudio::setFrameCount(FramePosition frames)
{
    // The count is clamped to 0 through capacity, so it never claims frames the storage lacks.
    m_frameCount.store(std::clamp<FramePosition>(frames, 0, m_capacity), std::memory_order_release);
}

} // namespace karvel::dsp
