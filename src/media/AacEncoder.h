#pragma once

#include "media/FfmpegHandles.h"
#include "media/M4aMuxer.h"

#include <QString>

namespace karvel::media {

// Encodes decoded frames of any format to AAC (FFmpeg's native encoder) and hands the packets to
// the muxer: mono stays mono, anything else becomes stereo, at the source's rate when AAC allows it.
class AacEncoder {
public:
    AacEncoder(const QString& inputPath, const AVCodecParameters& source, M4aMuxer& muxer, M4aLayout layout = M4aLayout::whole);

    void encode(const AVFrame& frame);
    // Encodes what is still buffered and drains the encoder.
    void finish();

private:
    void convertIntoFifo(const AVFrame& frame);
    void prepareConverter(const AVFrame& frame);
    void convert(const std::uint8_t* const* input, int frames);
    void flushConverter();
    void encodeFromFifo(int minimumFrames);
    void sendToEncoder(const AVFrame* frame);
    [[noreturn]] void fail(int result) const;

    QString m_inputPath;
    M4aMuxer& m_muxer;
    ffmpeg::CodecContext m_encoder;
    ffmpeg::SampleFormat m_encoderFormat{};
    ffmpeg::Resampler m_converter;
    ffmpeg::SampleFormat m_converterSource{};
    ffmpeg::AudioFifo m_fifo;
    ffmpeg::Frame m_converted; // reused; grown when a frame needs more room
    int m_convertedCapacity = 0;
    ffmpeg::Frame m_encoderFrame;
    ffmpeg::Packet m_packet;
    std::int64_t m_framesSent = 0;
};

} // namespace karvel::media
