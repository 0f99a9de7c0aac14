#pragma once

#include "media/FfmpegHandles.h"
#include "media/MediaInput.h"
#include "media/MediaServices.h"

namespace karvel::media {

// Decodes the first audio stream of a file, one frame at a time. Corrupt packets are skipped, and
// input that ends early (a truncated file) ends the stream: what is there is decoded.
class AudioDecoder {
public:
    // Throws an Error naming the file when it is not readable audio.
    explicit AudioDecoder(const QString& path);

    const MediaInput& input() const { return m_input; }
    // What decoding delivers: planar float at the stream's own rate and channel count.
    int sampleRate() const { return m_stream->codecpar->sample_rate; }
    int channelCount() const { return m_stream->codecpar->ch_layout.nb_channels; }
    ffmpeg::SampleFormat deliveredFormat() const;
    // From the container's durations; for preallocation only.
    FrameCount estimatedFrameCount() const;

    // The next decoded frame, or null at the end. Valid until the next call.
    const AVFrame* nextFrame();
    // How far into the stream `frame` lies (0...1).
    double fractionDone(const AVFrame& frame) const { return m_input.fractionAt(*m_stream, frame.best_effort_timestamp); }

    // Where the frame lies on the stream's time base; nullopt when the decoder gave it no time.
    static std::optional<std::int64_t> timestampOf(const AVFrame& frame);
    AVRational timeBase() const { return m_stream->time_base; }
    // Moves to the last packet at or before `timestamp` (on the stream's time base) and clears
    // the decoder; false when the container cannot seek.
    bool seekBefore(std::int64_t timestamp);
    // Reads on without decoding to the first packet that reaches `timestamp`, and clears the decoder:
    // slower than a seek, but the packets keep the exact times a reading from the start gives them.
    // False when a packet carries no time.
    bool skipPacketsBefore(std::int64_t timestamp);

    // The exact number of frames a full decode yields, from the packets' durations and the encoder
    // delay and padding they carry, when the codec makes that reliable; nullopt otherwise. Decodes
    // only the first packet, to prove that the stream is decodable at all, and the last one.
    std::optional<FrameCount> countFramesFromPackets();

private:
    enum class Feed { sent, finished };
    Feed feedDecoder();
    bool decodesAlone(const AVPacket& packet);

    MediaInput m_input;
    AVStream* m_stream = nullptr;
    ffmpeg::CodecContext m_codec;
    ffmpeg::Packet m_packet;
    ffmpeg::Frame m_frame;
    bool m_packetPending = false;
    bool m_inputEnded = false;
    bool m_decoderDrained = false;
};

} // namespace karvel::media
