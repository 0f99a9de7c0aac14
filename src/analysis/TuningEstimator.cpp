#include "analysis/TuningEstimator.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace karvel::analysis {

namespace {

constexpr double lowestPartialHz = 80;
// Above this, piano strings' partials run sharp of their harmonics and would pull the figure up.
constexpr double highestPartialHz = 1800;
constexpr int histogramBins = 100;

// Cents above the nearest equal-tempered note, folded into -50 ... +50.
double centsOffGrid(double frequency)
{
    const double cents = 1200 * std::log2(frequency / 440.0);
    return cents - 100 * std::round(cents / 100);
}

} // namespace

double estimateTuningCents(const std::vector<SpectralPeak>& peaks)
{
    // Each peak votes for its offset with its level: a histogram of one-cent bins over the circle
    // of offsets, so that -50 and +50 are neighbours.
    std::array<double, histogramBins> votes{};
    for (const SpectralPeak& peak : peaks) {
        if (peak.frequency < lowestPartialHz || peak.frequency > highestPartialHz)
            continue;
        const int slot = int(std::floor(centsOffGrid(peak.frequency) + 50)) % histogramBins;
        votes[slot] += peak.level;
    }

    // The densest ten cents of the circle, then the mean of the votes within them.
    constexpr int reach = 5;
    int best = 0;
    double bestSum = 0;
    for (int centre = 0; centre < histogramBins; ++centre) {
        double sum = 0;
        for (int d = -reach; d <= reach; ++d)
            sum += votes[(centre + d + histogramBins) % histogramBins];
        if (sum > bestSum) {
            bestSum = sum;
            best = centre;
        }
    }
    if (bestSum <= 0)
        return 0;
    std::complex<double> mean;
    for (int d = -reach; d <= reach; ++d) {
        const int slot = (best + d + histogramBins) % histogramBins;
        const double angle = 2 * std::numbers::pi * (slot + 0.5 - 50) / histogramBins;
        mean += votes[slot] * std::polar(1.0, angle);
    }
    return std::arg(mean) * histogramBins / (2 * std::numbers::pi);
}

} // namespace karvel::analysis
