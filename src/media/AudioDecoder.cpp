/*
 * Decodes one audio stream of a file through an FFmpeg decoder. nextFrame pulls frames and feeds
 * packets through feedDecoder whenever the decoder wants more; three flags record a packet to
 * resend, the end of the input and a drained decoder, and seekBefore and skipPacketsBefore reset
 * them so decoding can resume. countFramesFromPackets reads the whole input without a full decode.
 */
#include "media/AudioDecoder.h"

#include "media/MediaErrors.h"
#include "media/PacketFrameCounter.h"

#include <algorithm>
#include <new>

namespace karvel::media {

namespace {

void throwIfOutOfMemory(int result)
{
    if (result == AVERROR(ENOMEM))
        throw std::bad_alloc();
}

} // namespace

AudioDecoder::AudioDecoder(const QString& path)
    : m_input(path)
    , m_stream(m_input.requireAudioStream())
    , m_codec(openDecoder(m_input, *m_stream))
    , m_packet(ffmpeg::makePacket())
    , m_frame(ffmpeg::makeFrame())
{
    if (sampleRate() <= 0 || channelCount() <= 0)
        throw m_input.failure(errors::noDecodableAudioCause());
    m_input.readOnly(*m_stream);
}

ffmpeg::SampleFormat AudioDecoder::deliveredFormat() const
{
    return {ffmpeg::namedLayout(m_stream->codecpar->ch_layout), AV_SAMPLE_FMT_FLTP, sampleRate()};
}

FrameCount AudioDecoder::estimatedFrameCount() const
{
    // E.g. a duration of 441000 on a 1/44100 time base at 44100 Hz gives 441000 frames; failing
    // that, 10.5 container seconds at 48000 Hz give 504000; 0 when neither is known.
    if (m_stream->duration != AV_NOPTS_VALUE && m_stream->duration > 0)
        return av_rescale_q(m_stream->duration, m_stream->time_base, AVRational{1, sampleRate()});
    if (const auto seconds = m_input.duration())
        return FrameCount(*seconds * sampleRate());
    return 0;
}

AudioDecoder::Feed AudioDecoder::feedDecoder()
{
    if (m_inputEnded)
        return Feed::finished;
    // A pending packet is sent again instead of a new one being read; at the end of the input one
    // null packet starts the decoder's drain, and later calls return finished.
    if (!m_packetPending && !m_input.readPacket(*m_stream, *m_packet)) {
        m_inputEnded = true;
        avcodec_send_packet(m_codec.get(), nullptr);
        return Feed::sent;
    }
    const int result = avcodec_send_packet(m_codec.get(), m_packet.get());
    throwIfOutOfMemory(result);
    // EAGAIN: frames are waiting; send the packet again once they are taken. Any other error is
    // a corrupt packet, which the decoder has dropped: carry on with the next.
    m_packetPending = result == AVERROR(EAGAIN);
    return Feed::sent;
}

const AVFrame* AudioDecoder::nextFrame()
{
    while (!m_decoderDrained) {
        const int result = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (result == 0)
            return m_frame.get();
        throwIfOutOfMemory(result);
        // The decoder had nothing ready, so it is fed one packet and asked again; after EOF, or
        // with nothing left to send, every later call returns null.
        if (result == AVERROR_EOF || feedDecoder() == Feed::finished)
            m_decoderDrained = true;
    }
    return nullptr;
}

std::optional<std::int64_t> AudioDecoder::timestampOf(const AVFrame& frame)
{
    if (frame.pts != AV_NOPTS_VALUE)
        return frame.pts;
    if (frame.best_effort_timestamp != AV_NOPTS_VALUE)
        return frame.best_effort_timestamp;
    return std::nullopt;
}

bool AudioDecoder::seekBefore(std::int64_t timestamp)
{
    if (av_seek_frame(m_input.format(), m_stream->index, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    avcodec_flush_buffers(m_codec.get());
    m_packetPending = false;
    m_inputEnded = false;
    m_decoderDrained = false;
    return true;
}

bool AudioDecoder::skipPacketsBefore(std::int64_t timestamp)
{
    avcodec_flush_buffers(m_codec.get());
    m_decoderDrained = false;
    m_packetPending = false;
    while (m_input.readPacket(*m_stream, *m_packet)) {
        if (m_packet->pts == AV_NOPTS_VALUE)
            return false;
        // A packet reaches the time when it ends after it: pts 1000 with duration 1024 reaches
        // 2000, since 2024 > 2000, and stays pending for the next feedDecoder. A negative duration
        // counts as 0.
        if (m_packet->pts + std::max<std::int64_t>(m_packet->duration, 0) > timestamp) {
            m_packetPending = true;
            return true;
        }
    }
    // No packet reaches the time: the input counts as ended and the decoder starts draining, which
    // is still a success.
    m_inputEnded = true;
    avcodec_send_packet(m_codec.get(), nullptr);
    return true;
}

bool AudioDecoder::decodesAlone(const AVPacket& packet)
{
    // Tried without the marks that drop the output of whole frames (encoder delay, edit lists).
    const ffmpeg::Packet trial = ffmpeg::makePacket();
    throwIfOutOfMemory(av_packet_ref(trial.get(), &packet));
    // Discard and skip marks could leave a good packet with no frame, so the copy carries neither.
    trial->flags &= ~AV_PKT_FLAG_DISCARD;
    size_t skipSize = 0;
    if (std::uint8_t* skip = av_packet_get_side_data(trial.get(), AV_PKT_DATA_SKIP_SAMPLES, &skipSize))
        std::fill_n(skip, skipSize, std::uint8_t(0));
    avcodec_flush_buffers(m_codec.get());
    throwIfOutOfMemory(avcodec_send_packet(m_codec.get(), trial.get()));
    bool decoded = avcodec_receive_frame(m_codec.get(), m_frame.get()) == 0;
    if (!decoded) {
        avcodec_send_packet(m_codec.get(), nullptr);
        decoded = avcodec_receive_frame(m_codec.get(), m_frame.get()) == 0;
    }
    return decoded;
}

std::optional<FrameCount> AudioDecoder::countFramesFromPackets()
{
    std::optional<PacketFrameCounter> counter = PacketFrameCounter::forStream(*m_stream);
    if (!counter)
        return std::nullopt;
    const ffmpeg::Packet firstPacket = ffmpeg::makePacket();
    const ffmpeg::Packet lastPacket = ffmpeg::makePacket();
    while (m_input.readPacket(*m_stream, *m_packet)) {
        if (!counter->add(*m_packet))
            return std::nullopt;
        // The first packet stays in firstPacket and each later one replaces lastPacket, so a
        // one-packet file leaves lastPacket empty and only the first is tried.
        AVPacket& kept = firstPacket->data ? *lastPacket : *firstPacket;
        av_packet_unref(&kept);
        throwIfOutOfMemory(av_packet_ref(&kept, m_packet.get()));
    }
    m_inputEnded = true;
    // A cut-off file may end in a packet that does not decode; a full decode skips it.
    if (counter->packetsDecodeAlone() && lastPacket->data && !decodesAlone(*lastPacket))
        counter->dropLast();
    // No packets at all, or a first packet that yields no frame, means the stream is not
    // decodable.
    if (!firstPacket->data || !decodesAlone(*firstPacket))
        throw m_input.failure(errors::noDecodableAudioCause());
    return counter->frames();
}

} // namespace karvel::media
