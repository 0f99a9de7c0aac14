#include "MediaServices.h"

#include "AudioDecoder.h"
#include "MediaErrors.h"
#include "PlanarFloatAppender.h"
#include "ProgressThrottle.h"

#include <algorithm>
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
        throw errors::unreadableAudio(path, errors::outOfMemoryCause());
    }
}

} // namespace

AudioFileInfo probeAudio(const QString& path)
{
    return translatingOutOfMemory(path, [&] {
        AudioDecoder decoder(path);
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

AudioBuffer decodeAudio(const QString& path, const ProgressCallback& progress)
{
    return translatingOutOfMemory(path, [&] {
        AudioDecoder decoder(path);
        ProgressReporter reporter(progress, path);
        reporter.report(0.0);
        // A little room beyond the estimate, as containers round their durations, so that a long
        // track is never grown by copying. Capped, because a damaged header can claim any length;
        // the cap (2^30 samples in all, about three hours of stereo at 48 kHz) is only reserved
        // address space, and the channels grow as needed beyond it.
        constexpr FrameCount largestReservedSamples = FrameCount(1) << 30;
        const FrameCount largestReservation = largestReservedSamples / std::max(1, decoder.channelCount());
        const FrameCount expected = std::min(decoder.estimatedFrameCount() + decoder.sampleRate() / 10, largestReservation);
        PlanarFloatAppender appender(decoder.deliveredFormat(), expected);
        while (const AVFrame* frame = decoder.nextFrame()) {
            if (!appender.append(*frame))
                throw errors::unreadableAudio(path, errors::unsupportedCodecCause());
            reporter.report(decoder.fractionDone(*frame));
        }
        AudioBuffer buffer = appender.finish();
        if (buffer.frameCount() == 0)
            throw errors::unreadableAudio(path, errors::noDecodableAudioCause());
        reporter.report(1.0);
        return buffer;
    });
}

} // namespace karvel::media
