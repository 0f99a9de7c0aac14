#include "analysis/KeyEstimator.h"

#include <dsp/chromagram/Chromagram.h>

#include <array>
#include <cmath>
#include <numeric>

namespace karvel::analysis {

namespace {

using Chroma = std::array<double, 12>;

// Temperley's profiles (from the Kostka-Payne corpus), tonic first. They weigh the third and the
// leading tone more than Krumhansl-Kessler's listener ratings, which tells a key from its relative
// and its dominant more often on chords with bass.
constexpr Chroma majorProfile = {0.748, 0.060, 0.488, 0.082, 0.670, 0.460, 0.096, 0.715, 0.104, 0.366, 0.057, 0.400};
constexpr Chroma minorProfile = {0.712, 0.084, 0.474, 0.618, 0.049, 0.460, 0.105, 0.747, 0.404, 0.067, 0.133, 0.330};

// C2 to C7: the bass, the chords and the melody, without the cymbals above.
constexpr int lowestNote = 36;
constexpr int highestNote = 96;
// Three bins a semitone. The chromagram centres a pitch half a bin above the bin of its
// frequency: starting half a bin low puts each note on the middle bin of its three.
constexpr int binsPerSemitone = 3;
constexpr double halfBinCents = 100.0 / binsPerSemitone / 2;

double noteFrequency(int midiNote, double tuningCents)
{
    return 440.0 * std::pow(2.0, (midiNote - 69 + tuningCents / 100) / 12);
}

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

std::optional<MusicalKey> estimateKey(const std::vector<float>& mono, double sampleRate, double tuningCents)
{
    ChromaConfig config;
    config.FS = unsigned(std::lround(sampleRate));
    config.min = noteFrequency(lowestNote, tuningCents - halfBinCents);
    config.max = noteFrequency(highestNote, tuningCents);
    config.BPO = 12 * binsPerSemitone;
    config.CQThresh = 0.0054;
    config.normalise = MathUtilities::NormaliseNone;
    if (config.max >= sampleRate / 2)
        return std::nullopt;
    Chromagram chromagram(config);
    const std::size_t frameSize = chromagram.getFrameSize();
    // Chords last longer than the frame: half-overlapping frames see every one.
    const std::size_t hop = frameSize / 2;

    // Bin 0 is C, the lowest note; loud passages weigh more than quiet ones.
    Chroma total{};
    std::vector<double> frame(frameSize);
    for (std::size_t start = 0; start + frameSize <= mono.size(); start += hop) {
        std::copy(mono.begin() + std::ptrdiff_t(start), mono.begin() + std::ptrdiff_t(start + frameSize), frame.begin());
        const double* chroma = chromagram.process(frame.data());
        for (int bin = 0; bin < 12 * binsPerSemitone; ++bin)
            total[bin / binsPerSemitone] += chroma[bin];
    }
    if (std::accumulate(total.begin(), total.end(), 0.0) <= 0)
        return std::nullopt;

    MusicalKey best;
    double bestFit = -2;
    for (int tonic = 0; tonic < 12; ++tonic) {
        for (const KeyMode mode : {KeyMode::major, KeyMode::minor}) {
            const double fit = correlation(total, mode == KeyMode::major ? majorProfile : minorProfile, tonic);
            if (fit > bestFit) {
                bestFit = fit;
                best = {tonic, mode};
            }
        }
    }
    return best;
}

} // namespace karvel::analysis
