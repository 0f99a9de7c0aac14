#include "playback/LoadedTrack.h"

#include "playback/PlaybackTypes.h"

#include <new>

namespace karvel::playback {

namespace {

void requirePlayableLength(media::FrameCount frames)
{
    // An empty file is reported the same way as an over-long one.
    if (frames < 1 || frames > kLongestTrackFrames)
        throw PlaybackEngineError(PlaybackEngineError::Case::fileTooLong);
}

} // namespace

const AudioDecoder decodeWithMediaServices{
    [](const QString& path, const media::ProgressCallback& progress, const PlayableRate& playableRate) {
        return media::decodeAudio(path, progress, playableRate, media::ChannelDelivery::atMostStereo);
    },
    [](const QString& path) { return media::probeAudio(path).frameCount; },
};

LoadedTrack loadTrack(const QString& path, const PlayableRate& playableRate, const AudioDecoder& decoder,
                      const media::ProgressCallback& progress)
{
    try {
        if (decoder.frameCount)
            requirePlayableLength(decoder.frameCount(path));
        media::AudioBuffer decoded = decoder.decode(path, progress, playableRate);
        requirePlayableLength(decoded.frameCount());
        const double rate = playableRate(decoded.sampleRate);
        // The media services convert while decoding; this is for decoders that cannot.
        if (decoded.sampleRate != rate) {
            decoded = media::resample(decoded, rate);
            requirePlayableLength(decoded.frameCount());
        }
        auto source = std::make_shared<const dsp::SourceAudio>(std::move(decoded));
        LoadedTrack track;
        track.summary = std::make_shared<dsp::PeakSummary>(source);
        track.stretchers = std::make_shared<dsp::StretcherPool>(rate, dsp::graphChannelCount(*source));
        track.reserve = std::make_shared<dsp::StretcherReserve>(rate, dsp::graphChannelCount(*source));
        track.source = std::move(source);
        return track;
    } catch (const std::bad_alloc&) {
        throw PlaybackEngineError(PlaybackEngineError::Case::bufferAllocationFailed);
    } catch (const media::OutOfMemoryError&) {
        throw PlaybackEngineError(PlaybackEngineError::Case::bufferAllocationFailed);
    }
}

} // namespace karvel::playback
