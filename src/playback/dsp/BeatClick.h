#pragma once

#include "playback/dsp/Drill.h"
#include "playback/dsp/SourceAudio.h"

#include <array>
#include <span>
#include <vector>

namespace karvel::dsp {

struct Segment;

// The song's beats on the playback source's time scale (reversed with the track), ascending.
struct BeatFrames {
    std::vector<double> frames;
    std::vector<bool> bar; // whether each beat starts a bar
};

// A stretch of one rendered block that one voice played: from output frame `offset` of the block,
// `count` frames, the first heard at playback-source frame `position`, moving `speed` frames a frame.
struct PlayedStretch {
    int offset = 0;
    int count = 0;
    double position = 0;
    double speed = 0;
    const Segment* segment = nullptr;
};

// The click that counts along with the song: a short tone on every beat the listener passes, a
// higher one on the first beat of a bar, starting on the output frame where that beat is heard,
// at whatever speed and across loop wraps and jumps. A drill's count-in sounds the same tones,
// the accent as the bar's. Construction allocates; `render` runs on the audio thread and neither
// allocates nor waits.
class BeatClick {
public:
    explicit BeatClick(double sampleRate);

    // Writes the click of one block (at most kBlockFrames) into `out`: the beats when `beatsHeard`,
    // and the count-in clicks, which fall in stretches that do not move; frames no stretch covers
    // (paused, nothing playing) stay silent and end a click still sounding. Returns whether any
    // click sounded.
    bool render(std::span<const PlayedStretch> stretches, std::span<const CountInClick> countIn, bool beatsHeard,
                float* out, int frames);

private:
    void sound(float* out, int from, int to);
    void begin(bool accent);

    std::array<std::vector<float>, 2> m_tones; // beat, bar
    const std::vector<float>* m_sounding = nullptr;
    size_t m_played = 0;
    bool m_sounded = false;
};

} // namespace karvel::dsp
