#pragma once

#include "playback/dsp/TimeStretcher.h"

#include <array>
#include <limits>
#include <optional>
#include <span>

namespace karvel::dsp {

// Raises the speed pass by pass: `startPercent` of the speed as set, `stepPercent` more every
// `everyPasses` passes, up to `targetPercent`, where it stays.
struct SpeedTrainer {
    double startPercent = 100;
    double stepPercent = 5;
    int everyPasses = 1;
    double targetPercent = 100;

    double percentForPass(int pass) const;
};

// Clicks counting the learner in, the first one accented, one beat apart at `bpm`; a song's own
// tempo is heard at the playing speed, a set one as it is.
struct CountIn {
    static constexpr int kMostClicks = 8;
    static constexpr double kDefaultBpm = 100;

    int clicks = 0;
    bool everyPass = true; // or only before the first
    double bpm = kDefaultBpm;
    bool followsSpeed = true;

    // At the song's tempo, or at the usual one when the song has none.
    static CountIn atSongTempo(int clicks, bool everyPass, std::optional<double> songBpm);
    static CountIn atSetTempo(int clicks, bool everyPass, double bpm) { return {clicks, everyPass, bpm, false}; }
};

// How the A-B loop is drilled: how many passes and what then, what lies between two passes, and
// how fast each is played.
struct Drill {
    static constexpr int kEndless = 0;
    static constexpr double kLongestGapSeconds = 10;

    int passes = kEndless;
    bool playOnAfterLastPass = false; // otherwise it stops there
    double gapSeconds = 0;            // silence between passes
    bool echoGap = false;             // after every pass a silence as long as it was heard, to sing it back
    CountIn countIn;
    std::optional<SpeedTrainer> trainer;

    // The share of the set speed pass `pass` (from 1) is played at.
    double speedFactor(int pass) const { return trainer ? trainer->percentForPass(pass) / 100 : 1.0; }
    StretchSettings settingsForPass(int pass, StretchSettings asSet) const;
};

// A count-in click due in a rendered block: at output frame `offset` of it.
struct CountInClick {
    int offset = 0;
    bool accent = false;
};

// Where the listener is in a drill: the pass, and the silence and count-in held before the next
// one (the loop waits at A meanwhile). Once the last pass has stopped, it holds for good. Audio
// thread only; it neither allocates nor waits.
class DrillProgress {
public:
    static constexpr FramePosition kHoldsForGood = std::numeric_limits<FramePosition>::max();

    explicit DrillProgress(double sampleRate) : m_sampleRate(sampleRate) {}

    // Another drill (or none) counts afresh from the first pass, without a count-in.
    void follow(const Drill* drill);
    // The first pass, with its count-in.
    void start(const Drill* drill, StretchSettings asSet);
    // The hold ends early: a jump plays at once.
    void interrupt();

    const Drill* drill() const { return m_drill; }
    int pass() const { return m_pass; }
    bool isHolding() const { return m_held < m_holdLength; }
    bool hasStopped() const { return m_holdLength == kHoldsForGood; }
    FramePosition holdRemaining() const { return m_holdLength - m_held; }
    // Whether the loop wraps at B: not in a last pass that plays on past it.
    bool loopWraps() const;
    StretchSettings settings(StretchSettings asSet) const;
    StretchSettings nextPassSettings(StretchSettings asSet) const;

    // The pass reached B, `loopFrames` frames of the playback source after A: the next one (or,
    // after the last, the stop) waits behind the gap and the count-in.
    void endPass(StretchSettings asSet, FramePosition loopFrames);
    // Holds `frames` more frames (at most `holdRemaining`), writing the count-in clicks due in
    // them, from `offset` on, into `clicks`; returns how many it wrote.
    int hold(int frames, int offset, std::span<CountInClick> clicks);

private:
    void holdBeforePass(FramePosition gap, StretchSettings passSettings, bool countsIn);
    FramePosition gapAfterPass(StretchSettings passSettings, FramePosition loopFrames) const;

    double m_sampleRate;
    const Drill* m_drill = nullptr;
    int m_pass = 0;
    FramePosition m_holdLength = 0;
    FramePosition m_held = 0;
    FramePosition m_gap = 0;
    double m_clickInterval = 0;
    int m_clicks = 0;
    bool m_stopsAfterHold = false;
};

} // namespace karvel::dsp
