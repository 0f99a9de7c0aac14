#pragma once

#include "playback/dsp/Drill.h"
#include "playback/dsp/GraphControls.h"
#include "playback/dsp/Ramp.h"
#include "playback/dsp/Voice.h"

#include <array>
#include <span>
#include <vector>

namespace karvel::dsp {

// The playing end of the graph: takes published segments, runs the voices, cross-fades every jump,
// wraps the A-B loop on the exact frame, holds a drill's gaps and count-ins at A, fades on play and
// pause, and records where it is.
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
    // The drill's count-in clicks due in the last rendered block.
    std::span<const CountInClick> countInClicks() const { return {m_countIn.data(), size_t(m_countInCount)}; }

private:
    // `asSet`: the speed and pitch the controls hold, before a drill's trainer.
    void takePendingSegment(GraphControls& controls, const StretchSettings& asSet, bool crossFade);
    // A voice waiting out a drill's hold was never heard, so it goes without a fade.
    void startVoice(const Segment& segment, FramePosition position, const StretchSettings& settings, bool crossFade,
                    TimeStretcher* primed = nullptr, bool activeWasHeld = false);
    bool standbyFits(FramePosition start) const;
    TimeStretcher* primedFor(const Segment& segment, FramePosition position, const StretchSettings& settings) const;
    bool switchIsDue() const;
    void takeSwitch(const StretchSettings& settings);
    void followStretchSettings(const StretchSettings& settings);
    void prepareStandby(const GraphControls& controls, const StretchSettings& asSet);
    void endPass(const GraphControls& controls, const StretchSettings& asSet);
    void wrapToLoopStart(const GraphControls& controls, const StretchSettings& settings);
    TimeStretcher* acquireStretcher(const Segment& segment);
    FramePosition loopStartFrame(const GraphControls& controls) const;
    FramePosition loopWrapFrame(const GraphControls& controls) const;
    bool loopHolds(const GraphControls& controls) const;
    bool loopWraps(const GraphControls& controls) const { return loopHolds(controls) && m_drill.loopWraps(); }
    void holdAtLoopStart(int offset, int frames, GraphControls& controls, PlayheadHistory::Mark mark,
                         float* left, float* right, const StretchSettings& settings);
    void mix(float* left, float* right, int frames, const StretchSettings& settings, bool activeHeard = true);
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
    DrillProgress m_drill;
    std::array<CountInClick, CountIn::kMostClicks> m_countIn;
    int m_countInCount = 0;
};

} // namespace karvel::dsp
