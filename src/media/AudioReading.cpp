#include "media/FfmpegServices.h"

#include "media/AudioDecoder.h"
#include "media/MediaErrors.h"
#include "media/MediaInput.h"
#include "media/PlanarFloatAppender.h"
#include "media/ProgressThrottle.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <utility>
#include <string_view>

namespace karvel::media {

namespace {

// Reports progress; a callback that returns false cancels the reading.
class ProgressReporter {
public:
    ProgressReporter(const ProgressCallback& callback, const QString& path) : m_callback(callback), m_path(path) {}

    void report(double fraction)
    {
        if (m_callback && m_throttle.shouldReport(fraction) && !m_callback(fraction))
            throw errors::readingCancelled(m_path);
    }

private:
    const ProgressCallback& m_callback;
    const QString& m_path;
    ProgressThrottle m_throttle;
};

FrameCount countFramesByDecoding(AudioDecoder& decoder)
{
    FrameCount frames = 0;
    while (const AVFrame* frame = decoder.nextFrame())
        frames += frame->nb_samples;
    return frames;
}

template <typename Work>
auto translatingOutOfMemory(const QString& path, Work work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError(errors::unreadableAudio(path, errors::outOfMemoryCause()).description());
    }
}

int deliveredRate(const QString& path, double chosen)
{
    if (!(chosen >= 1 && chosen <= INT32_MAX))
        throw errors::unreadableAudio(path, QStringLiteral("変換先のサンプリング周波数が正しくありません。"));
    return int(std::lround(chosen));
}

ffmpeg::SampleFormat deliveredFormat(const AudioDecoder& decoder, const QString& path, const RateChoice& deliveryRate,
                                     ChannelDelivery channels)
{
    ffmpeg::SampleFormat delivered = decoder.deliveredFormat();
    if (deliveryRate)
        delivered.sampleRate = deliveredRate(path, deliveryRate(decoder.sampleRate()));
    if (channels == ChannelDelivery::atMostStereo && decoder.channelCount() > 2)
        av_channel_layout_default(&delivered.layout, 2);
    return delivered;
}

// Containers whose timestamps put every decoded frame at its exact place in a full decode.
bool hasExactTimestamps(const MediaInput& input)
{
    static constexpr std::string_view exact[] = {"wav", "w64", "aiff", "caf", "flac", "mov,mp4,m4a,3gp,3g2,mj2", "ogg"};
    return std::find(std::begin(exact), std::end(exact), std::string_view(input.format()->iformat->name))
        != std::end(exact);
}

// Where a full decode's first frame lies on the stream's time base; `decoder` must be fresh.
std::optional<std::int64_t> firstFrameTimestamp(AudioDecoder& decoder)
{
    const AVFrame* frame = decoder.nextFrame();
    return frame ? AudioDecoder::timestampOf(*frame) : std::nullopt;
}

// Lossy decoders need a few frames after a seek before their output matches a full decode.
constexpr double kSeekLeadSeconds = 1.0;
// Pieces of about this many frames: few calls, little copying.
constexpr FrameCount kPieceFrames = 4096;

class FfmpegDecodedStream final : public DecodedAudioStream {
public:
    FfmpegDecodedStream(const QString& path, FrameCount first, const RateChoice& deliveryRate, ChannelDelivery channels)
        : m_path(path)
    {
        AudioDecoder& decoder = m_decoder.emplace(path);
        m_delivered = deliveredFormat(decoder, path, deliveryRate, channels);
        const int streamRate = decoder.sampleRate();
        const int rate = m_delivered.sampleRate;
        m_rateRatio = double(rate) / streamRate;
        // Starting on a multiple of `step` stream frames keeps the rate converter on the same phase
        // as in a full decode: the start maps onto a whole delivered frame.
        const FrameCount divisor = std::gcd(streamRate, rate);
        const FrameCount step = streamRate / divisor;
        first = std::max<FrameCount>(first, 0);
        const FrameCount lead = FrameCount(kSeekLeadSeconds * streamRate);
        m_streamStart = std::max<FrameCount>(first * streamRate / rate - lead, 0) / step * step;
        const FrameCount startDelivered = m_streamStart / step * (rate / divisor);
        m_discard = first - startDelivered;
        m_position = first;
        m_announced = FrameCount(double(decoder.estimatedFrameCount()) * m_rateRatio);
        m_movesQuickly = !(decoder.input().format()->iformat->flags & AVFMT_NOTIMESTAMPS);

        // Containers whose seeks land on exact times jump; the others read their packets, without
        // decoding them, up to the start. Either way the decoder starts a second early and settles.
        const bool moving = m_streamStart > 0;
        if (moving && !moveToStart(hasExactTimestamps(decoder.input()) ? Move::seek : Move::skipPackets)) {
            // A decoder that tried to move has moved: the road from the start needs a fresh one.
            m_decoder.emplace(path);
            m_seekOrigin.reset();
            m_streamPosition = 0;
        }
        m_appender.emplace(m_delivered, kPieceFrames * 2);
    }

    double sampleRate() const override { return m_delivered.sampleRate; }
    int channelCount() const override { return m_delivered.layout.nb_channels; }
    FrameCount announcedFrameCount() const override { return m_announced; }
    FrameCount position() const override { return m_position; }
    double fractionDone() const override { return m_fraction; }
    bool jumpsExactly() const override { return m_movesQuickly; }

    const std::vector<std::vector<float>>* next() override
    {
        while (!m_inputEnded && m_appender->appendedFrames() - m_discard < kPieceFrames)
            decodeFrame();
        return takePiece() ? &m_piece : nullptr;
    }

private:
    enum class Move { seek, skipPackets };

    // Moves close before the start; false when the container cannot, or when it lands past the start.
    bool moveToStart(Move move)
    {
        AudioDecoder& decoder = *m_decoder;
        const std::optional<std::int64_t> origin = firstFrameTimestamp(decoder);
        if (!origin)
            return false;
        const AVRational frameTime{1, decoder.sampleRate()};
        const std::int64_t start = *origin + av_rescale_q(m_streamStart, frameTime, decoder.timeBase());
        if (!(move == Move::seek ? decoder.seekBefore(start) : decoder.skipPacketsBefore(start)))
            return false;
        m_seekOrigin = origin;
        m_streamPosition.reset();
        // The first frame after the move tells where the decoder landed; keep it for the appender.
        m_landed = decoder.nextFrame();
        if (!m_landed)
            return true;
        const std::optional<std::int64_t> timestamp = AudioDecoder::timestampOf(*m_landed);
        if (!timestamp)
            return false;
        m_streamPosition = av_rescale_q(*timestamp - *m_seekOrigin, decoder.timeBase(), frameTime);
        return *m_streamPosition <= m_streamStart;
    }

    void decodeFrame()
    {
        const AVFrame* frame = std::exchange(m_landed, nullptr);
        if (!frame)
            frame = m_decoder->nextFrame();
        if (!frame) {
            m_inputEnded = true;
            m_appender->flush();
            return;
        }
        m_fraction = m_decoder->fractionDone(*frame);
        const FrameCount frameStart = *m_streamPosition;
        *m_streamPosition += std::max(frame->nb_samples, 0);
        if (*m_streamPosition <= m_streamStart)
            return;
        const int skipped = int(std::max<FrameCount>(m_streamStart - frameStart, 0));
        if (!m_appender->append(*frame, skipped))
            throw errors::unreadableAudio(m_path, errors::unsupportedCodecCause());
    }

    bool takePiece()
    {
        const std::vector<std::vector<float>>& appended = m_appender->appended();
        const FrameCount available = m_appender->appendedFrames();
        const FrameCount dropped = std::min(m_discard, available);
        m_discard -= dropped;
        FrameCount frames = available - dropped;
        FrameCount padding = 0;
        if (m_inputEnded && m_rateRatio != 1.0) {
            // The converter's last block may end a frame or two away from the exact length.
            const FrameCount exactEnd = std::llround(double(*m_streamPosition) * m_rateRatio);
            frames = std::clamp<FrameCount>(exactEnd - m_position, 0, frames);
            padding = std::max<FrameCount>(exactEnd - m_position - frames, 0);
        }
        m_piece.resize(appended.size());
        for (std::size_t channel = 0; channel < appended.size(); ++channel) {
            m_piece[channel].assign(appended[channel].begin() + dropped, appended[channel].begin() + dropped + frames);
            m_piece[channel].resize(std::size_t(frames + padding), 0.0f);
        }
        m_appender->clear();
        m_position += frames + padding;
        return frames + padding > 0;
    }

    QString m_path;
    std::optional<AudioDecoder> m_decoder;
    ffmpeg::SampleFormat m_delivered;
    double m_rateRatio = 1;
    FrameCount m_streamStart = 0;
    FrameCount m_discard = 0;
    FrameCount m_position = 0;
    FrameCount m_announced = 0;
    std::optional<std::int64_t> m_seekOrigin;
    std::optional<FrameCount> m_streamPosition = FrameCount(0);
    const AVFrame* m_landed = nullptr;
    bool m_inputEnded = false;
    bool m_movesQuickly = false;
    double m_fraction = 0;
    std::optional<PlanarFloatAppender> m_appender;
    std::vector<std::vector<float>> m_piece;
};

} // namespace

namespace ffmpeg {

AudioFileInfo probeAudio(const QString& path)
{
    return translatingOutOfMemory(path, [&] {
        AudioDecoder decoder(path);
        // A valid container that holds no sound is readable audio of no length, not a damaged file.
        if (isAudioWithoutFrames(path))
            return AudioFileInfo{0, double(decoder.sampleRate()), decoder.channelCount()};
        const std::optional<FrameCount> counted = decoder.countFramesFromPackets();
        const FrameCount frames = counted ? *counted : countFramesByDecoding(decoder);
        if (frames <= 0)
            throw errors::unreadableAudio(path, errors::noDecodableAudioCause());
        return AudioFileInfo{frames, double(decoder.sampleRate()), decoder.channelCount()};
    });
}

std::optional<double> containerDuration(const QString& path)
{
    try {
        return MediaInput(path).duration();
    } catch (const Error&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool isAudioWithoutFrames(const QString& path)
{
    try {
        const MediaInput input(path);
        const AVStream* stream = input.firstAudioStream();
        if (!stream)
            return false;
        input.readOnly(*stream);
        const ffmpeg::Packet packet(av_packet_alloc());
        if (!packet)
            return false;
        while (input.readPacket(*stream, *packet)) {
            if (packet->size > 0)
                return false;
        }
        return true;
    } catch (const Error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

AudioBuffer decodeAudio(const QString& path, const ProgressCallback& progress, const RateChoice& deliveryRate,
                        ChannelDelivery channels)
{
    return translatingOutOfMemory(path, [&] {
        AudioDecoder decoder(path);
        ProgressReporter reporter(progress, path);
        reporter.report(0.0);
        const ffmpeg::SampleFormat delivered = deliveredFormat(decoder, path, deliveryRate, channels);
        const double rateRatio = double(delivered.sampleRate) / decoder.sampleRate();
        // A little room beyond the estimate, as containers round their durations, so that a long
        // track is never grown by copying. Capped, because a damaged header can claim any length;
        // the cap (2^30 samples in all, about three hours of stereo at 48 kHz) is only reserved
        // address space, and the channels grow as needed beyond it.
        constexpr FrameCount largestReservedSamples = FrameCount(1) << 30;
        const FrameCount largestReservation = largestReservedSamples / std::max(1, decoder.channelCount());
        const FrameCount estimate = FrameCount(double(decoder.estimatedFrameCount() + decoder.sampleRate() / 10) * rateRatio);
        PlanarFloatAppender appender(delivered, std::min(estimate, largestReservation));
        FrameCount decodedFrames = 0;
        while (const AVFrame* frame = decoder.nextFrame()) {
            if (!appender.append(*frame))
                throw errors::unreadableAudio(path, errors::unsupportedCodecCause());
            decodedFrames += std::max(frame->nb_samples, 0);
            reporter.report(decoder.fractionDone(*frame));
        }
        AudioBuffer buffer = appender.finish();
        if (buffer.frameCount() == 0)
            throw errors::unreadableAudio(path, errors::noDecodableAudioCause());
        // The converter's last block may end a frame or two away from the exact length.
        if (delivered.sampleRate != decoder.sampleRate()) {
            for (auto& channel : buffer.channels)
                channel.resize(std::size_t(std::llround(double(decodedFrames) * rateRatio)));
        }
        reporter.report(1.0);
        return buffer;
    });
}

std::unique_ptr<DecodedAudioStream> openDecodedAudio(const QString& path, FrameCount first, const RateChoice& deliveryRate,
                                                     ChannelDelivery channels)
{
    return translatingOutOfMemory(path, [&] { return std::make_unique<FfmpegDecodedStream>(path, first, deliveryRate, channels); });
}

AudioBuffer decodeAudioSection(const QString& path, FrameSection section, const RateChoice& deliveryRate,
                               ChannelDelivery channels)
{
    return translatingOutOfMemory(path, [&] {
        FfmpegDecodedStream stream(path, section.first, deliveryRate, channels);
        AudioBuffer buffer;
        buffer.sampleRate = stream.sampleRate();
        buffer.channels.resize(std::size_t(stream.channelCount()));
        const FrameCount wanted = std::max<FrameCount>(section.count, 0);
        FrameCount collected = 0;
        while (collected < wanted) {
            const std::vector<std::vector<float>>* piece = stream.next();
            if (!piece)
                break;
            const FrameCount taken = std::min<FrameCount>(FrameCount(piece->front().size()), wanted - collected);
            for (std::size_t channel = 0; channel < piece->size(); ++channel)
                buffer.channels[channel].insert(buffer.channels[channel].end(), (*piece)[channel].begin(),
                                                (*piece)[channel].begin() + taken);
            collected += taken;
        }
        return buffer;
    });
}

} // namespace ffmpeg

} // namespace karvel::media
