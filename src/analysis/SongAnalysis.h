#pragma once

#include "analysis/BeatTracker.h"
#include "analysis/MusicalKey.h"

#include <QString>

#include <optional>
#include <vector>

namespace karvel::analysis {

// How the beats group into bars. 6/8 is counted in its two dotted-quarter beats a bar.
enum class Meter { fourFour, threeFour, sixEight };

int beatsPerBar(Meter meter);
// "4/4", "3/4" or "6/8"; nullopt for anything else.
std::optional<Meter> meterFromText(const QString& text);

// What the song is: its beats and bars, its key, and how far its tuning sits from A = 440 Hz.
struct SongAnalysis {
    BeatGrid grid;
    MusicalKey key;
    double tuningCents = 0;
};

// The sampling rate the analysis works at: the beat's onsets, the chords and the tuning all lie
// below its 5.5 kHz, and a five-minute song stays a few megabytes.
constexpr double analysisRate = 11025;
// Shorter than this there are too few bars to tell a tempo or a key.
constexpr double shortestAnalysableSeconds = 6;

// Analyses mono samples at any rate. Returns nullopt where they hold no beat or no pitch to go by
// (silence, or too little of anything).
std::optional<SongAnalysis> analyzeSamples(const std::vector<float>& mono, double sampleRate, Meter meter);

// Decodes the file once, mixed to mono at analysisRate as it goes, and analyses it. Throws
// karvel::Error naming the file when it cannot be read, holds no sound, or is too short to analyse.
SongAnalysis analyzeSong(const QString& path, Meter meter = Meter::fourFour);
// The same for the whole of the file at `path` already decoded to mono at analysisRate, for a
// caller that uses the samples for more than the analysis.
SongAnalysis analyzeDecodedSong(const std::vector<float>& mono, const QString& path, Meter meter);

} // namespace karvel::analysis
