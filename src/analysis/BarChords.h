#pragma once

#include "analysis/BeatTracker.h"
#include "analysis/Chroma.h"
#include "analysis/SpectralPeaks.h"

#include <optional>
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

// The triads a song's grid holds: the one each bar sounds most like, from its partials above the
// bass and the bass note under it, bar after bar from the first the beats cover to the last (a bar
// with no partials left out; a bar counted before the first downbeat when the beats cover all of
// it but its first beat); and the one its last two heard beats sound, where a song comes to rest
// even when the bars have slipped from the downbeats.
struct SongChords {
    std::vector<Triad> bars;
    std::optional<Triad> ending;
};

// Bars only with two downbeats or more, the ending only with three beats or more.
SongChords estimateChords(const std::vector<SpectralPeak>& peaks, double tuningCents, const BeatGrid& grid);

} // namespace karvel::analysis
