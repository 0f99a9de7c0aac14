#pragma once

#include "playback/dsp/PeakSummary.h"
#include "playback/dsp/SourceAudio.h"
#include "playback/dsp/TimeStretcher.h"
#include "playback/AudioOutput.h"
#include "playback/TrackLoader.h"
#include "media/MediaServices.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace karvel::playback {

// A decoded track at the device's rate with everything built from it once per load.
struct LoadedTrack {
    std::shared_ptr<const dsp::SourceAudio> source;
    std::shared_ptr<dsp::StretcherPool> stretchers;
    std::shared_ptr<dsp::StretcherReserve> reserve; // main thread
    std::shared_ptr<const dsp::PeakSummary> summary;
    // Still decoding while the track plays (and, for a track kept in a file, keeping the pages around
    // the listener in memory); none for a track decoded whole before it was handed over.
    std::shared_ptr<TrackLoader> loader;
};

// How the engine reads a file. `open` streams it from any frame, so a track plays while it is still
// being decoded. Without it (or for a file that does not say its length) `decode` delivers it whole
// at the rate the chooser picks where the decoder can convert (what it delivers at another rate is
// converted afterwards). `frameCount`, when there is one, gives the exact length first, so that a
// file of no length or of too many frames is refused before a whole track's memory is spent on it.
struct AudioDecoder {
    std::function<media::AudioBuffer(const QString& path, const media::ProgressCallback& progress,
                                     const PlayableRate& playableRate)>
        decode;
    std::function<media::FrameCount(const QString& path)> frameCount;
    std::function<std::unique_ptr<media::DecodedAudioStream>(const QString& path, media::FrameCount first,
                                                             const PlayableRate& playableRate)>
        open = {};
};

// Where decoded samples live: in memory up to the budget, beyond it in a file in the folder.
struct SampleStorage {
    std::size_t residentBudgetBytes = std::size_t(1) << 30;
    std::string folder;
};

// The media services: streamed with surround mixed down to stereo, or the probe's count and a
// decode that converts the rate and mixes down as it goes.
extern const AudioDecoder decodeWithMediaServices;

// The most frames a track may have: what a 32-bit frame count holds.
inline constexpr media::FrameCount kLongestTrackFrames = 4294967295LL;

// Makes the track playable: its start decoded (the loader goes on with the rest), or all of it
// decoded and converted where the decoder cannot stream, with the summary and stretchers. Runs on a
// worker thread. Throws the decoder's errors, PlaybackEngineError (no frames, too many, no memory)
// or the resampler's errors.
LoadedTrack loadTrack(const QString& path, const PlayableRate& playableRate, const AudioDecoder& decoder,
                      const media::ProgressCallback& progress, const SampleStorage& storage = {});

} // namespace karvel::playback
