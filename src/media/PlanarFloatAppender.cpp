/*
 * Appends decoded audio frames to per-channel float vectors at one target rate and channel count.
 * append drops the skipped leading frames by moving each plane pointer forward. It then either
 * copies planar float input straight into the channels or passes it through a resampler. That
 * resampler is flushed and rebuilt whenever the source format, rate or layout changes.
 * appendPlanes is the only path into the channels: it stops the memory warmer before any
 * reallocation and otherwise tells it how far the channels are filled.
 */
#include "media/PlanarFloatAppender.h"

#include "media/SampleStorage.h"

#include <algorithm>

namespace karvel::media {

PlanarFloatAppender::PlanarFloatAppender(const ffmpeg::SampleFormat& target, FrameCount expectedFrames)
    : m_target(target)
    , m_channels(std::size_t(target.layout.nb_channels))
    , m_scratch(m_channels.size())
    , m_scratchPlanes(m_channels.size())
{
    // A negative expected count reserves nothing. The warmer is built only after reserving,
    // because it records the reserved room as it stands.
    for (auto& channel : m_channels)
        reserveSamples(channel, std::size_t(std::max<FrameCount>(expectedFrames, 0)));
    m_warmer.emplace(m_channels);
}

bool PlanarFloatAppender::needsConversion(const AVFrame& frame) const
{
    return frame.format != AV_SAMPLE_FMT_FLTP || frame.sample_rate != m_target.sampleRate
        || frame.ch_layout.nb_channels != m_target.layout.nb_channels;
}

bool PlanarFloatAppender::append(const AVFrame& frame, int skipFrames)
{
    // Example: 1152 samples with skipFrames 576 keep the last 576. A skip at or past nb_samples
    // appends nothing and still returns true.
    const int frames = frame.nb_samples - std::max(skipFrames, 0);
    if (frames <= 0)
        return true;
    const auto format = AVSampleFormat(frame.format);
    // Packed formats interleave all channels in plane 0, so one frame there takes bytes-per-sample
    // times channels (packed stereo s16: 4 bytes). A planar plane takes bytes-per-sample per
    // frame.
    const int planes = av_sample_fmt_is_planar(format) ? frame.ch_layout.nb_channels : 1;
    const int frameBytesPerPlane = av_get_bytes_per_sample(format) * (planes == 1 ? frame.ch_layout.nb_channels : 1);
    m_inputPlanes.resize(std::size_t(std::max(planes, 0)));
    for (int plane = 0; plane < planes; ++plane)
        m_inputPlanes[std::size_t(plane)] = frame.extended_data[plane] + std::ptrdiff_t(frame.nb_samples - frames) * frameBytesPerPlane;
    if (!needsConversion(frame)) {
        // A direct copy is possible only because the target is planar float at the frame's rate
        // and channel count.
        appendPlanes(m_inputPlanes.data(), frames);
        return true;
    }
    if (!prepareConverter(frame))
        return false;
    convert(m_inputPlanes.data(), frames);
    return true;
}

void PlanarFloatAppender::appendPlanes(const std::uint8_t* const* planes, int frames)
{
    // All channels keep one length, so the first channel's size stands for each of them.
    const std::size_t size = m_channels.front().size();
    const std::size_t needed = size + std::size_t(frames);
    for (std::size_t channel = 0; channel < m_channels.size(); ++channel) {
        std::vector<float>& samples = m_channels[channel];
        // Growing reallocates, so the warmer, which points into the old room, is stopped first and
        // never rebuilt. The new room is at least 1.5 times the filled size: 1000 filled frames
        // grow to at least 1500.
        if (needed > samples.capacity()) {
            m_warmer.reset();
            reserveSamples(samples, std::max(needed, size + size / 2));
        }
        const auto* source = reinterpret_cast<const float*>(planes[channel]);
        samples.insert(samples.end(), source, source + frames);
    }
    if (m_warmer)
        m_warmer->setFilled(needed);
}

bool PlanarFloatAppender::prepareConverter(const AVFrame& frame)
{
    // A converter is reused only while the format, the rate and the full channel layout match
    // those it was built for.
    const bool unchanged = m_converter && frame.format == m_converterSource.format && frame.sample_rate == m_converterSource.sampleRate
        && av_channel_layout_compare(&frame.ch_layout, &m_converterSource.layout) == 0;
    if (unchanged)
        return true;
    // Flushing first appends the old converter's buffered tail, so a format change mid-stream
    // loses no samples.
    flushConverter();
    m_converterSource = {ffmpeg::namedLayout(frame.ch_layout), AVSampleFormat(frame.format), frame.sample_rate};
    m_converter = ffmpeg::makeResampler(m_converterSource, m_target);
    return bool(m_converter);
}

void PlanarFloatAppender::convert(const std::uint8_t* const* input, int frames)
{
    // The room is libswresample's bound for this input plus what it still buffers. The scratch
    // planes only grow, so later blocks of the same size allocate nothing.
    const int room = swr_get_out_samples(m_converter.get(), frames);
    if (room <= 0)
        return;
    for (std::size_t channel = 0; channel < m_scratch.size(); ++channel) {
        if (m_scratch[channel].size() < std::size_t(room))
            m_scratch[channel].resize(std::size_t(room));
        m_scratchPlanes[channel] = reinterpret_cast<std::uint8_t*>(m_scratch[channel].data());
    }
    const int produced = swr_convert(m_converter.get(), m_scratchPlanes.data(), room, const_cast<const std::uint8_t**>(input), frames);
    if (produced > 0)
        appendPlanes(m_scratchPlanes.data(), produced);
}

void PlanarFloatAppender::flushConverter()
{
    // A null input with zero frames drains the samples the converter still holds.
    if (m_converter)
        convert(nullptr, 0);
    m_converter.reset();
}

void PlanarFloatAppender::clear()
{
    for (auto& channel : m_channels)
        channel.clear();
}

AudioBuffer PlanarFloatAppender::finish()
{
    flushConverter();
    // The warmer must go before shrink_to_fit below moves the channels.
    m_warmer.reset();
    AudioBuffer buffer;
    buffer.sampleRate = m_target.sampleRate;
    for (auto& channel : m_channels) {
        // Shrinks only when the spare room exceeds an eighth of the length: 8000 frames in a
        // capacity of 10000 leave 2000 spare, more than 1000, so the channel shrinks.
        if (channel.capacity() - channel.size() > channel.size() / 8)
            channel.shrink_to_fit();
    }
    buffer.channels = std::move(m_channels);
    return buffer;
}

} // namespace karvel::media
