#include "analysis/BarChords.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace karvel::analysis {

namespace {

// How near the fifth harmonic of a bass note a partial must lie to be taken for it.
constexpr double overtoneCents = 35;
// A note outside the triad counts against it half as much as a note of it counts for it, since
// the melody passes through other notes; the bass on the root adds half as much as all the notes
// above it. Chosen on the rendered training sets (see bench/analysis).
constexpr double passingNoteWeight = 0.5;
constexpr double bassRootWeight = 0.5;

// Where the bars start, and where the last one ends.
std::vector<double> barBounds(const BeatGrid& grid)
{
    const std::vector<double>& downbeats = grid.downbeats;
    const double bar = (downbeats.back() - downbeats.front()) / double(downbeats.size() - 1);
    const double beat = 60 / grid.bpm;
    std::vector<double> bounds = downbeats;
    // The tracker seldom hears the very first beat: a bar before the first downbeat that misses
    // no more than its first beat is a bar of the song, one that starts later a pickup.
    if (grid.beats.front() < downbeats.front() - bar + 1.5 * beat)
        bounds.insert(bounds.begin(), downbeats.front() - bar);
    bounds.push_back(bounds.back() + bar);
    // The tracker closes the grid with a downbeat where the song stops; a bar whose last beat
    // is not heard is the ringing after the song.
    while (bounds.size() > 2 && bounds[bounds.size() - 2] + bar - beat > grid.beats.back() + beat / 2)
        bounds.pop_back();
    return bounds;
}

Triad likeliestTriad(const Chroma& above, const Chroma& bass)
{
    const double aboveTotal = std::accumulate(above.begin(), above.end(), 0.0);
    const double bassTotal = std::max(std::accumulate(bass.begin(), bass.end(), 0.0), 1e-12);
    Triad best;
    double bestFit = -std::numeric_limits<double>::infinity();
    for (const bool minor : {false, true}) {
        for (int root = 0; root < 12; ++root) {
            const int tones[] = {root, (root + (minor ? 3 : 4)) % 12, (root + 7) % 12};
            double inTriad = 0;
            for (const int tone : tones)
                inTriad += above[std::size_t(tone)];
            const double fit = (inTriad - passingNoteWeight * (aboveTotal - inTriad)) / aboveTotal +
                bassRootWeight * bass[std::size_t(root)] / bassTotal;
            if (fit > bestFit) {
                bestFit = fit;
                best = {root, minor};
            }
        }
    }
    return best;
}

} // namespace

std::vector<SpectralPeak> withoutBassThirds(const std::vector<SpectralPeak>& peaks)
{
    std::vector<SpectralPeak> kept;
    kept.reserve(peaks.size());
    std::vector<double> bassNotes;
    for (auto frameStart = peaks.begin(); frameStart != peaks.end();) {
        const auto frameEnd = std::find_if(frameStart, peaks.end(), [&](const SpectralPeak& peak) { return peak.time != frameStart->time; });
        bassNotes.clear();
        for (auto peak = frameStart; peak != frameEnd; ++peak) {
            if (peak->frequency < bassTopHz)
                bassNotes.push_back(peak->frequency);
        }
        std::copy_if(frameStart, frameEnd, std::back_inserter(kept), [&](const SpectralPeak& peak) {
            return peak.frequency < bassTopHz || std::none_of(bassNotes.begin(), bassNotes.end(), [&](double bass) {
                       return std::abs(1200 * std::log2(peak.frequency / (5 * bass))) < overtoneCents;
                   });
        });
        frameStart = frameEnd;
    }
    return kept;
}

SongChords estimateChords(const std::vector<SpectralPeak>& peaks, double tuningCents, const BeatGrid& grid)
{
    SongChords chords;
    const bool barred = grid.downbeats.size() >= 2 && grid.bpm > 0;
    const std::vector<double> bounds = barred ? barBounds(grid) : std::vector<double>{};
    const std::size_t barCount = barred ? bounds.size() - 1 : 0;
    std::vector<Chroma> above(barCount, Chroma{});
    std::vector<Chroma> bass(barCount, Chroma{});
    const bool ends = grid.beats.size() >= 3;
    const double endingStarts = ends ? grid.beats[grid.beats.size() - 3] : 0;
    const double endingEnds = ends ? grid.beats.back() : 0;
    Chroma endingAbove{};
    Chroma endingBass{};
    for (const SpectralPeak& peak : peaks) {
        const PitchClassVote vote = pitchClassOf(peak.frequency, tuningCents);
        const bool isBass = peak.frequency < bassTopHz;
        const double weight = peak.level * vote.closeness;
        const auto next = std::upper_bound(bounds.begin(), bounds.end(), peak.time);
        if (next != bounds.begin() && next != bounds.end())
            (isBass ? bass : above)[std::size_t(next - bounds.begin() - 1)][std::size_t(vote.pitchClass)] += weight;
        if (peak.time >= endingStarts && peak.time < endingEnds)
            (isBass ? endingBass : endingAbove)[std::size_t(vote.pitchClass)] += weight;
    }
    const auto sounds = [](const Chroma& chroma) { return std::accumulate(chroma.begin(), chroma.end(), 0.0) > 0; };
    for (std::size_t bar = 0; bar < barCount; ++bar) {
        if (sounds(above[bar]))
            chords.bars.push_back(likeliestTriad(above[bar], bass[bar]));
    }
    if (sounds(endingAbove))
        chords.ending = likeliestTriad(endingAbove, endingBass);
    return chords;
}

} // namespace karvel::analysis
