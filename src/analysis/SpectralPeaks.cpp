/*
 * Finds the partials of mono samples frame by frame: each Hann-windowed frame of a power-of-two
 * length, stepped by half its length, is turned into a magnitude spectrum whose local maxima
 * between 60 Hz and 2 kHz are kept when they reach 2% of that frame's loudest bin. Each kept peak
 * is placed between bins by a parabola and stamped with its frame's middle time and its level
 * against that loudest bin.
 */
#include "analysis/SpectralPeaks.h"

#include <dsp/transforms/FFT.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace karvel::analysis {

namespace {

constexpr double lowestHz = 60;
constexpr double highestHz = 2000;
// A peak this far below the frame's loudest is noise or a window side lobe.
constexpr double peakFloor = 0.02;

// Long enough that neighbouring semitones of the bass stand apart.
int frameLength(double sampleRate)
{
    // At the analysis rate of 11025 Hz the length doubles from 1024 to 4096, the first power of
    // two above 0.35 s (3859 samples), giving bins about 2.7 Hz wide.
    int length = 1024;
    while (length < sampleRate * 0.35)
        length *= 2;
    return length;
}

} // namespace

std::vector<SpectralPeak> findSpectralPeaks(const std::vector<float>& mono, double sampleRate)
{
    std::vector<SpectralPeak> peaks;
    const int length = frameLength(sampleRate);
    // Samples shorter than one frame give no peaks.
    if (sampleRate <= 0 || mono.size() < std::size_t(length))
        return peaks;

    std::vector<double> window(length);
    for (int i = 0; i < length; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / length);
    FFTReal fft(length);
    std::vector<double> frame(length);
    std::vector<double> magnitude(length);
    const double binHz = sampleRate / length;
    // At 11025 Hz this is bins 22 to 743; the two-bin margins keep every bin - 1 and bin + 1 below
    // inside the spectrum.
    const int firstBin = std::max(2, int(lowestHz / binHz));
    const int lastBin = std::min(length / 2 - 2, int(highestHz / binHz));
    for (std::size_t start = 0; start + length <= mono.size(); start += std::size_t(length) / 2) {
        for (int i = 0; i < length; ++i)
            frame[i] = mono[start + i] * window[i];
        fft.forwardMagnitude(frame.data(), magnitude.data());
        const double loudest = *std::max_element(magnitude.begin() + firstBin, magnitude.begin() + lastBin + 1);
        // A silent frame has no peaks, and skipping it keeps the level division away from zero.
        if (loudest <= 0)
            continue;
        for (int bin = firstBin; bin <= lastBin; ++bin) {
            const double here = magnitude[bin];
            // Strictly above the left neighbour but only not below the right, so a flat top of two
            // equal bins yields one peak, the left.
            if (here < loudest * peakFloor || here <= magnitude[bin - 1] || here < magnitude[bin + 1])
                continue;
            // The true peak between bins, from the parabola through the log magnitudes.
            const double before = std::log(magnitude[bin - 1] + 1e-12);
            const double centre = std::log(here);
            const double after = std::log(magnitude[bin + 1] + 1e-12);
            const double curvature = before - 2 * centre + after;
            // Only a true maximum curves downward; the shift then stays within half a bin.
            const double shift = curvature < 0 ? 0.5 * (before - after) / curvature : 0.0;
            peaks.push_back({(double(start) + length / 2.0) / sampleRate, (bin + shift) * binHz, here / loudest});
        }
    }
    return peaks;
}

} // namespace karvel::analysis
