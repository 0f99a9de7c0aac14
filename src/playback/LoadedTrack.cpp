#include "playback/LoadedTrack.h"

#include "playback/PlaybackTypes.h"

#include <algorithm>
#include <new>

namespace karvel::playback {

namespace {

void requirePlayableLength(media::FrameCount frames)
{
    // An empty file is reported the same way as an over-long one.
    if (frames < 1 || frames > kLongestTrackFrames)
        throw PlaybackEngineError(PlaybackEngineError::Case::fileTooLong);
}

// One channel at a time, so at most one converted channel exists beside the original track.
void convertRate(media::AudioBuffer& buffer, double targetRate)
{
    for (auto& channel : buffer.channels) {
        media::AudioBuffer single{buffer.sampleRate, {}};
        single.channels.push_back(std::move(channel));
        media::AudioBuffer converted = media::resample(single, targetRate);
        single.channels.clear();
        channel = std::move(converted.channels.front());
    }
    buffer.sampleRate = targetRate;
    size_t shortest = buffer.channels.front().size();
    for (const auto& channel : buffer.channels)
        shortest = std::min(shortest, channel.size());
    for (auto& channel : buffer.channels)
        channel.resize(shortest);
}

} // namespace

LoadedTrack loadTrack(const QString& path, double deviceRate, const AudioDecoder& decode,
                      const media::ProgressCallback& progress)
{
    try {
        media::AudioBuffer decoded = decode(path, progress);
        requirePlayableLength(decoded.frameCount());
        if (decoded.sampleRate != deviceRate) {
            convertRate(decoded, deviceRate);
            requirePlayableLength(decoded.frameCount());
        }
        auto source = std::make_shared<dsp::SourceAudio>();
        source->sampleRate = decoded.sampleRate;
        source->channels = std::move(decoded.channels);
        LoadedTrack track;
        track.summary = std::make_shared<dsp::PeakSummary>(source);
        track.stretchers = std::make_shared<dsp::StretcherPool>(deviceRate, source->graphChannelCount());
        track.source = std::move(source);
        return track;
    } catch (const std::bad_alloc&) {
        throw PlaybackEngineError(PlaybackEngineError::Case::bufferAllocationFailed);
    }
}

} // namespace karvel::playback
