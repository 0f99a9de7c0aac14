#pragma once

#include "media/AacEncoder.h"
#include "media/M4aMuxer.h"
#include "media/MediaServices.h"

namespace karvel::media::ffmpeg {

// Captured float sound into stereo AAC at 44.1 kHz, in an .m4a made of fragments of about a
// second, each pushed to the disk when written.
class AacRecordingWriter final : public RecordingWriter {
public:
    AacRecordingWriter(const QString& outputPath, PcmFormat input);

    void write(const float* interleaved, std::int64_t frames) override;
    void finish() override;

private:
    PcmFormat m_input;
    M4aMuxer m_muxer;
    std::unique_ptr<AacEncoder> m_encoder;
    Frame m_frame;
    std::int64_t m_framesSinceFragment = 0;
};

} // namespace karvel::media::ffmpeg
