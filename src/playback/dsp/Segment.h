#pragma once

#include "playback/dsp/BeatClick.h"
#include "playback/dsp/BufferEffects.h"
#include "playback/dsp/Drill.h"
#include "playback/dsp/TimeStretcher.h"

#include <cstdint>
#include <memory>

namespace karvel::dsp {

// What to play: which track, from which frame, with which buffer effects. A description, never a
// copy of the samples. Immutable once published; the main thread creates and destroys it, the audio
// thread only reads it (and uses the stretchers of its pool).
struct Segment {
    std::shared_ptr<const SourceAudio> source; // none: nothing is scheduled
    std::shared_ptr<StretcherPool> stretchers; // made for this source's channel count and the graph's rate
    BufferEffects effects;
    FramePosition start = 0;
    // Effect toggles continue from the frame the audio thread has reached instead of `start`, so no
    // audio still queued in the device is played twice.
    bool continueFromPlayhead = false;
    // A new pitch takes over from the playing voice when that reaches `start`, not at once: the
    // stretcher for it is primed ahead, off the audio thread.
    bool switchAtStart = false;
    // A stretcher the main thread has already begun and primed at `start` for the settings it holds,
    // so the audio thread starts this segment without resetting or priming Rubber Band. Used at most
    // once, when the segment is taken; back in the main thread's reserve when the segment is freed.
    std::shared_ptr<TimeStretcher> primed;
    // Where the click counts, when the song has been analysed.
    std::shared_ptr<const BeatFrames> beats;
    // How the A-B loop is drilled; every segment carries it on, so a seek keeps the pass count.
    std::shared_ptr<const Drill> drill;
    // The drill begins here, at A: its first pass, after its count-in.
    bool startsDrill = false;
    std::uint64_t serial = 0;

    EffectedTrack track() const { return {source.get(), effects}; }
    // Whether the clock must wait for this segment to be heard: a jump, not a continuation.
    bool isJump() const { return !continueFromPlayhead && !switchAtStart; }
};

} // namespace karvel::dsp
