/*
 * Records interleaved float capture into a fragmented M4A: the constructor describes a 44100 Hz
 * stereo source so AacEncoder is set up for that target, each write lends the caller's buffer to
 * one reused frame, and finish drains the encoder before closing the muxer.
 */
#include "media/AacRecordingWriter.h"

#include "media/FfmpegServices.h"
#include "media/MediaErrors.h"

#include <new>

namespace karvel::media::ffmpeg {

namespace {

constexpr int recordingRate = 44100;
constexpr int recordingChannels = 2;

} // namespace

AacRecordingWriter::AacRecordingWriter(const QString& outputPath, PcmFormat input)
    : m_input(input), m_muxer(outputPath, outputPath), m_frame(makeFrame())
{
    if (input.sampleRate < 1 || input.channelCount < 1)
        throw errors::exportFailed(outputPath, errors::unsupportedCodecCause());
    const CodecParameters target(avcodec_parameters_alloc());
    if (!target)
        throw std::bad_alloc();
    target->codec_type = AVMEDIA_TYPE_AUDIO;
    target->sample_rate = recordingRate;
    av_channel_layout_default(&target->ch_layout, recordingChannels);
    m_encoder = std::make_unique<AacEncoder>(outputPath, *target, m_muxer, M4aLayout::fragmented);

    m_frame->format = AV_SAMPLE_FMT_FLT;
    m_frame->sample_rate = input.sampleRate;
    av_channel_layout_default(&m_frame->ch_layout, input.channelCount);
}

void AacRecordingWriter::write(const float* interleaved, std::int64_t frames)
{
    // The frame borrows the caller's samples: packed float has one plane.
    m_frame->data[0] = reinterpret_cast<std::uint8_t*>(const_cast<float*>(interleaved));
    m_frame->extended_data = m_frame->data;
    m_frame->nb_samples = int(frames);
    // Packed samples sit in one plane: 512 stereo frames take 512 × 2 × 4 = 4096 bytes.
    m_frame->linesize[0] = int(frames * m_input.channelCount * std::int64_t(sizeof(float)));
    m_encoder->encode(*m_frame);
    // Cleared so the frame never keeps the caller's pointer after the call.
    m_frame->data[0] = nullptr;
    m_framesSinceFragment += frames;
    // About one second per fragment: at 48000 Hz with 480-frame writes, a fragment is flushed
    // every 100 writes.
    if (m_framesSinceFragment >= m_input.sampleRate) {
        m_muxer.flushFragment();
        m_framesSinceFragment = 0;
    }
}

void AacRecordingWriter::finish()
{
    // The encoder goes first, since draining it still writes packets into the muxer.
    m_encoder->finish();
    m_muxer.finish();
}

std::unique_ptr<RecordingWriter> openRecording(const QString& outputPath, PcmFormat input)
{
    silenceLogging();
    return std::make_unique<AacRecordingWriter>(outputPath, input);
}

} // namespace karvel::media::ffmpeg
