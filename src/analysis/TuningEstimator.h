#pragma once

#include <vector>

namespace karvel::analysis {

// How far the song's pitches sit from the equal-tempered grid of A = 440 Hz, in cents
// (-50 ... +50): A = 442 Hz is about +7.9. Mono samples at `sampleRate`; 0 where nothing is tonal.
double estimateTuningCents(const std::vector<float>& mono, double sampleRate);

} // namespace karvel::analysis
