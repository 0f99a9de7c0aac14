/*
 * Converts a track's meter to and from its text, rounds an analysis to the precision the library
 * file keeps, and writes and reads the analysis as a JSON object. encodeTrackAnalysis rounds with
 * the same helper as storedForm, so encoding a value and encoding its storedForm give the same
 * object. decodeTrackAnalysis checks each field's shape and range and throws json::DecodeError at
 * the first that fails, but keeps the numbers as read.
 */
#include "library/TrackAnalysis.h"

#include <algorithm>
#include <cmath>

namespace karvel {

// Any value other than the two named cases, 4/4 included, falls through to "4/4".
QString meterText(TrackMeter meter)
{
    switch (meter) {
    case TrackMeter::threeFour:
        return QStringLiteral("3/4");
    case TrackMeter::sixEight:
        return QStringLiteral("6/8");
    case TrackMeter::fourFour:
        break;
    }
    return QStringLiteral("4/4");
}

std::optional<TrackMeter> meterFromText(const QString& text)
{
    // Matches against meterText's own output, so the texts are spelled in one place only; any
    // other spelling, such as "4/4 " with a trailing space, yields nullopt.
    for (TrackMeter meter : {TrackMeter::fourFour, TrackMeter::threeFour, TrackMeter::sixEight}) {
        if (text == meterText(meter))
            return meter;
    }
    return std::nullopt;
}

namespace {

// Rounds to the nearest thousandth, e.g. 120.12345 becomes 120.123; NaN and infinities become 0,
// so the JSON always gets a plain number.
double milliseconds(double seconds)
{
    return std::isfinite(seconds) ? std::round(seconds * 1000) / 1000 : 0.0;
}

std::vector<double> decodeBeats(const json::Value& list)
{
    std::vector<double> beats;
    beats.reserve(list.size());
    for (const auto& element : list) {
        if (!element.is_number())
            throw json::DecodeError("analysis.beats: numbers expected");
        const double beat = element.get<double>();
        // Equal neighbouring beats pass; only a beat below the previous one is rejected.
        if (!beats.empty() && beat < beats.back())
            throw json::DecodeError("analysis.beats: out of order");
        beats.push_back(beat);
    }
    return beats;
}

std::vector<int> decodeDownbeats(const json::Value& list, size_t beatCount)
{
    std::vector<int> downbeats;
    downbeats.reserve(list.size());
    for (const auto& element : list) {
        // The signed check runs first, so a negative index is rejected before it could read as a
        // huge unsigned one; with no beats, any downbeat fails.
        if (!element.is_number_integer() || element.get<std::int64_t>() < 0 || element.get<std::uint64_t>() >= beatCount)
            throw json::DecodeError("analysis.downbeats: beat indexes expected");
        downbeats.push_back(element.get<int>());
    }
    return downbeats;
}

} // namespace

TrackAnalysis storedForm(TrackAnalysis analysis)
{
    // Same rounding as encodeTrackAnalysis, so the value kept in memory matches what gets written.
    analysis.bpm = milliseconds(analysis.bpm);
    for (double& beat : analysis.beats)
        beat = milliseconds(beat);
    analysis.tuningCents = milliseconds(analysis.tuningCents);
    analysis.audio.duration = milliseconds(analysis.audio.duration);
    return analysis;
}

json::Ordered encodeTrackAnalysis(const TrackAnalysis& analysis)
{
    json::Ordered object = json::Ordered::object();
    object["bpm"] = json::number(milliseconds(analysis.bpm));
    json::Ordered beats = json::Ordered::array();
    for (double beat : analysis.beats)
        beats.push_back(json::number(milliseconds(beat)));
    object["beats"] = std::move(beats);
    object["downbeats"] = analysis.downbeats;
    object["keyTonic"] = analysis.keyTonic;
    // Written as text, which decodeTrackAnalysis accepts only as "major" or "minor".
    object["keyMode"] = analysis.minor ? "minor" : "major";
    object["tuningCents"] = json::number(milliseconds(analysis.tuningCents));
    object["meter"] = json::utf8(meterText(analysis.meter));
    object["audioBytes"] = analysis.audio.bytes;
    object["audioDuration"] = json::number(milliseconds(analysis.audio.duration));
    return object;
}

TrackAnalysis decodeTrackAnalysis(const json::Value& object)
{
    if (!object.is_object())
        throw json::DecodeError("analysis: object expected");
    TrackAnalysis analysis;
    analysis.bpm = json::requireNumber(object, "bpm");
    analysis.beats = decodeBeats(json::requireArray(object, "beats"));
    // Beats are decoded first because the downbeat check needs their count.
    analysis.downbeats = decodeDownbeats(json::requireArray(object, "downbeats"), analysis.beats.size());
    const double tonic = json::requireNumber(object, "keyTonic");
    // Only whole numbers from 0 to 11 pass: 3.0 becomes 3, while 3.5 or 12 throw.
    if (tonic != std::floor(tonic) || tonic < 0 || tonic > 11)
        throw json::DecodeError("analysis.keyTonic: 0 ... 11 expected");
    analysis.keyTonic = int(tonic);
    const QString mode = json::requireString(object, "keyMode");
    if (mode != QLatin1String("major") && mode != QLatin1String("minor"))
        throw json::DecodeError("analysis.keyMode: major or minor expected");
    analysis.minor = mode == QLatin1String("minor");
    analysis.tuningCents = json::requireNumber(object, "tuningCents");
    const auto meter = meterFromText(json::requireString(object, "meter"));
    if (!meter)
        throw json::DecodeError("analysis.meter: 4/4, 3/4 or 6/8 expected");
    analysis.meter = *meter;
    // The cast drops any fraction of the stored byte count.
    analysis.audio.bytes = std::int64_t(json::requireNumber(object, "audioBytes"));
    analysis.audio.duration = json::requireNumber(object, "audioDuration");
    return analysis;
}

} // namespace karvel
