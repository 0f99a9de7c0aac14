#include "analysis/KeyEstimator.h"

#include <algorithm>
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

// How much more a partial of the opening or the closing bar counts in the profile fit, and how
// much less well than the best a key may fit and still be chosen for its tonic's presence there.
// Both measured on the rendered set (see bench/analysis).
constexpr double statementWeight = 3;
constexpr double nearlyAsWell = 0.2;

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
    Chroma whole{};
    Chroma statement{};
    const double tunedC = 440.0 * std::pow(2.0, (tuningCents / 100 - 9) / 12);
    for (const SpectralPeak& peak : peaks) {
        const double semitones = 12 * std::log2(peak.frequency / tunedC);
        const double nearest = std::round(semitones);
        const double closeness = std::cos(std::numbers::pi * (semitones - nearest));
        const int pitchClass = ((int(nearest) % 12) + 12) % 12;
        const double weight = peak.level * closeness * closeness;
        const bool stating = peak.time < frame.openingEnds || peak.time >= frame.closingStarts;
        whole[std::size_t(pitchClass)] += (stating ? statementWeight : 1) * weight;
        if (stating)
            statement[std::size_t(pitchClass)] += weight;
    }
    if (std::accumulate(whole.begin(), whole.end(), 0.0) <= 0)
        return std::nullopt;

    struct Candidate {
        MusicalKey key;
        double fit;
    };
    std::vector<Candidate> candidates;
    for (int tonic = 0; tonic < 12; ++tonic) {
        for (const KeyMode mode : {KeyMode::major, KeyMode::minor})
            candidates.push_back({{tonic, mode}, correlation(whole, mode == KeyMode::major ? majorProfile : minorProfile, tonic)});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.fit > b.fit; });

    // Among the keys that fit nearly as well, the one whose tonic and fifth sound most at the
    // opening and the close. The third is left out: the fifth partial of a bass note is a major
    // third above it and would make every minor ending sound major.
    const double statementTotal = std::accumulate(statement.begin(), statement.end(), 0.0);
    if (statementTotal <= 0)
        return candidates.front().key;
    const Candidate* chosen = &candidates.front();
    double chosenStatement = -1;
    for (const Candidate& candidate : candidates) {
        if (candidate.fit < candidates.front().fit - nearlyAsWell)
            break;
        const double stated = statement[std::size_t(candidate.key.tonic)] + statement[std::size_t((candidate.key.tonic + 7) % 12)];
        if (stated > chosenStatement) {
            chosenStatement = stated;
            chosen = &candidate;
        }
    }
    return chosen->key;
}

} // namespace karvel::analysis
