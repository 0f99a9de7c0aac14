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

// Decodes from `startFrame` (a stream frame) until `frames` delivered frames are collected or the
// stream ends. With `seek`, jumps close before the start first; nullopt when the jump lands past it.
std::optional<AudioBuffer> decodeFrom(AudioDecoder& decoder, const QString& path, FrameCount startFrame, FrameCount frames,
                                      const RateChoice& deliveryRate, ChannelDelivery channels,
                                      std::optional<std::int64_t> seekOrigin)
{
    const ffmpeg::SampleFormat delivered = deliveredFormat(decoder, path, deliveryRate, channels);
    const AVRational frameTime{1, decoder.sampleRate()};
    std::optional<FrameCount> position = FrameCount(0);
    if (seekOrigin) {
        if (!decoder.seekBefore(*seekOrigin + av_rescale_q(startFrame, frameTime, decoder.timeBase())))
            return std::nullopt;
        position.reset();
    }
    const double rateRatio = double(delivered.sampleRate) / decoder.sampleRate();
    PlanarFloatAppender appender(delivered, frames + 1);
    FrameCount appended = 0;
    while (const AVFrame* frame = decoder.nextFrame()) {
        if (!position) {
            const std::optional<std::int64_t> timestamp = AudioDecoder::timestampOf(*frame);
            if (!timestamp)
                return std::nullopt;
            position = av_rescale_q(*timestamp - *seekOrigin, decoder.timeBase(), frameTime);
            if (*position > startFrame)
                return std::nullopt;
        }
        const FrameCount frameStart = *position;
        *position += std::max(frame->nb_samples, 0);
        if (*position <= startFrame)
            continue;
        const int skipped = int(std::max<FrameCount>(startFrame - frameStart, 0));
        if (!appender.append(*frame, skipped))
            throw errors::unreadableAudio(path, errors::unsupportedCodecCause());
        appended += frame->nb_samples - skipped;
        // A little beyond, so the converter has what it needs for the last frames.
        if (double(appended) * rateRatio >= double(frames) + 64)
            break;
    }
    return appender.finish();
}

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

AudioBuffer decodeAudioSection(const QString& path, FrameSection section, const RateChoice& deliveryRate,
                               ChannelDelivery channels)
{
    return translatingOutOfMemory(path, [&] {
        AudioDecoder decoder(path);
        const int streamRate = decoder.sampleRate();
        const int rate = deliveredFormat(decoder, path, deliveryRate, channels).sampleRate;
        // Starting on a multiple of `step` stream frames keeps the rate converter on the same phase
        // as in a full decode: the start maps onto a whole delivered frame.
        const FrameCount divisor = std::gcd(streamRate, rate);
        const FrameCount step = streamRate / divisor;
        const FrameCount first = std::max<FrameCount>(section.first, 0);
        const FrameCount lead = FrameCount(kSeekLeadSeconds * streamRate);
        const FrameCount start = std::max<FrameCount>(first * streamRate / rate - lead, 0) / step * step;
        const FrameCount startDelivered = start / step * (rate / divisor);
        const FrameCount wanted = first - startDelivered + std::max<FrameCount>(section.count, 0);

        std::optional<AudioBuffer> decoded;
        const bool jumping = start > 0 && hasExactTimestamps(decoder.input());
        if (jumping) {
            if (const std::optional<std::int64_t> origin = firstFrameTimestamp(decoder))
                decoded = decodeFrom(decoder, path, start, wanted, deliveryRate, channels, origin);
        }
        // A decoder that tried to jump has moved: the road from the start needs a fresh one.
        std::optional<AudioDecoder> fresh;
        if (!decoded)
            decoded = decodeFrom(jumping ? fresh.emplace(path) : decoder, path, start, wanted, deliveryRate, channels, std::nullopt);

        AudioBuffer buffer;
        buffer.sampleRate = decoded->sampleRate;
        const auto available = FrameCount(decoded->frameCount());
        const FrameCount from = std::min(first - startDelivered, available);
        const FrameCount to = std::min(from + std::max<FrameCount>(section.count, 0), available);
        for (auto& channel : decoded->channels)
            buffer.channels.emplace_back(channel.begin() + from, channel.begin() + to);
        return buffer;
    });
}

} // namespace ffmpeg

} // namespace karvel::media
