#pragma once

#include <vector>

namespace karvel::analysis {

// One partial heard in one analysis frame: where it sits, found between the bins, and how loud it
// is against the loudest partial of its frame (0 ... 1), so that quiet passages count as loud ones.
struct SpectralPeak {
    double time = 0; // the middle of its frame, in seconds
    double frequency = 0;
    double level = 0;
};

// The partials of mono samples at `sampleRate` between the bass and the top of the melody,
// frame by frame (a third of a second each, overlapping by half). Broadband noise such as
// cymbals leaves few peaks that stand out of its frame, so what is found is mostly notes.
std::vector<SpectralPeak> findSpectralPeaks(const std::vector<float>& mono, double sampleRate);

} // namespace karvel::analysis
