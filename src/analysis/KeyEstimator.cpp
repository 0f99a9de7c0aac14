#include "analysis/KeyEstimator.h"

#include "analysis/Chroma.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace karvel::analysis {

namespace {

// Temperley's profiles (from the Kostka-Payne corpus), tonic first. They weigh the third and the
// leading tone more than Krumhansl-Kessler's listener ratings.
constexpr Chroma majorProfile = {0.748, 0.060, 0.488, 0.082, 0.670, 0.460, 0.096, 0.715, 0.104, 0.366, 0.057, 0.400};
constexpr Chroma minorProfile = {0.712, 0.084, 0.474, 0.618, 0.049, 0.460, 0.105, 0.747, 0.404, 0.067, 0.133, 0.330};

// What each piece of the chords' evidence adds to the profile's correlation (-1 ... 1). Chosen
// on rendered training sets and checked on others (see bench/analysis); the dominant resolving to
// the tonic, and the bass on the downbeats, earned no weight there beside these.
constexpr double endingWeight = 0.5;
constexpr double phraseOpeningWeight = 0.5;
constexpr double diatonicWeight = 0.1;
// Songs go in phrases of four bars, and most open theirs on the tonic.
constexpr std::size_t phraseBars = 4;

// The triads of each mode, rooted in semitones above the tonic; the minor mode has both the
// minor dominant of its own notes and the major one with the raised leading tone.
constexpr Triad majorKeyTriads[] = {{0, false}, {2, true}, {4, true}, {5, false}, {7, false}, {9, true}};
constexpr Triad minorKeyTriads[] = {{0, true}, {3, false}, {5, true}, {7, true}, {7, false}, {8, false}, {10, false}};

double correlation(const Chroma& chroma, const Chroma& profile, int tonic)
{
    const double chromaMean = std::accumulate(chroma.begin(), chroma.end(), 0.0) / 12;
    const double profileMean = std::accumulate(profile.begin(), profile.end(), 0.0) / 12;
    double product = 0;
    double chromaSquares = 0;
    double profileSquares = 0;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass) {
        const double c = chroma[std::size_t((pitchClass + tonic) % 12)] - chromaMean;
        const double p = profile[std::size_t(pitchClass)] - profileMean;
        product += c * p;
        chromaSquares += c * c;
        profileSquares += p * p;
    }
    return chromaSquares > 0 ? product / std::sqrt(chromaSquares * profileSquares) : 0;
}

Triad above(const MusicalKey& key, const Triad& degree)
{
    return {(key.tonic + degree.root) % 12, degree.minor};
}

double chordEvidence(const MusicalKey& key, const SongChords& song)
{
    const bool minor = key.mode == KeyMode::minor;
    const Triad tonic{key.tonic, minor};
    const double ending = endingWeight * (song.ending == tonic);
    const std::vector<Triad>& chords = song.bars;
    if (chords.empty())
        return ending;
    double phrases = 0;
    double phrasesOnTheTonic = 0;
    for (std::size_t bar = 0; bar < chords.size(); bar += phraseBars) {
        ++phrases;
        phrasesOnTheTonic += chords[bar] == tonic;
    }
    const auto belongs = [&](const Triad& chord) {
        const auto degrees = [&](const auto& triads) {
            return std::any_of(std::begin(triads), std::end(triads), [&](const Triad& degree) { return above(key, degree) == chord; });
        };
        return minor ? degrees(minorKeyTriads) : degrees(majorKeyTriads);
    };
    const double inKey = double(std::count_if(chords.begin(), chords.end(), belongs));
    return ending + phraseOpeningWeight * phrasesOnTheTonic / phrases + diatonicWeight * inKey / double(chords.size());
}

} // namespace

std::optional<MusicalKey> estimateKey(const std::vector<SpectralPeak>& peaks, double tuningCents, const SongChords& chords)
{
    Chroma song{};
    for (const SpectralPeak& peak : peaks) {
        const PitchClassVote vote = pitchClassOf(peak.frequency, tuningCents);
        song[std::size_t(vote.pitchClass)] += peak.level * vote.closeness;
    }
    if (std::accumulate(song.begin(), song.end(), 0.0) <= 0)
        return std::nullopt;

    MusicalKey best;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int tonic = 0; tonic < 12; ++tonic) {
        for (const KeyMode mode : {KeyMode::major, KeyMode::minor}) {
            const MusicalKey key{tonic, mode};
            const double score = correlation(song, mode == KeyMode::major ? majorProfile : minorProfile, tonic) + chordEvidence(key, chords);
            if (score > bestScore) {
                bestScore = score;
                best = key;
            }
        }
    }
    return best;
}

} // namespace karvel::analysis
