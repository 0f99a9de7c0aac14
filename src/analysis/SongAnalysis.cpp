/*
 * Turns mono samples into a song analysis. It first builds the beat grid for the meter, then finds
 * spectral peaks and the tuning they imply. It then estimates the key from the peaks without bass
 * thirds and the chords placed on that grid. analyzeSamples reports any failure as nullopt.
 * analyzeDecodedSong and analyzeSong turn silence, input that is too short, or a failed step into
 * an Error naming the file.
 */
#include "analysis/SongAnalysis.h"

#include "analysis/BarChords.h"
#include "analysis/KeyEstimator.h"
#include "analysis/MonoDecode.h"
#include "analysis/TuningEstimator.h"
#include "shared/Error.h"

#include <algorithm>
#include <cmath>

namespace karvel::analysis {

namespace {

// Quieter than -60 dBFS throughout is no sound to analyse.
constexpr float silenceLevel = 0.001f;

// True when any sample exceeds 0.001 in magnitude; an empty vector holds no sound.
bool holdsSound(const std::vector<float>& mono)
{
    return std::any_of(mono.begin(), mono.end(), [](float sample) { return std::abs(sample) > silenceLevel; });
}

} // namespace

// 6/8 counts two beats a bar, each made of three eighths. A 4/4 meter, and any value outside the
// enum, reaches the trailing 4.
int beatsPerBar(Meter meter)
{
    switch (meter) {
    case Meter::threeFour:
        return 3;
    case Meter::sixEight:
        return 2;
    case Meter::fourFour:
        break;
    }
    return 4;
}

// Only exact text matches; "4/4 " with a space, or "6:8", gives nullopt.
std::optional<Meter> meterFromText(const QString& text)
{
    if (text == QStringLiteral("4/4"))
        return Meter::fourFour;
    if (text == QStringLiteral("3/4"))
        return Meter::threeFour;
    if (text == QStringLiteral("6/8"))
        return Meter::sixEight;
    return std::nullopt;
}

std::optional<SongAnalysis> analyzeSamples(const std::vector<float>& mono, double sampleRate, Meter meter)
{
    if (!holdsSound(mono))
        return std::nullopt;
    SongAnalysis analysis;
    // An empty grid, from fewer than two beats, ends the analysis before any spectral work is
    // done.
    analysis.grid = trackBeats(mono, sampleRate, beatsPerBar(meter), meter == Meter::sixEight);
    if (analysis.grid.beats.empty())
        return std::nullopt;
    const std::vector<SpectralPeak> peaks = findSpectralPeaks(mono, sampleRate);
    // The tuning must come first, since both the chords and the key place peaks on the grid it
    // sets.
    analysis.tuningCents = estimateTuningCents(peaks);
    const std::vector<SpectralPeak> notes = withoutBassThirds(peaks);
    const std::optional<MusicalKey> key = estimateKey(notes, analysis.tuningCents, estimateChords(notes, analysis.tuningCents, analysis.grid));
    if (!key)
        return std::nullopt;
    analysis.key = *key;
    return analysis;
}

SongAnalysis analyzeSong(const QString& path, Meter meter)
{
    // Decodes the whole file at analysisRate with no time limit, which is the rate
    // analyzeDecodedSong assumes.
    return analyzeDecodedSong(decodeMono(path, analysisRate), path, meter);
}

SongAnalysis analyzeDecodedSong(const std::vector<float>& mono, const QString& path, Meter meter)
{
    if (!holdsSound(mono))
        throw Error(QStringLiteral("「%1」には音が入っていないため、解析できません。").arg(path));
    // The length is checked in samples at analysisRate; for example, a 10-second minimum needs 10
    // × analysisRate samples.
    if (double(mono.size()) < shortestAnalysableSeconds * analysisRate)
        throw Error(QStringLiteral("「%1」は短すぎて解析できません（%2秒以上必要です）。").arg(path).arg(shortestAnalysableSeconds));
    const std::optional<SongAnalysis> analysis = analyzeSamples(mono, analysisRate, meter);
    if (!analysis)
        throw Error(QStringLiteral("「%1」から拍や調を読み取れませんでした。").arg(path));
    return *analysis;
}

} // namespace karvel::analysis
