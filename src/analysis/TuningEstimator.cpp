#include "analysis/TuningEstimator.h"

#include <dsp/transforms/FFT.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace karvel::analysis {

namespace {

constexpr double lowestPartialHz = 80;
// Above this, piano strings' partials run sharp of their harmonics and would pull the figure up.
constexpr double highestPartialHz = 1800;
// A peak this far below the frame's loudest is noise or a window side lobe.
constexpr double peakFloor = 0.02;
constexpr int histogramBins = 100;

// The analysis frame: long enough that neighbouring partials of low notes stand apart.
int frameLength(double sampleRate)
{
    int length = 1024;
    while (length < sampleRate * 0.35)
        length *= 2;
    return length;
}

// Cents above the nearest equal-tempered note, folded into -50 ... +50.
double centsOffGrid(double frequency)
{
    const double cents = 1200 * std::log2(frequency / 440.0);
    return cents - 100 * std::round(cents / 100);
}

} // namespace

double estimateTuningCents(const std::vector<float>& mono, double sampleRate)
{
    const int length = frameLength(sampleRate);
    if (sampleRate <= 0 || mono.size() < std::size_t(length))
        return 0;

    std::vector<double> window(length);
    for (int i = 0; i < length; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / length);
    FFTReal fft(length);
    std::vector<double> frame(length);
    std::vector<double> magnitude(length);

    // Each spectral peak votes for its offset with its level: a histogram of one-cent bins over the
    // circle of offsets, so that -50 and +50 are neighbours.
    std::array<double, histogramBins> votes{};
    const double binHz = sampleRate / length;
    const int firstBin = std::max(2, int(lowestPartialHz / binHz));
    const int lastBin = std::min(length / 2 - 2, int(highestPartialHz / binHz));
    const std::size_t hop = std::size_t(length) / 2;
    for (std::size_t start = 0; start + length <= mono.size(); start += hop) {
        for (int i = 0; i < length; ++i)
            frame[i] = mono[start + i] * window[i];
        fft.forwardMagnitude(frame.data(), magnitude.data());
        const double loudest = *std::max_element(magnitude.begin() + firstBin, magnitude.begin() + lastBin + 1);
        if (loudest <= 0)
            continue;
        for (int bin = firstBin; bin <= lastBin; ++bin) {
            const double here = magnitude[bin];
            if (here < loudest * peakFloor || here <= magnitude[bin - 1] || here < magnitude[bin + 1])
                continue;
            // The true peak between bins, from the parabola through the log magnitudes.
            const double before = std::log(magnitude[bin - 1] + 1e-12);
            const double centre = std::log(here);
            const double after = std::log(magnitude[bin + 1] + 1e-12);
            const double curvature = before - 2 * centre + after;
            const double shift = curvature < 0 ? 0.5 * (before - after) / curvature : 0.0;
            const double offset = centsOffGrid((bin + shift) * binHz);
            const int slot = int(std::floor(offset + 50)) % histogramBins;
            votes[slot] += here / loudest;
        }
    }

    // The densest ten cents of the circle, then the mean of the votes within them.
    constexpr int reach = 5;
    int best = 0;
    double bestSum = -1;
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
