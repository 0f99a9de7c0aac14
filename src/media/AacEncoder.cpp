/*
 * Turns decoded audio into AAC packets for an M4aMuxer. The constructor opens the encoder and
 * starts the muxer; each encode call resamples a frame to planar float at the encoder's rate and
 * layout, queues it, and encodes every full encoder-sized block. finish, called once at the end,
 * flushes the resampler, sends the short final block and drains the encoder. Packet times count
 * samples from zero.
 */
#include "media/AacEncoder.h"

#include "media/MediaErrors.h"

#include <cstdlib>
#include <new>

namespace karvel::media {

namespace {

constexpr std::int64_t bitRatePerChannel = 96000;

// The source rate when the encoder takes it, else the nearest rate it takes, preferring higher ones.
int encoderRate(const AVCodec& codec, int sourceRate)
{
    if (!codec.supported_samplerates)
        return sourceRate;
    int best = 0;
    for (const int* rate = codec.supported_samplerates; *rate; ++rate) {
        if (*rate == sourceRate)
            return sourceRate;
        const bool higher = *rate > sourceRate;
        const bool bestHigher = best > sourceRate;
        const bool closer = std::abs(*rate - sourceRate) < std::abs(best - sourceRate);
        if (best == 0 || (higher && !bestHigher) || (higher == bestHigher && closer))
            best = *rate;
    }
    return best;
}

} // namespace

AacEncoder::AacEncoder(const QString& inputPath, const AVCodecParameters& source, M4aMuxer& muxer, M4aLayout layout)
    : m_inputPath(inputPath)
    , m_muxer(muxer)
    , m_packet(ffmpeg::makePacket())
{
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        throw errors::exportFailed(inputPath, errors::encodingFailedCause());
    m_encoder.reset(avcodec_alloc_context3(codec));
    if (!m_encoder)
        throw std::bad_alloc();
    // One channel stays one; any other count, zero included, becomes stereo, so the bit rate is
    // 96000 or 192000.
    const int channels = source.ch_layout.nb_channels == 1 ? 1 : 2;
    av_channel_layout_default(&m_encoder->ch_layout, channels);
    m_encoder->sample_rate = encoderRate(*codec, source.sample_rate);
    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_encoder->bit_rate = bitRatePerChannel * channels;
    m_encoder->time_base = AVRational{1, m_encoder->sample_rate};
    // Set before avcodec_open2 so the encoder puts its global header into the parameters the muxer
    // receives.
    if (muxer.wantsGlobalHeader())
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(m_encoder.get(), codec, nullptr);
    if (result < 0)
        fail(result);
    m_encoderFormat = {m_encoder->ch_layout, AV_SAMPLE_FMT_FLTP, m_encoder->sample_rate};

    const ffmpeg::CodecParameters parameters(avcodec_parameters_alloc());
    if (!parameters)
        throw std::bad_alloc();
    result = avcodec_parameters_from_context(parameters.get(), m_encoder.get());
    if (result < 0)
        fail(result);
    muxer.start(*parameters, m_encoder->time_base, layout);

    m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, m_encoder->frame_size * 4));
    if (!m_fifo)
        throw std::bad_alloc();
    m_encoderFrame = ffmpeg::makeAudioFrame(m_encoder->ch_layout, AV_SAMPLE_FMT_FLTP, m_encoder->sample_rate, m_encoder->frame_size);
}

void AacEncoder::fail(int result) const
{
    if (result == AVERROR(ENOMEM))
        throw std::bad_alloc();
    throw errors::exportFailed(m_inputPath, errors::causeOf(result, errors::encodingFailedCause()));
}

void AacEncoder::encode(const AVFrame& frame)
{
    if (frame.nb_samples <= 0)
        return;
    convertIntoFifo(frame);
    encodeFromFifo(m_encoder->frame_size);
}

void AacEncoder::finish()
{
    flushConverter();
    encodeFromFifo(1);
    sendToEncoder(nullptr);
}

void AacEncoder::convertIntoFifo(const AVFrame& frame)
{
    prepareConverter(frame);
    convert(frame.extended_data, frame.nb_samples);
}

void AacEncoder::prepareConverter(const AVFrame& frame)
{
    // A new resampler is made only when the incoming format, rate or layout changes; the old one's
    // buffered tail is queued first, so samples keep their order.
    const bool unchanged = m_converter && frame.format == m_converterSource.format && frame.sample_rate == m_converterSource.sampleRate
        && av_channel_layout_compare(&frame.ch_layout, &m_converterSource.layout) == 0;
    if (unchanged)
        return;
    flushConverter();
    m_converterSource = {ffmpeg::namedLayout(frame.ch_layout), AVSampleFormat(frame.format), frame.sample_rate};
    m_converter = ffmpeg::makeResampler(m_converterSource, m_encoderFormat);
    if (!m_converter)
        throw errors::exportFailed(m_inputPath, errors::unsupportedCodecCause());
}

void AacEncoder::convert(const std::uint8_t* const* input, int frames)
{
    // An upper bound on what this call can yield, counting samples the resampler still holds; the
    // reused frame grows only when the bound exceeds its capacity.
    const int room = swr_get_out_samples(m_converter.get(), frames);
    if (room > m_convertedCapacity) {
        m_converted = ffmpeg::makeAudioFrame(m_encoderFormat.layout, AV_SAMPLE_FMT_FLTP, m_encoderFormat.sampleRate, room);
        m_convertedCapacity = room;
    }
    const int produced = swr_convert(m_converter.get(), m_converted->extended_data, m_convertedCapacity, const_cast<const std::uint8_t**>(input), frames);
    if (produced < 0)
        fail(produced);
    if (produced > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(m_converted->extended_data), produced) < produced)
        throw std::bad_alloc();
}

void AacEncoder::flushConverter()
{
    if (!m_converter)
        return;
    // A null input of zero frames drains the resampler's delayed samples into the queue.
    if (swr_get_out_samples(m_converter.get(), 0) > 0)
        convert(nullptr, 0);
    m_converter.reset();
}

void AacEncoder::encodeFromFifo(int minimumFrames)
{
    // encode passes frame_size, so only full blocks go out and the rest waits; finish passes 1, so
    // the last partial block is sent too. With frame_size 1024 and 2500 queued samples, encode
    // sends two blocks and keeps 452.
    while (av_audio_fifo_size(m_fifo.get()) >= std::max(minimumFrames, 1)) {
        // make_writable may give the frame new buffers sized by nb_samples, so it must hold the
        // full block size here even when fewer samples are read below.
        m_encoderFrame->nb_samples = m_encoder->frame_size; // the size a reallocation must have
        if (av_frame_make_writable(m_encoderFrame.get()) < 0)
            throw std::bad_alloc();
        m_encoderFrame->nb_samples = std::min(av_audio_fifo_size(m_fifo.get()), m_encoder->frame_size);
        av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_encoderFrame->extended_data), m_encoderFrame->nb_samples);
        // With 1024-sample blocks the pts run 0, 1024, 2048, on the encoder's one-sample time
        // base.
        m_encoderFrame->pts = m_framesSent;
        m_framesSent += m_encoderFrame->nb_samples;
        sendToEncoder(m_encoderFrame.get());
    }
}

void AacEncoder::sendToEncoder(const AVFrame* frame)
{
    int result = avcodec_send_frame(m_encoder.get(), frame);
    if (result < 0)
        fail(result);
    while ((result = avcodec_receive_packet(m_encoder.get(), m_packet.get())) == 0) {
        av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_muxer.timeBase());
        m_muxer.write(*m_packet);
    }
    // EAGAIN means the encoder wants more input and EOF that draining is done; neither is a
    // failure.
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
        fail(result);
}

} // namespace karvel::media
