#pragma once

#include <vector>

namespace karvel::analysis {

// The beats the song is counted in and the first beat of each bar, in seconds from the start.
struct BeatGrid {
    double bpm = 0;
    std::vector<double> beats;
    std::vector<double> downbeats; // each one of `beats`
};

// Tracks the beat over mono samples at `sampleRate` (the onset curve followed by a tempo that may
// drift), then finds which beat of every `beatsPerBar` starts the bar from where the sound changes
// most. With `compoundBeats` each beat is three eighth notes, as in 6/8. Fewer than two beats leave
// the grid empty.
BeatGrid trackBeats(const std::vector<float>& mono, double sampleRate, int beatsPerBar, bool compoundBeats = false);

} // namespace karvel::analysis
