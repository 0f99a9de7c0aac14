#pragma once

#include "FfmpegHandles.h"
#include "MediaServices.h"

namespace karvel::media {

// Collects decoded frames into planar float channels of one fixed rate and channel count. Planar
// float frames in that format are copied as they are; any other frame goes through libswresample.
class PlanarFloatAppender {
public:
    // `target` must be planar float. `expectedFrames` sizes the channels up front, so that appending
    // rarely reallocates.
    PlanarFloatAppender(const ffmpeg::SampleFormat& target, FrameCount expectedFrames);

    // Returns false when libswresample cannot convert the frame's format.
    bool append(const AVFrame& frame);
    FrameCount framesWritten() const { return m_written; }
    // Flushes what the converter still holds and hands over the samples.
    AudioBuffer finish();

private:
    bool needsConversion(const AVFrame& frame) const;
    bool prepareConverter(const AVFrame& frame);
    void flushConverter();
    void reserve(FrameCount frames);
    void copyPlanes(const AVFrame& frame);
    void convert(const std::uint8_t* const* input, int frames);

    ffmpeg::SampleFormat m_target;
    std::vector<std::vector<float>> m_channels;
    std::vector<std::uint8_t*> m_outputPlanes;
    FrameCount m_written = 0;
    ffmpeg::Resampler m_converter;
    ffmpeg::SampleFormat m_converterSource{};
};

} // namespace karvel::media
