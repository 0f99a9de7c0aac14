#pragma once

#include "analysis/BeatTracker.h"
#include "analysis/Chroma.h"
#include "analysis/SpectralPeaks.h"

#include <vector>

namespace karvel::analysis {

// A major or minor triad by its root's pitch class (0 = C ... 11 = B).
struct Triad {
    int root = 0;
    bool minor = false;

    bool operator==(const Triad&) const = default;
};

// Below this a partial is the bass line's; the chords are voiced above it.
constexpr double bassTopHz = 150;

// The partials without those that lie where the fifth harmonic of a bass note of the same frame
// falls: a major third two octaves above the bass, which would make every minor chord over its
// root sound major.
std::vector<SpectralPeak> withoutBassThirds(const std::vector<SpectralPeak>& peaks);

// The triad each bar of the grid sounds most like, from its partials above the bass and the bass
// note under it, bar after bar from the first the beats cover to the last; a bar with no partials
// is left out. A bar is counted before the first downbeat when the beats start half a bar or more
// earlier. Empty with fewer than two downbeats.
std::vector<Triad> estimateBarChords(const std::vector<SpectralPeak>& peaks, double tuningCents, const BeatGrid& grid);

} // namespace karvel::analysis
