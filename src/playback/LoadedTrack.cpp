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

// The media services refuse a stream without frames as unreadable; the player reports such a
// file as it reports an over-long one, so it has to tell the two apart.
media::AudioBuffer decodeWhole(const QString& path, const AudioDecoder& decode, const media::ProgressCallback& progress,
                               const PlayableRate& playableRate)
{
    try {
        return decode(path, progress, playableRate);
    } catch (const Error&) {
        if (media::isAudioWithoutFrames(path))
            return {};
        throw;
    }
}

} // namespace

media::AudioBuffer decodeWithMediaServices(const QString& path, const media::ProgressCallback& progress,
                                           const PlayableRate& playableRate)
{
    return media::decodeAudio(path, progress, playableRate, media::ChannelDelivery::atMostStereo);
}

LoadedTrack loadTrack(const QString& path, const PlayableRate& playableRate, const AudioDecoder& decode,
                      const media::ProgressCallback& progress)
{
    try {
        media::AudioBuffer decoded = decodeWhole(path, decode, progress, playableRate);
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
        track.source = std::move(source);
        return track;
    } catch (const std::bad_alloc&) {
        throw PlaybackEngineError(PlaybackEngineError::Case::bufferAllocationFailed);
    }
}

} // namespace karvel::playback
