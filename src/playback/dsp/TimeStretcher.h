#pragma once

#include "playback/dsp/BufferEffects.h"

#include <array>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace karvel::dsp {

// The highest rate Rubber Band stretches correctly; faster sources are converted at load.
inline constexpr double kMaxStretchRate = 192000;

// Speed and pitch as the time-pitch stage receives them.
struct StretchSettings {
    float rate = 1.0f;       // already clamped to 0.25 ... 4
    float pitchCents = 0.0f; // already clamped to -2400 ... 2400

    // At exactly these values no stretcher runs, so the samples pass untouched.
    bool isIdentity() const { return rate == 1.0f && pitchCents == 0.0f; }
    double timeRatio() const { return 1.0 / double(rate); }
    double pitchScale() const;
    bool operator==(const StretchSettings&) const = default;
};

// Rubber Band R3 in real-time mode, reading its input straight from an effected track.
// Construction allocates (main or loading thread); everything else runs on the audio thread.
class TimeStretcher {
public:
    TimeStretcher(double sampleRate, int channels);
    ~TimeStretcher();
    TimeStretcher(const TimeStretcher&) = delete;
    TimeStretcher& operator=(const TimeStretcher&) = delete;

    // Audio thread.
    // Starts over so that the first output frame is the one at `position`. The audio before it is
    // fed as the stretcher's start pad, so the output starts in a steady state instead of fading in.
    void begin(const EffectedTrack& track, FramePosition position, const StretchSettings& settings);
    // Does at most `inputBudget` frames of the priming; true once output aligned with the start is ready.
    bool prime(int inputBudget);
    void setSettings(const StretchSettings& settings);
    const StretchSettings& settings() const { return m_settings; }
    // Delivers `frames` frames (silence once the track is used up). While the input they need is not
    // yet decoded it delivers silence instead, stays where it is and returns false.
    bool pull(float* const* out, int frames);

private:
    void feed(int frames);
    bool hasInput(FramePosition frames) const { return m_track.readable(m_inputPosition, frames) >= frames; }

    std::unique_ptr<RubberBand::RubberBandStretcher> m_stretcher;
    int m_channels;
    EffectedTrack m_track;
    FramePosition m_inputPosition = 0;
    size_t m_framesToDrop = 0;
    StretchSettings m_settings;
    std::array<std::vector<float>, kMaxGraphChannels> m_scratch;
};

// The stretchers of one loaded track: enough for the playing voice, the one fading out and the
// standby primed at the loop's A point.
struct StretcherPool {
    static constexpr int kSize = 3;

    StretcherPool(double sampleRate, int channels);

    std::array<std::unique_ptr<TimeStretcher>, kSize> stretchers;
};

// Stretchers the main thread primes for the segments it publishes, so that a seek, a jump or a new
// pitch at a changed speed costs the audio thread no Rubber Band reset. Main thread only: a
// stretcher is free again once no published segment holds it, and segments are freed on the main
// thread only after the audio thread has let go of them.
class StretcherReserve {
public:
    StretcherReserve(double sampleRate, int channels);

    // Begins and primes a free stretcher (a new one when all are held) at `position`.
    std::shared_ptr<TimeStretcher> primedAt(const EffectedTrack& track, FramePosition position,
                                            const StretchSettings& settings);

private:
    double m_sampleRate;
    int m_channels;
    std::vector<std::shared_ptr<TimeStretcher>> m_stretchers;
};

} // namespace karvel::dsp
