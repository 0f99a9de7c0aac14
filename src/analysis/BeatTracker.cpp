#include "analysis/BeatTracker.h"

#include <dsp/onsets/DetectionFunction.h>
#include <dsp/tempotracking/DownBeat.h>
#include <dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace karvel::analysis {

namespace {

// The tracker's tempo model counts in onset frames of about 11.6 ms (512 samples at 44.1 kHz).
constexpr double onsetFrameSeconds = 512.0 / 44100.0;
// The bar finder compares spectra of the sound brought down to about 2.7 kHz.
constexpr double barSpectrumRate = 2700;
// The first onset values only see the frame filling up; the tracker leaves them out.
constexpr std::size_t settlingFrames = 2;

std::size_t powerOfTwoNear(double value)
{
    std::size_t power = 1;
    while (double(power) * 1.5 < value)
        power *= 2;
    return power;
}

double median(std::vector<double> values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The tracker carries the beat on through silence and a fading ending; a beat more than half a
// beat before the first onset or after the last one of ordinary strength is not heard.
void keepHeardBeats(std::vector<double>& beatFrames, const std::vector<double>& curve)
{
    if (beatFrames.size() < 2)
        return;
    const double ordinary = std::accumulate(curve.begin(), curve.end(), 0.0) / double(curve.size());
    const auto first = std::find_if(curve.begin(), curve.end(), [&](double value) { return value > ordinary; });
    const auto last = std::find_if(curve.rbegin(), curve.rend(), [&](double value) { return value > ordinary; });
    if (first == curve.end())
        return;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < beatFrames.size(); ++i)
        intervals.push_back(beatFrames[i] - beatFrames[i - 1]);
    const double halfBeat = median(intervals) / 2;
    const double earliest = double(first - curve.begin()) - halfBeat;
    const double latest = double(curve.rend() - last - 1) + halfBeat;
    std::erase_if(beatFrames, [&](double beat) { return beat < earliest || beat > latest; });
}

std::vector<double> inAudioFrames(std::vector<double> beatFrames)
{
    for (double& beat : beatFrames)
        beat += settlingFrames;
    return beatFrames;
}

// How strong the onsets are at a beat: the strongest value within two frames of it.
double onsetAt(const std::vector<double>& curve, double frame)
{
    const auto centre = std::ptrdiff_t(std::lround(frame));
    double strongest = 0;
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, centre - 2); i <= centre + 2 && i < std::ptrdiff_t(curve.size()); ++i)
        strongest = std::max(strongest, curve[std::size_t(i)]);
    return strongest;
}

// How much more the sound changes at every `period`-th beat (at its best phase) than on average.
double changeContrast(const std::vector<double>& changes, std::size_t period)
{
    const double average = std::accumulate(changes.begin(), changes.end(), 0.0) / double(changes.size());
    double best = 0;
    for (std::size_t phase = 0; phase < period && phase < changes.size(); ++phase) {
        double sum = 0;
        int count = 0;
        for (std::size_t i = phase; i < changes.size(); i += period, ++count)
            sum += changes[i];
        best = std::max(best, sum / count);
    }
    return average > 0 ? best / average : 0;
}

// The tempo tracker prefers about 120 BPM and may count a slow song in its eighth notes or a fast
// one in half notes. Thresholds measured on the rendered set: every other beat much weaker than
// its neighbours means they are the offbeats of a beat half as fast; onsets halfway between the
// beats as strong as on them, while the sound changes as often at half a bar as at a bar, mean a
// beat twice as fast. Returns the beats at the corrected level, or nullopt to keep them.
std::optional<std::vector<double>> atTheCountedLevel(const std::vector<double>& beatFrames, const std::vector<double>& curve,
                                                     const std::vector<double>& barChanges, int beatsPerBar)
{
    double evenBeats = 0;
    double oddBeats = 0;
    double halfway = 0;
    for (std::size_t i = 0; i + 1 < beatFrames.size(); ++i) {
        (i % 2 == 0 ? evenBeats : oddBeats) += onsetAt(curve, beatFrames[i]);
        halfway += onsetAt(curve, (beatFrames[i] + beatFrames[i + 1]) / 2);
    }
    if (std::min(evenBeats, oddBeats) <= 0)
        return std::nullopt;
    if (std::max(evenBeats, oddBeats) / std::min(evenBeats, oddBeats) > 1.7) {
        std::vector<double> slower;
        for (std::size_t i = evenBeats >= oddBeats ? 0 : 1; i < beatFrames.size(); i += 2)
            slower.push_back(beatFrames[i]);
        return slower;
    }
    const bool barsAtHalfBars = beatsPerBar % 2 == 0 && !barChanges.empty() &&
        changeContrast(barChanges, std::size_t(beatsPerBar / 2)) > 0.9 * changeContrast(barChanges, std::size_t(beatsPerBar));
    if (halfway / (evenBeats + oddBeats) > 0.65 && barsAtHalfBars) {
        std::vector<double> faster;
        for (std::size_t i = 0; i + 1 < beatFrames.size(); ++i) {
            faster.push_back(beatFrames[i]);
            faster.push_back((beatFrames[i] + beatFrames[i + 1]) / 2);
        }
        faster.push_back(beatFrames.back());
        return faster;
    }
    return std::nullopt;
}

// A beat of three eighth notes faster than this is a run of eighth notes.
constexpr double fastestCompoundBpm = 150;

// The tracker may follow the eighth notes of a slow 6/8 song, at three times its beat: then every
// third of its beats, at the phase where the onsets are strongest, is a beat.
std::optional<std::vector<double>> inDottedQuarters(const std::vector<double>& beatFrames, const std::vector<double>& curve, double frameSeconds)
{
    std::vector<double> intervals;
    for (std::size_t i = 1; i < beatFrames.size(); ++i)
        intervals.push_back(beatFrames[i] - beatFrames[i - 1]);
    if (60 / (median(intervals) * frameSeconds) <= fastestCompoundBpm)
        return std::nullopt;
    std::size_t bestPhase = 0;
    double strongest = -1;
    for (std::size_t phase = 0; phase < 3; ++phase) {
        double strength = 0;
        for (std::size_t i = phase; i < beatFrames.size(); i += 3)
            strength += onsetAt(curve, beatFrames[i]);
        if (strength > strongest) {
            strongest = strength;
            bestPhase = phase;
        }
    }
    std::vector<double> beats;
    for (std::size_t i = bestPhase; i < beatFrames.size(); i += 3)
        beats.push_back(beatFrames[i]);
    return beats;
}

} // namespace

BeatGrid trackBeats(const std::vector<float>& mono, double sampleRate, int beatsPerBar, bool compoundBeats)
{
    const std::size_t step = powerOfTwoNear(sampleRate * onsetFrameSeconds);
    const std::size_t decimation = std::min<std::size_t>(powerOfTwoNear(sampleRate / barSpectrumRate), std::min<std::size_t>(step, 64));
    if (mono.size() < 4 * step)
        return {};

    DFConfig config;
    config.stepSize = unsigned(step);
    config.frameLength = unsigned(2 * step);
    config.DFType = DF_COMPLEXSD;
    config.dbRise = 3;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1;
    config.whiteningFloor = -1;
    DetectionFunction onsets(config);
    DownBeat bars(float(sampleRate), decimation, step);
    bars.setBeatsPerBar(beatsPerBar);

    std::vector<double> onsetCurve;
    std::vector<double> frame(2 * step);
    std::vector<float> block(step);
    for (std::size_t start = 0; start < mono.size(); start += step) {
        std::fill(frame.begin(), frame.end(), 0.0);
        const std::size_t available = std::min(frame.size(), mono.size() - start);
        std::copy_n(mono.begin() + std::ptrdiff_t(start), available, frame.begin());
        onsetCurve.push_back(onsets.processTimeDomain(frame.data()));
        std::copy_n(frame.begin(), step, block.begin());
        bars.pushAudioBlock(block.data());
    }
    // Frames at the end that hold only the zeros after the song carry no onsets.
    while (!onsetCurve.empty() && onsetCurve.back() <= 0)
        onsetCurve.pop_back();
    if (onsetCurve.size() <= settlingFrames + 2)
        return {};
    std::vector<double> curve(onsetCurve.begin() + settlingFrames, onsetCurve.end());

    TempoTrackV2 tracker(float(sampleRate), step);
    std::vector<double> beatPeriods(curve.size());
    std::vector<double> tempi;
    tracker.calculateBeatPeriod(curve, beatPeriods, tempi);
    std::vector<double> beatFrames;
    tracker.calculateBeats(curve, beatPeriods, beatFrames);
    keepHeardBeats(beatFrames, curve);
    if (beatFrames.size() < 4)
        return {};

    std::size_t barAudioLength = 0;
    const float* barAudio = bars.getBufferedAudio(barAudioLength);
    std::vector<int> downbeatIndices;
    bars.findDownBeats(barAudio, barAudioLength, inAudioFrames(beatFrames), downbeatIndices);
    std::vector<double> barChanges;
    bars.getBeatSD(barChanges);
    const double frameSeconds = double(step) / sampleRate;
    std::optional<std::vector<double>> corrected = atTheCountedLevel(beatFrames, curve, barChanges, beatsPerBar);
    if (compoundBeats) {
        if (std::optional<std::vector<double>> beats = inDottedQuarters(corrected.value_or(beatFrames), curve, frameSeconds))
            corrected = std::move(beats);
    }
    if (corrected) {
        beatFrames = std::move(*corrected);
        downbeatIndices.clear();
        bars.findDownBeats(barAudio, barAudioLength, inAudioFrames(beatFrames), downbeatIndices);
    }

    BeatGrid grid;
    // A beat at frame b of the curve is frame b + settlingFrames of the audio; measured on rendered
    // songs, the onset it marks lies half a frame before that.
    for (const double beat : beatFrames)
        grid.beats.push_back((beat + settlingFrames - 0.5) * frameSeconds);
    for (const int index : downbeatIndices) {
        if (index >= 0 && std::size_t(index) < grid.beats.size())
            grid.downbeats.push_back(grid.beats[std::size_t(index)]);
    }
    std::vector<double> intervals;
    for (std::size_t i = 1; i < grid.beats.size(); ++i)
        intervals.push_back(grid.beats[i] - grid.beats[i - 1]);
    grid.bpm = 60 / median(intervals);
    return grid;
}

} // namespace karvel::analysis
