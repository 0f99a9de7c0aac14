#pragma once

#include "shared/Json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace karvel {

// How the beats of a song group into bars, as the learner set it; 4/4 unless they chose otherwise.
enum class TrackMeter { fourFour, threeFour, sixEight };

QString meterText(TrackMeter meter);
// nullopt for anything but "4/4", "3/4" and "6/8".
std::optional<TrackMeter> meterFromText(const QString& text);

// Which audio an analysis was computed from: another file behind the track (a new download, the
// user's file replaced) differs in size or length, and is analysed again.
struct AnalysedAudio {
    std::int64_t bytes = 0;
    double duration = 0;

    bool operator==(const AnalysedAudio&) const = default;
};

// What the song's analysis found, kept with the track: its beats and bars (in seconds, to the
// millisecond), its key and how far its tuning sits from A = 440 Hz.
struct TrackAnalysis {
    double bpm = 0;
    std::vector<double> beats;
    std::vector<int> downbeats; // indexes into `beats`
    int keyTonic = 0;           // 0 = C ... 11 = B
    bool minor = false;
    double tuningCents = 0;
    TrackMeter meter = TrackMeter::fourFour;
    AnalysedAudio audio;

    bool operator==(const TrackAnalysis&) const = default;
};

// The analysis as the file keeps it: its times and numbers to the millisecond (or thousandth).
TrackAnalysis storedForm(TrackAnalysis analysis);

json::Ordered encodeTrackAnalysis(const TrackAnalysis& analysis);
// Throws json::DecodeError for a value of the wrong shape: a key out of 0 ... 11, a downbeat that
// is no beat, beats out of order.
TrackAnalysis decodeTrackAnalysis(const json::Value& object);

} // namespace karvel
