/*
 * Turns the current track's analysis into tempo, key and tuning text, a beat grid for the waveform
 * and the engine's click, and loop edits on beats and bars. refresh copies the analysis and meter
 * from the queue's current track. It resends beats to the engine only when the analysis changed,
 * and again after each load finishes. Loop edits read the engine's A–B as music time, reshape it
 * with the free functions, and write it back in the engine's time, mirrored when reversed. The
 * click switch and level are read from UserDefaults once and written back on every change.
 */
#include "ui/playback/SongGrid.h"

#include "analysis/MusicalKey.h"
#include "library/Library.h"
#include "playback/PlaybackEngine.h"
#include "shared/UserDefaults.h"
#include "ui/playback/MusicTime.h"
#include "ui/playback/PlayerEngine.h"
#include "ui/playback/PlayerQueue.h"

#include <algorithm>
#include <cmath>

namespace karvel {

namespace {

// Past this a learner tuning by ear to A = 440 Hz hears the song as out of tune.
constexpr double kNoticeableTuningCents = 10;

const QString clickKey = QStringLiteral("player.beatClick");
const QString clickLevelKey = QStringLiteral("player.beatClickLevel");

// The array order gives meterIndex 0, 1 and 2 for 4/4, 3/4 and 6/8.
constexpr TrackMeter kMeters[] = {TrackMeter::fourFour, TrackMeter::threeFour, TrackMeter::sixEight};

// Index of the beat nearest `time` in a sorted list. A tie goes to the earlier beat. A time before
// the first beat gives 0, and one after the last gives the last. With beats 1, 2, 3 and time 2.4,
// lower_bound lands on 3, and 0.4 ≤ 0.6 picks index 1.
size_t nearestBeat(const std::vector<double>& beats, double time)
{
    const auto after = std::lower_bound(beats.begin(), beats.end(), time);
    if (after == beats.begin())
        return 0;
    if (after == beats.end() || time - *(after - 1) <= *after - time)
        return size_t(after - beats.begin()) - 1;
    return size_t(after - beats.begin());
}

// Each downbeat is an index into analysis.beats, and the result lists the bar-start times.
std::vector<double> barStarts(const TrackAnalysis& analysis)
{
    std::vector<double> starts;
    for (int downbeat : analysis.downbeats)
        starts.push_back(analysis.beats[size_t(downbeat)]);
    return starts;
}

// `time` moved by whole bars, keeping its distance from the start of its bar.
std::optional<double> movedTime(double time, const std::vector<double>& bars, int by)
{
    // upper_bound finds the bar that contains `time`. With bars at 0, 2, 4 and 6, time 2.5 and by
    // = 1 gives bar 1, target 2, and 4 + 0.5 = 4.5. A time before the first bar, or a target
    // outside the bars, gives none.
    const auto after = std::upper_bound(bars.begin(), bars.end(), time);
    if (after == bars.begin())
        return std::nullopt;
    const std::ptrdiff_t bar = (after - bars.begin()) - 1;
    const std::ptrdiff_t target = bar + by;
    if (target < 0 || target >= std::ptrdiff_t(bars.size()))
        return std::nullopt;
    return bars[size_t(target)] + (time - bars[size_t(bar)]);
}

} // namespace

QString tempoText(double bpm)
{
    // The negated test also turns NaN into empty text.
    if (!(bpm > 0))
        return {};
    return QStringLiteral("♩=%1").arg(std::lround(bpm));
}

QString keyName(int tonic, bool minor)
{
    // The double modulo maps negative tonics into 0–11, so −1 becomes 11. A second character 'b'
    // becomes ♭, and any other becomes ♯.
    QString name = analysis::tonicName({((tonic % 12) + 12) % 12, minor ? analysis::KeyMode::minor : analysis::KeyMode::major});
    if (name.size() > 1)
        name = name.left(1) + (name.at(1) == QLatin1Char('b') ? QStringLiteral("♭") : QStringLiteral("♯"));
    return name + (minor ? QStringLiteral("マイナー") : QStringLiteral("メジャー"));
}

QString shiftedKeyText(int tonic, bool minor, double semitones)
{
    // A non-finite shift counts as none. Rounding to whole semitones means that 0.4 shows nothing.
    const long shift = std::isfinite(semitones) ? std::lround(semitones) : 0;
    if (shift == 0)
        return {};
    // Only positive shifts need the "+", since arg prints the minus itself. shift % 12 stays
    // within an octave, and keyName wraps the rest.
    return QStringLiteral("%1%2半音 → %3").arg(shift > 0 ? QStringLiteral("+") : QString()).arg(shift).arg(keyName(tonic + int(shift % 12), minor));
}

double pitchForA440(double semitones, double tuningCents)
{
    // For example, 2.3 semitones with the song 15 cents sharp rounds to 2, and 200 − 15 = 185
    // gives 1.85.
    return std::round(std::round(semitones) * 100 - tuningCents) / 100;
}

LoopPassage snappedToBeats(LoopPassage loop, const std::vector<double>& beats)
{
    if (beats.empty())
        return loop;
    const size_t start = nearestBeat(beats, loop.start);
    size_t end = nearestBeat(beats, loop.end);
    // When both ends snap to the same beat, the end moves to the next beat. If there is no next
    // beat, end equals start and the loop keeps its unsnapped end.
    if (end <= start)
        end = std::min(start + 1, beats.size() - 1);
    return {beats[start], end > start ? beats[end] : loop.end};
}

std::optional<LoopPassage> movedByBars(LoopPassage loop, const TrackAnalysis& analysis, int bars, double duration)
{
    const std::vector<double> starts = barStarts(analysis);
    const auto start = movedTime(loop.start, starts, bars);
    const auto end = movedTime(loop.end, starts, bars);
    // Fails when either end lies before the first bar or its target bar lies outside the song's
    // bars, or when the moved end passes the song's length.
    if (!start || !end || *end > duration)
        return std::nullopt;
    return LoopPassage{*start, *end};
}

std::optional<LoopPassage> scaled(LoopPassage loop, const std::vector<double>& beats, double factor, double duration)
{
    // The end is capped at the song's length, then snapped: 10–14 halved gives 12, then the beat
    // nearest 12. The result is none when the loop would be empty or would come out unchanged.
    LoopPassage result{loop.start, std::min(duration, loop.start + (loop.end - loop.start) * factor)};
    if (!beats.empty())
        result.end = beats[nearestBeat(beats, result.end)];
    if (result.end <= result.start || result == loop)
        return std::nullopt;
    return result;
}

SongGrid::SongGrid(Library& library, PlayerQueue& queue, PlayerEngine& engine, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_queue(queue)
    , m_engine(engine)
{
    connect(&m_queue, &PlayerQueue::queueChanged, this, &SongGrid::refresh);
    // A track the engine has just installed starts without beats.
    connect(&m_queue, &PlayerQueue::isLoadingChanged, this, [this] {
        if (!m_queue.isLoading()) {
            giveEngineTheBeats();
            emit changed();
        }
    });
    if (playback::PlaybackEngine* controls = m_engine.controls()) {
        connect(controls, &playback::PlaybackEngine::pitchSemitonesChanged, this, &SongGrid::changed);
        keepTheClickSettings(*controls, defaults);
    }
    refresh();
}

void SongGrid::keepTheClickSettings(playback::PlaybackEngine& controls, UserDefaults& defaults)
{
    // Stored values win. The engine's current value is only the fallback when nothing is stored.
    controls.setClickEnabled(defaults.boolValue(clickKey, controls.clickEnabled()));
    controls.setClickVolume(float(defaults.doubleValue(clickLevelKey, controls.clickVolume())));
    // These lambdas hold references to controls and defaults, so both must outlive this object,
    // which ends the connections.
    connect(&controls, &playback::PlaybackEngine::clickEnabledChanged, this,
            [&controls, &defaults] { defaults.setValue(clickKey, controls.clickEnabled()); });
    connect(&controls, &playback::PlaybackEngine::clickVolumeChanged, this,
            [&controls, &defaults] { defaults.setValue(clickLevelKey, controls.clickVolume()); });
}

void SongGrid::refresh()
{
    const std::optional<Track> track = m_queue.currentTrack();
    std::optional<TrackAnalysis> analysis = track ? track->analysis : std::nullopt;
    const std::optional<TrackMeter> meter = track ? track->meter : std::nullopt;
    if (analysis == m_analysis && meter == m_meter)
        return;
    // A change of meter alone does not resend the beats.
    const bool beatsChanged = analysis != m_analysis;
    m_analysis = std::move(analysis);
    m_meter = meter;
    if (beatsChanged)
        giveEngineTheBeats();
    emit changed();
}

void SongGrid::giveEngineTheBeats()
{
    // Without an analysis the engine is given empty beat and downbeat lists.
    if (playback::PlaybackEngine* controls = m_engine.controls())
        controls->setBeatGrid(m_analysis ? m_analysis->beats : std::vector<double>{},
                              m_analysis ? m_analysis->downbeats : std::vector<int>{});
}

std::optional<double> SongGrid::bpm() const
{
    if (!m_analysis || !(m_analysis->bpm > 0))
        return std::nullopt;
    return m_analysis->bpm;
}

QString SongGrid::tempo() const
{
    return m_analysis ? tempoText(m_analysis->bpm) : QString();
}

QString SongGrid::key() const
{
    return m_analysis ? QStringLiteral("キー: ") + keyName(m_analysis->keyTonic, m_analysis->minor) : QString();
}

double SongGrid::pitch() const
{
    const playback::PlaybackEngine* controls = m_engine.controls();
    return controls ? double(controls->pitchSemitones()) : 0.0;
}

QString SongGrid::shiftedKey() const
{
    return m_analysis ? shiftedKeyText(m_analysis->keyTonic, m_analysis->minor, pitch()) : QString();
}

bool SongGrid::offersA440() const
{
    // Offered only when the song is more than 10 cents off and the current shift is at least half
    // a cent from the cancelling one. Once applied, the offer goes away.
    return m_analysis && std::abs(m_analysis->tuningCents) > kNoticeableTuningCents
        && std::abs(pitch() - pitchForA440(pitch(), m_analysis->tuningCents)) >= 0.005;
}

void SongGrid::alignToA440()
{
    if (m_analysis)
        m_engine.setPitchSemitones(pitchForA440(pitch(), m_analysis->tuningCents));
}

int SongGrid::meterIndex() const
{
    const TrackMeter meter = m_meter.value_or(TrackMeter::fourFour);
    return int(std::find(std::begin(kMeters), std::end(kMeters), meter) - std::begin(kMeters));
}

void SongGrid::setMeterIndex(int index)
{
    const std::optional<Track> track = m_queue.currentTrack();
    // Only writes to the library. An out-of-range index, or no current track, does nothing.
    if (track && index >= 0 && index < int(std::size(kMeters)))
        m_library.updateMeter(track->id, kMeters[index]);
}

QList<double> SongGrid::beatFractions() const
{
    QList<double> fractions;
    const double duration = m_engine.duration();
    if (!m_analysis || duration <= 0)
        return fractions;
    for (double beat : m_analysis->beats)
        fractions.append(beat / duration);
    return fractions;
}

QList<int> SongGrid::barNumbers() const
{
    QList<int> numbers;
    if (!m_analysis)
        return numbers;
    // One entry per beat, zero except at downbeats, which are numbered from 1. Downbeats at beats
    // 0 and 4 give 1, 0, 0, 0, 2.
    numbers.fill(0, qsizetype(m_analysis->beats.size()));
    int bar = 0;
    for (int downbeat : m_analysis->downbeats)
        numbers[downbeat] = ++bar;
    return numbers;
}

std::optional<LoopPassage> SongGrid::loop() const
{
    const auto start = m_engine.loopStart();
    const auto end = m_engine.loopEnd();
    if (!start || !end)
        return std::nullopt;
    const double duration = m_engine.duration();
    const bool reversed = m_engine.isReversed();
    const double a = musicTime(*start, duration, reversed);
    const double b = musicTime(*end, duration, reversed);
    // Reversed playback can swap which engine point is earlier, so min and max put the music-time
    // start first.
    return LoopPassage{std::min(a, b), std::max(a, b)};
}

void SongGrid::setLoop(const LoopPassage& loop)
{
    const double duration = m_engine.duration();
    // Reversed playback mirrors music time: in a 100 s song, music 10–20 becomes engine 80–90.
    if (m_engine.isReversed())
        m_engine.setLoop(duration - loop.end, duration - loop.start);
    else
        m_engine.setLoop(loop.start, loop.end);
}

void SongGrid::snapLoopToBeats()
{
    if (const auto current = loop(); current && m_analysis)
        setLoop(snappedToBeats(*current, m_analysis->beats));
}

void SongGrid::moveLoopByBars(int bars)
{
    if (const auto current = loop(); current && m_analysis) {
        if (const auto moved = movedByBars(*current, *m_analysis, bars, m_engine.duration()))
            setLoop(*moved);
    }
}

void SongGrid::halveLoop()
{
    if (const auto current = loop(); current && m_analysis) {
        if (const auto shorter = scaled(*current, m_analysis->beats, 0.5, m_engine.duration()))
            setLoop(*shorter);
    }
}

void SongGrid::doubleLoop()
{
    if (const auto current = loop(); current && m_analysis) {
        if (const auto longer = scaled(*current, m_analysis->beats, 2, m_engine.duration()))
            setLoop(*longer);
    }
}

} // namespace karvel
