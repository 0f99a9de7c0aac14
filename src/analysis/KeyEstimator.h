#pragma once

#include "analysis/BarChords.h"
#include "analysis/MusicalKey.h"
#include "analysis/SpectralPeaks.h"

#include <optional>
#include <vector>

namespace karvel::analysis {

// The key of the song: how well the pitch classes of its partials, on the grid `tuningCents` away
// from A = 440 Hz, fit the major and minor profiles of each tonic, and what its chords say of that
// tonic: whether the song comes to rest on its triad, how many of its four-bar phrases open on
// it, how many of the chords belong to the key. The chords tell a minor key from its relative
// major, whose notes it shares, and a key from its dominant. nullopt without peaks to go by.
std::optional<MusicalKey> estimateKey(const std::vector<SpectralPeak>& peaks, double tuningCents, const SongChords& chords);

} // namespace karvel::analysis
