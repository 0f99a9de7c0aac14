#pragma once

#include <array>

namespace karvel::analysis {

// How much of the sound falls in each pitch class, C first.
using Chroma = std::array<double, 12>;

// The pitch class a partial at `frequency` is nearest on the grid `tuningCents` away from
// A = 440 Hz, and how near (1 on a note, 0 halfway between two).
struct PitchClassVote {
    int pitchClass = 0;
    double closeness = 0;
};

PitchClassVote pitchClassOf(double frequency, double tuningCents);

} // namespace karvel::analysis
