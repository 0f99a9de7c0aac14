#pragma once

#include "analysis/SpectralPeaks.h"

#include <vector>

namespace karvel::analysis {

// How far the song's pitches sit from the equal-tempered grid of A = 440 Hz, in cents
// (-50 ... +50): A = 442 Hz is about +7.9. 0 without peaks to go by.
double estimateTuningCents(const std::vector<SpectralPeak>& peaks);

} // namespace karvel::analysis
