#pragma once

#include "analysis/MusicalKey.h"
#include "analysis/SpectralPeaks.h"

#include <limits>
#include <optional>
#include <vector>

namespace karvel::analysis {

// Where a song states its key most plainly: the bars it opens with and the bars it closes on, in
// seconds. A song in a minor key that never raises its seventh has the notes of its relative major
// throughout; which of the two it is shows in the chord it starts and ends on.
struct KeyFrame {
    double openingEnds = 0;
    double closingStarts = std::numeric_limits<double>::infinity();
};

// The key of the song's notes: the pitch classes of its partials, on the grid `tuningCents` away
// from A = 440 Hz, against the major and minor profiles of every tonic; of the keys that fit about
// as well, the one whose tonic the opening and the close dwell on. nullopt without peaks to go by.
std::optional<MusicalKey> estimateKey(const std::vector<SpectralPeak>& peaks, double tuningCents, const KeyFrame& frame = {});

} // namespace karvel::analysis
