#include "media/PacketFrameCounter.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace karvel::media {

namespace {

constexpr int aacLowComplexityFrameSize = 1024;

struct SkipSamples {
    FrameCount atStart = 0;
    FrameCount atEnd = 0;
};

std::optional<SkipSamples> skipSamplesOf(const AVPacket& packet)
{
    size_t size = 0;
    const std::uint8_t* data = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!data || size < 10)
        return std::nullopt;
    return SkipSamples{FrameCount(AV_RL32(data)), FrameCount(AV_RL32(data + 4))};
}

} // namespace

std::optional<PacketFrameCounter> PacketFrameCounter::forStream(const AVStream& stream)
{
    const AVCodecParameters& codec = *stream.codecpar;
    const bool pcm = codec.codec_id >= AV_CODEC_ID_FIRST_AUDIO && codec.codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    if (pcm || codec.codec_id == AV_CODEC_ID_FLAC || codec.codec_id == AV_CODEC_ID_ALAC)
        return PacketFrameCounter(stream, 0, true);
    // MPEG audio packets are whole frames (the parser drops a cut-off last one), but a frame may
    // borrow bits from the ones before it, so it cannot be tried alone.
    if (codec.codec_id == AV_CODEC_ID_MP3 || codec.codec_id == AV_CODEC_ID_MP2 || codec.codec_id == AV_CODEC_ID_MP1)
        return PacketFrameCounter(stream, 0, false);
    // An MP4 edit list shortens the last packet's duration, yet the decoder yields the whole frame.
    // With SBR or other profiles the output frame size is not known before decoding.
    if (codec.codec_id == AV_CODEC_ID_AAC && codec.profile == FF_PROFILE_AAC_LOW && codec.frame_size == aacLowComplexityFrameSize)
        return PacketFrameCounter(stream, aacLowComplexityFrameSize, true);
    return std::nullopt;
}

PacketFrameCounter::PacketFrameCounter(const AVStream& stream, int fixedFrameSize, bool packetsDecodeAlone)
    : m_timeBase(stream.time_base)
    , m_sampleRate(stream.codecpar->sample_rate)
    , m_fixedFrameSize(fixedFrameSize)
    , m_packetsDecodeAlone(packetsDecodeAlone)
{
}

bool PacketFrameCounter::add(const AVPacket& packet)
{
    FrameCount samples = m_fixedFrameSize;
    if (m_fixedFrameSize == 0) {
        if (packet.duration <= 0)
            return false;
        samples = av_rescale_q(packet.duration, m_timeBase, AVRational{1, m_sampleRate});
    }
    // The same order as libavcodec: skip at the start (carried over whole frames), then the
    // discard flag, then the padding at the end.
    const std::optional<SkipSamples> skip = skipSamplesOf(packet);
    if (skip)
        m_pendingSkip = skip->atStart;
    const FrameCount skippedHere = std::min(samples, m_pendingSkip);
    m_pendingSkip -= skippedHere;
    samples -= skippedHere;
    if (packet.flags & AV_PKT_FLAG_DISCARD)
        samples = 0;
    if (skip && skip->atEnd > 0 && skip->atEnd <= samples)
        samples -= skip->atEnd;
    m_lastYield = samples;
    m_total += samples;
    return true;
}

} // namespace karvel::media
