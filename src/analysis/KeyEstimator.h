#pragma once

#include "analysis/MusicalKey.h"
#include "analysis/SpectralPeaks.h"

#include <optional>
#include <vector>

namespace karvel::analysis {

// The key the song's notes fit best: the pitch classes of its partials, on the grid `tuningCents`
// away from A = 440 Hz, against the major and minor profiles of every tonic. nullopt without
// peaks to go by.
std::optional<MusicalKey> estimateKey(const std::vector<SpectralPeak>& peaks, double tuningCents);

} // namespace karvel::analysis
