#pragma once

#include "media/FfmpegHandles.h"
#include "media/MediaServices.h"
#include "media/SampleStorage.h"

#include <optional>

namespace karvel::media {

// Collects decoded frames into planar float channels of one fixed rate and channel count. Planar
// float frames in that format are copied as they are; any other frame goes through libswresample.
class PlanarFloatAppender {
public:
    // `target` must be planar float. `expectedFrames` sizes the channels up front, so that appending
    // rarely reallocates.
    PlanarFloatAppender(const ffmpeg::SampleFormat& target, FrameCount expectedFrames);

    // Appends the frame but its first `skipFrames` frames. Returns false when libswresample cannot
    // convert the frame's format.
    bool append(const AVFrame& frame, int skipFrames = 0);
    // Flushes what the converter still holds and hands over the samples.
    AudioBuffer finish();

    // For reading piece by piece: what has been appended since the last `clear`, and the converter's
    // last samples appended at the end of the input.
    const std::vector<std::vector<float>>& appended() const { return m_channels; }
    FrameCount appendedFrames() const { return m_channels.empty() ? 0 : FrameCount(m_channels.front().size()); }
    void clear();
    void flush() { flushConverter(); }

private:
    bool needsConversion(const AVFrame& frame) const;
    bool prepareConverter(const AVFrame& frame);
    void flushConverter();
    void appendPlanes(const std::uint8_t* const* planes, int frames);
    void convert(const std::uint8_t* const* input, int frames);

    ffmpeg::SampleFormat m_target;
    std::vector<std::vector<float>> m_channels;
    ffmpeg::Resampler m_converter;
    ffmpeg::SampleFormat m_converterSource{};
    // Converted samples pass through here, so that the channels are only ever appended to.
    std::vector<std::vector<float>> m_scratch;
    std::vector<std::uint8_t*> m_scratchPlanes;
    std::vector<const std::uint8_t*> m_inputPlanes;
    // Warms the reserved room; gone before the channels move (they grow, or shrink to fit).
    std::optional<SampleMemoryWarmer> m_warmer;
};

} // namespace karvel::media
