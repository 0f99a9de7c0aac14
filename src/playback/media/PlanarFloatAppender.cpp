/*
 * Gathers decoded frames into per-channel float vectors that are sized ahead of m_written. Frames
 * already in the target format are copied with memcpy; any other frame goes through a resampler,
 * which is rebuilt whenever the source format, rate or layout changes. Room is the vectors' size,
 * not their capacity: channels are resized, and m_written marks the filled prefix, which finish
 * trims. finish must come last, since it drains what the converter still buffers and moves the
 * channels out.
 */
#include "PlanarFloatAppender.h"

#include <algorithm>
#include <cstring>

namespace karvel::media {

namespace {

bool sameLayout(const AVChannelLayout& a, const AVChannelLayout& b)
{
    return av_channel_layout_compare(&a, &b) == 0;
}

} // namespace

PlanarFloatAppender::PlanarFloatAppender(const ffmpeg::SampleFormat& target, FrameCount expectedFrames)
    : m_target(target), m_channels(std::size_t(target.layout.nb_channels)), m_outputPlanes(m_channels.size())
{
    // A negative estimate counts as 0. reserve reads the first channel, so the target layout needs
    // at least one channel.
    reserve(std::max<FrameCount>(expectedFrames, 0));
}

void PlanarFloatAppender::reserve(FrameCount frames)
{
    const FrameCount needed = m_written + frames;
    const FrameCount capacity = FrameCount(m_channels.front().size());
    if (needed <= capacity)
        return;
    // Growth is at least half again: with 1000 frames of room, 990 written and 20 more asked for,
    // max(1010, 1500) gives 1500.
    const FrameCount grown = std::max(needed, capacity + capacity / 2);
    for (auto& channel : m_channels)
        channel.resize(std::size_t(grown));
}

bool PlanarFloatAppender::needsConversion(const AVFrame& frame) const
{
    // Only the channel count is compared, not the layout itself, so a frame with the same count
    // but a different layout is copied as it is.
    return frame.format != AV_SAMPLE_FMT_FLTP || frame.sample_rate != m_target.sampleRate
        || frame.ch_layout.nb_channels != m_target.layout.nb_channels;
}

bool PlanarFloatAppender::append(const AVFrame& frame)
{
    // An empty frame succeeds without writing anything.
    if (frame.nb_samples <= 0)
        return true;
    if (!needsConversion(frame)) {
        copyPlanes(frame);
        return true;
    }
    if (!prepareConverter(frame))
        return false;
    convert(frame.extended_data, frame.nb_samples);
    return true;
}

void PlanarFloatAppender::copyPlanes(const AVFrame& frame)
{
    reserve(frame.nb_samples);
    for (std::size_t channel = 0; channel < m_channels.size(); ++channel)
        std::memcpy(m_channels[channel].data() + m_written, frame.extended_data[channel], std::size_t(frame.nb_samples) * sizeof(float));
    m_written += frame.nb_samples;
}

bool PlanarFloatAppender::prepareConverter(const AVFrame& frame)
{
    // The converter is reused only for the exact same source format, rate and layout.
    const bool unchanged = m_converter && frame.format == m_converterSource.format
        && frame.sample_rate == m_converterSource.sampleRate && sameLayout(frame.ch_layout, m_converterSource.layout);
    if (unchanged)
        return true;
    // Draining first keeps the samples buffered in the old converter before it is replaced.
    flushConverter();
    m_converterSource = {ffmpeg::namedLayout(frame.ch_layout), AVSampleFormat(frame.format), frame.sample_rate};
    m_converter = ffmpeg::makeResampler(m_converterSource, m_target);
    return bool(m_converter);
}

void PlanarFloatAppender::convert(const std::uint8_t* const* input, int frames)
{
    // swr_get_out_samples bounds the output for this input, including what is already buffered, so
    // the conversion always has room.
    reserve(swr_get_out_samples(m_converter.get(), frames));
    for (std::size_t channel = 0; channel < m_channels.size(); ++channel)
        m_outputPlanes[channel] = reinterpret_cast<std::uint8_t*>(m_channels[channel].data() + m_written);
    // Clamped because swr_convert takes an int count.
    const int room = int(std::min<FrameCount>(FrameCount(m_channels.front().size()) - m_written, INT32_MAX));
    const int produced = swr_convert(m_converter.get(), m_outputPlanes.data(), room, const_cast<const std::uint8_t**>(input), frames);
    // A negative result (an error) writes nothing.
    if (produced > 0)
        m_written += produced;
}

void PlanarFloatAppender::flushConverter()
{
    if (!m_converter)
        return;
    // Null input drains the converter. The loop stops when a pass produces nothing, so it cannot
    // spin.
    while (swr_get_out_samples(m_converter.get(), 0) > 0) {
        const FrameCount before = m_written;
        convert(nullptr, 0);
        if (m_written == before)
            break;
    }
    m_converter.reset();
}

AudioBuffer PlanarFloatAppender::finish()
{
    flushConverter();
    AudioBuffer buffer;
    buffer.sampleRate = m_target.sampleRate;
    for (auto& channel : m_channels) {
        channel.resize(std::size_t(m_written));
        // Shrinks only when the slack is more than an eighth: a size of 800 with a capacity of
        // 1000 has slack 200 > 100, so it shrinks.
        if (channel.capacity() - channel.size() > channel.size() / 8)
            channel.shrink_to_fit();
    }
    buffer.channels = std::move(m_channels);
    return buffer;
}

} // namespace karvel::media
