#include "media/FfmpegServices.h"

#include "media/AudioDecoder.h"
#include "media/MediaErrors.h"
#include "media/MediaInput.h"
#include "media/PlanarFloatAppender.h"
#include "media/ProgressThrottle.h"

#include <algorithm>
#include <cmath>
#include <new>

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
        ffmpeg::SampleFormat delivered = decoder.deliveredFormat();
        if (deliveryRate)
            delivered.sampleRate = deliveredRate(path, deliveryRate(decoder.sampleRate()));
        if (channels == ChannelDelivery::atMostStereo && decoder.channelCount() > 2)
            av_channel_layout_default(&delivered.layout, 2);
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

} // namespace ffmpeg

} // namespace karvel::media
