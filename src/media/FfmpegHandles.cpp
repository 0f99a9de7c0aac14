/*
 * Implements the helpers declared with the owning FFmpeg handle types. Allocation failures,
 * including failed buffer or layout setup, become std::bad_alloc, while a converter that
 * libswresample refuses becomes a null Resampler. Each object is wrapped in its owning handle
 * before any check, so it is freed on every return and throw.
 */
#include "media/FfmpegHandles.h"

#include "shared/LocalPath.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>
#include <new>

namespace karvel::media::ffmpeg {

Packet makePacket()
{
    Packet packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

Frame makeFrame()
{
    Frame frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

Frame makeAudioFrame(const AVChannelLayout& layout, AVSampleFormat format, int sampleRate, int capacity)
{
    Frame frame = makeFrame();
    // These fields must be set before av_frame_get_buffer, which sizes the buffers from format,
    // sample count and layout; alignment 0 lets FFmpeg choose.
    frame->format = format;
    frame->sample_rate = sampleRate;
    frame->nb_samples = capacity;
    if (av_channel_layout_copy(&frame->ch_layout, &layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::bad_alloc();
    return frame;
}

QByteArray fileUrl(const QString& path)
{
    return QByteArrayLiteral("file:") + localBytesOfPath(path);
}

void silenceLogging()
{
    // The log level is global to FFmpeg; call_once sets it a single time even when several threads
    // call this.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

AVChannelLayout namedLayout(const AVChannelLayout& layout)
{
    AVChannelLayout named{};
    // A native-order layout holds only a channel mask, so a plain copy owns nothing that needs
    // freeing.
    if (layout.order == AV_CHANNEL_ORDER_NATIVE)
        named = layout;
    else
        av_channel_layout_default(&named, layout.nb_channels);
    return named;
}

Resampler makeResampler(const SampleFormat& from, const SampleFormat& to)
{
    SwrContext* context = nullptr;
    AVChannelLayout fromLayout = namedLayout(from.layout);
    AVChannelLayout toLayout = namedLayout(to.layout);
    int result = swr_alloc_set_opts2(&context, &toLayout, to.format, to.sampleRate, &fromLayout, from.format, from.sampleRate, 0, nullptr);
    // Wrapped at once so any allocated context is freed on every path below.
    Resampler resampler(context);
    // Out of memory throws as the other allocators do; any other error means the formats were
    // refused.
    if (result == AVERROR(ENOMEM))
        throw std::bad_alloc();
    if (result < 0)
        return nullptr;
    result = swr_init(resampler.get());
    if (result == AVERROR(ENOMEM))
        throw std::bad_alloc();
    return result < 0 ? nullptr : std::move(resampler);
}

} // namespace karvel::media::ffmpeg
