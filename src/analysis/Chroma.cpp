/*
 * Places a partial's frequency on the tuned semitone grid and returns its pitch class with a cos²
 * closeness.
 */
#include "analysis/Chroma.h"

#include <cmath>
#include <numbers>

namespace karvel::analysis {

PitchClassVote pitchClassOf(double frequency, double tuningCents)
{
    const double tunedC = 440.0 * std::pow(2.0, (tuningCents / 100 - 9) / 12);
    const double semitones = 12 * std::log2(frequency / tunedC);
    const double nearest = std::round(semitones);
    const double closeness = std::cos(std::numbers::pi * (semitones - nearest));
    // The double modulo keeps partials below that C in 0...11; for example, -3 semitones becomes
    // 9.
    return {((int(nearest) % 12) + 12) % 12, closeness * closeness};
}

} // namespace karvel::analysis
