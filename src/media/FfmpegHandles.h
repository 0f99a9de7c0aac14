#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <QByteArray>
#include <QString>

#include <memory>

namespace karvel::media::ffmpeg {

// Owning pointers for FFmpeg's C objects, so that every early return and every throw frees them.

struct InputFormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputFormatDeleter {
    void operator()(AVFormatContext* context) const
    {
        if (context && context->pb && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct CodecParametersDeleter {
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using InputFormat = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using OutputFormat = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Resampler = std::unique_ptr<SwrContext, ResamplerDeleter>;
using AudioFifo = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;
using CodecParameters = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;

// Allocators that never return null: running out of memory becomes std::bad_alloc.
Packet makePacket();
Frame makeFrame();
// A planar or packed audio frame with room for `capacity` samples.
Frame makeAudioFrame(const AVChannelLayout& layout, AVSampleFormat format, int sampleRate, int capacity);

// The URL FFmpeg opens for a local path, so that a ':' in a file name is never read as a protocol;
// the path's bytes as pathFromLocalBytes carries them.
QByteArray fileUrl(const QString& path);

// Keeps FFmpeg quiet: the application has no log and must not print to stderr.
void silenceLogging();

// `layout` when its channels are named, else the usual layout for its channel count: libswresample
// cannot mix channels it cannot name.
AVChannelLayout namedLayout(const AVChannelLayout& layout);

struct SampleFormat {
    AVChannelLayout layout;
    AVSampleFormat format;
    int sampleRate;
};

// An initialised converter between two formats; null when libswresample refuses them.
Resampler makeResampler(const SampleFormat& from, const SampleFormat& to);

} // namespace karvel::media::ffmpeg
