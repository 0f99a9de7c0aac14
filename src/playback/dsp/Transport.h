#pragma once

#include "playback/dsp/GraphControls.h"
#include "playback/dsp/Ramp.h"
#include "playback/dsp/Voice.h"

#include <array>
#include <span>
#include <vector>

namespace karvel::dsp {

// The playing end of the graph: takes published segments, runs the voices, cross-fades every jump,
// wraps the A-B loop on the exact frame, fades on play and pause, and records where it is.
// Construction allocates (main thread); everything else runs on the audio thread.
class Transport {
public:
    explicit Transport(double sampleRate);

    // Writes `frames` (at most kBlockFrames) stereo frames.
    void render(float* left, float* right, int frames, GraphControls& controls, FramePosition outputFrame);
    // Takes the pending segment and the play state at once, without fades: the start of an offline render.
    void settle(GraphControls& controls);
    std::uint64_t oldestSerialInUse() const;
    int fadeFrames() const { return m_fadeFrames; }
    // What the last rendered block played, stretch by stretch, for the click to follow.
    std::span<const PlayedStretch> playedStretches() const { return {m_played.data(), size_t(m_playedCount)}; }

private:
    void takePendingSegment(GraphControls& controls, const StretchSettings& settings, bool crossFade);
    void startVoice(const Segment& segment, FramePosition position, const StretchSettings& settings, bool crossFade,
                    TimeStretcher* primed = nullptr);
    TimeStretcher* primedFor(const Segment& segment, FramePosition position, const StretchSettings& settings) const;
    bool switchIsDue() const;
    void takeSwitch(const StretchSettings& settings);
    void followStretchSettings(const StretchSettings& settings);
    void prepareStandby(const GraphControls& controls, const StretchSettings& settings);
    void wrapToLoopStart(const GraphControls& controls, const StretchSettings& settings);
    TimeStretcher* acquireStretcher(const Segment& segment);
    FramePosition loopStartFrame(const GraphControls& controls) const;
    FramePosition loopWrapFrame(const GraphControls& controls) const;
    bool loopHolds(const GraphControls& controls) const;
    void mix(float* left, float* right, int frames, const StretchSettings& settings);
    void addVoice(Voice& voice, Ramp& gain, float* left, float* right, int frames, const StretchSettings& settings);

    double m_sampleRate;
    int m_fadeFrames;
    const Segment* m_current = nullptr;
    // A new pitch waiting for the playing voice to reach its start.
    const Segment* m_switch = nullptr;
    Voice m_active;
    Voice m_fading;
    Voice m_standby;
    Ramp m_activeGain{1.0f};
    Ramp m_fadingGain;
    Ramp m_playGain;
    StretchSettings m_appliedSettings;
    std::array<std::vector<float>, kMaxGraphChannels> m_voiceScratch;
    // A block splits at every wrap, switch and end; loops so short that it splits more often go
    // without a click.
    std::array<PlayedStretch, 64> m_played;
    int m_playedCount = 0;
};

} // namespace karvel::dsp
