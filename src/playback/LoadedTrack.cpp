/*
 * Loads a track for playback. It prefers to stream the track while it plays and falls back to
 * decoding it whole. Streaming gives up when the file announces no length, needs a rate
 * conversion, or yields no frames. The whole decode then checks the length before and after
 * decoding and resamples when the decoder delivered another rate. Both paths build the peak
 * summary, the stretcher pool and the reserve, and memory failures from either become one
 * PlaybackEngineError case.
 */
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

template <typename Load>
LoadedTrack translatingMemoryFailures(Load load)
{
    // Only the two memory failures are translated; any other exception passes through unchanged.
    try {
        return load();
    } catch (const std::bad_alloc&) {
        throw PlaybackEngineError(PlaybackEngineError::Case::bufferAllocationFailed);
    } catch (const media::OutOfMemoryError&) {
        throw PlaybackEngineError(PlaybackEngineError::Case::bufferAllocationFailed);
    }
}

void addStretchers(LoadedTrack& track)
{
    const double rate = track.source->sampleRate;
    // The pool and the reserve both read the source's rate and channel count, so they can only be
    // built once the source is set.
    track.stretchers = std::make_shared<dsp::StretcherPool>(rate, dsp::graphChannelCount(*track.source));
    track.reserve = std::make_shared<dsp::StretcherReserve>(rate, dsp::graphChannelCount(*track.source));
}

LoadedTrack decodeWhole(const QString& path, const PlayableRate& playableRate, const AudioDecoder& decoder,
                        const media::ProgressCallback& progress)
{
    // The optional probe refuses a bad length before decoding spends memory on it. The decoded
    // length is checked again afterwards.
    if (decoder.frameCount)
        requirePlayableLength(decoder.frameCount(path));
    media::AudioBuffer decoded = decoder.decode(path, progress, playableRate);
    requirePlayableLength(decoded.frameCount());
    // When the chooser names a rate other than the decoded one, the buffer is resampled and its
    // new length checked once more.
    const double rate = playableRate(decoded.sampleRate);
    // The media services convert while decoding; this is for decoders that cannot.
    if (decoded.sampleRate != rate) {
        decoded = media::resample(decoded, rate);
        requirePlayableLength(decoded.frameCount());
    }
    auto source = std::make_shared<const dsp::SourceAudio>(std::move(decoded));
    LoadedTrack track;
    track.summary = std::make_shared<dsp::PeakSummary>(source);
    track.source = std::move(source);
    addStretchers(track);
    return track;
}

// Room for a little more than the container announces, as containers round their durations.
dsp::FramePosition roomFor(media::FrameCount announced, double rate)
{
    // Example: 1,000,000 announced frames at 48000 Hz give 1,000,000 + 10,000 + 48,000 = 1,058,000
    // frames, capped at kLongestTrackFrames.
    return std::min<media::FrameCount>(announced + announced / 100 + media::FrameCount(rate), kLongestTrackFrames);
}

std::optional<LoadedTrack> streamWhilePlaying(const QString& path, const PlayableRate& playableRate,
                                              const AudioDecoder& decoder, const SampleStorage& storage)
{
    std::unique_ptr<media::DecodedAudioStream> stream = decoder.open(path, 0, playableRate);
    const media::FrameCount announced = stream->announcedFrameCount();
    // A decoder that cannot deliver the rate the device plays is converted after a whole decode.
    if (announced <= 0 || playableRate(stream->sampleRate()) != stream->sampleRate())
        return std::nullopt;
    if (announced > kLongestTrackFrames)
        throw PlaybackEngineError(PlaybackEngineError::Case::fileTooLong);
    const double rate = stream->sampleRate();
    const int channels = stream->channelCount();
    const dsp::FramePosition capacity = roomFor(announced, rate);
    const std::size_t bytes = std::size_t(capacity) * std::size_t(channels) * sizeof(float);
    // The samples go to a file only when they exceed the resident budget and a folder is named.
    // For example, 1,058,000 stereo float frames are about 8.5 MB, which stay in memory under the
    // default budget.
    auto room = bytes > storage.residentBudgetBytes && !storage.folder.empty()
        ? dsp::SampleMapping::inFile(storage.folder, channels, std::size_t(capacity))
        : dsp::SampleMapping::inMemory(channels, std::size_t(capacity));
    auto source = std::make_shared<dsp::SourceAudio>(rate, channels, announced, capacity, std::move(room));
    auto summary = std::make_shared<dsp::PeakSummary>(source);
    // The lambda copies the path, the chooser and the open function, so the loader can reopen at
    // any frame after this call returns.
    auto reopen = [path, playableRate, open = decoder.open](media::FrameCount first) { return open(path, first, playableRate); };
    auto loader = std::make_shared<TrackLoader>(source, summary, std::move(stream), std::move(reopen),
                                                storage.residentBudgetBytes);
    // Blocks until enough has been decoded to start playing; the loader keeps decoding afterwards.
    loader->waitUntilPlayable();
    // Nothing decodable at all: the whole decode says why in its own words.
    if (source->frameCount() < 1)
        return std::nullopt;
    LoadedTrack track;
    track.source = std::move(source);
    track.summary = std::move(summary);
    track.loader = std::move(loader);
    addStretchers(track);
    return track;
}

} // namespace

const AudioDecoder decodeWithMediaServices{
    [](const QString& path, const media::ProgressCallback& progress, const PlayableRate& playableRate) {
        return media::decodeAudio(path, progress, playableRate, media::ChannelDelivery::atMostStereo);
    },
    [](const QString& path) { return media::probeAudio(path).frameCount; },
    [](const QString& path, media::FrameCount first, const PlayableRate& playableRate) {
        return media::openDecodedAudio(path, first, playableRate, media::ChannelDelivery::atMostStereo);
    },
};

LoadedTrack loadTrack(const QString& path, const PlayableRate& playableRate, const AudioDecoder& decoder,
                      const media::ProgressCallback& progress, const SampleStorage& storage)
{
    return translatingMemoryFailures([&] {
        // Streaming is tried only when the decoder offers open; a nullopt from it falls through to
        // the whole decode.
        if (decoder.open) {
            if (std::optional<LoadedTrack> track = streamWhilePlaying(path, playableRate, decoder, storage))
                return std::move(*track);
        }
        return decodeWhole(path, playableRate, decoder, progress);
    });
}

} // namespace karvel::playback
