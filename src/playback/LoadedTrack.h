#pragma once

#include "playback/dsp/PeakSummary.h"
#include "playback/dsp/SourceAudio.h"
#include "playback/dsp/TimeStretcher.h"
#include "playback/AudioOutput.h"
#include "media/MediaServices.h"

#include <QString>

#include <functional>
#include <memory>

namespace karvel::playback {

// A decoded track at the device's rate with everything built from it once per load.
struct LoadedTrack {
    std::shared_ptr<const dsp::SourceAudio> source;
    std::shared_ptr<dsp::StretcherPool> stretchers;
    std::shared_ptr<dsp::StretcherReserve> reserve; // main thread
    std::shared_ptr<const dsp::PeakSummary> summary;
};

// How the engine reads a file. `decode` delivers it whole at the rate the chooser picks where the
// decoder can convert (what it delivers at another rate is converted afterwards). `frameCount`,
// when there is one, gives the exact length first, so that a file of no length or of too many
// frames is refused before a whole track's memory is spent on it.
struct AudioDecoder {
    std::function<media::AudioBuffer(const QString& path, const media::ProgressCallback& progress,
                                     const PlayableRate& playableRate)>
        decode;
    std::function<media::FrameCount(const QString& path)> frameCount;
};

// The media services: the probe's count, then a decode that converts the rate and mixes surround
// down to stereo as it goes.
extern const AudioDecoder decodeWithMediaServices;

// The most frames a track may have: what a 32-bit frame count holds.
inline constexpr media::FrameCount kLongestTrackFrames = 4294967295LL;

// Decodes, converts when the output cannot play the track's own rate, and builds the summary and
// stretchers. Runs on a worker thread. Throws the decoder's errors, PlaybackEngineError (no frames,
// too many, no memory) or the resampler's errors.
LoadedTrack loadTrack(const QString& path, const PlayableRate& playableRate, const AudioDecoder& decoder,
                      const media::ProgressCallback& progress);

} // namespace karvel::playback
