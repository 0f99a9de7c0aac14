#include "analysis/KeyEstimator.h"

#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

namespace karvel::analysis {

namespace {

using Chroma = std::array<double, 12>;

// Temperley's profiles (from the Kostka-Payne corpus), tonic first. They weigh the third and the
// leading tone more than Krumhansl-Kessler's listener ratings, which tells a key from its relative
// and its dominant more often on chords with bass.
constexpr Chroma majorProfile = {0.748, 0.060, 0.488, 0.082, 0.670, 0.460, 0.096, 0.715, 0.104, 0.366, 0.057, 0.400};
constexpr Chroma minorProfile = {0.712, 0.084, 0.474, 0.618, 0.049, 0.460, 0.105, 0.747, 0.404, 0.067, 0.133, 0.330};

// How much more a partial of the opening or the closing bar counts. Measured on the rendered set
// (MIREX weighted score): 0.79 counting all alike, 0.83 at three times, no better beyond.
constexpr double statementWeight = 3;

double correlation(const Chroma& chroma, const Chroma& profile, int tonic)
{
    const double chromaMean = std::accumulate(chroma.begin(), chroma.end(), 0.0) / 12;
    const double profileMean = std::accumulate(profile.begin(), profile.end(), 0.0) / 12;
    double product = 0;
    double chromaSquares = 0;
    double profileSquares = 0;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass) {
        const double c = chroma[(pitchClass + tonic) % 12] - chromaMean;
        const double p = profile[pitchClass] - profileMean;
        product += c * p;
        chromaSquares += c * c;
        profileSquares += p * p;
    }
    return chromaSquares > 0 ? product / std::sqrt(chromaSquares * profileSquares) : 0;
}

} // namespace

std::optional<MusicalKey> estimateKey(const std::vector<SpectralPeak>& peaks, double tuningCents, const KeyFrame& frame)
{
    // Each partial counts for the pitch class it is nearest, the more the nearer its centre.
    Chroma chroma{};
    const double tunedC = 440.0 * std::pow(2.0, (tuningCents / 100 - 9) / 12);
    for (const SpectralPeak& peak : peaks) {
        const double semitones = 12 * std::log2(peak.frequency / tunedC);
        const double nearest = std::round(semitones);
        const double closeness = std::cos(std::numbers::pi * (semitones - nearest));
        const int pitchClass = ((int(nearest) % 12) + 12) % 12;
        const double emphasis = peak.time < frame.openingEnds || peak.time >= frame.closingStarts ? statementWeight : 1;
        chroma[pitchClass] += emphasis * peak.level * closeness * closeness;
    }
    if (std::accumulate(chroma.begin(), chroma.end(), 0.0) <= 0)
        return std::nullopt;

    MusicalKey best;
    double bestFit = -2;
    for (int tonic = 0; tonic < 12; ++tonic) {
        for (const KeyMode mode : {KeyMode::major, KeyMode::minor}) {
            const double fit = correlation(chroma, mode == KeyMode::major ? majorProfile : minorProfile, tonic);
            if (fit > bestFit) {
                bestFit = fit;
                best = {tonic, mode};
            }
        }
    }
    return best;
}

} // namespace karvel::analysis
