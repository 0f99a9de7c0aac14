#pragma once

#include "library/TrackAnalysis.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>
#include <utility>

namespace karvel {

namespace playback {
class PlaybackEngine;
}

class Library;
class PlayerEngine;
class PlayerQueue;
class UserDefaults;

// "♩=120"; empty without a tempo.
QString tempoText(double bpm);
// "E♭メジャー", "C♯マイナー": the tonic as the key signature spells it.
QString keyName(int tonic, bool minor);
// "+2半音 → Fメジャー": the key the song sounds in at the pitch shift, to the nearest semitone;
// empty when that is no shift at all.
QString shiftedKeyText(int tonic, bool minor, double semitones);
// The pitch shift that keeps the whole semitones of `semitones` and cancels a tuning
// `tuningCents` away from A = 440 Hz, in hundredths of a semitone.
double pitchForA440(double semitones, double tuningCents);

// Loop points in the music's time, snapped and moved on the song's beats and bars.
struct LoopPassage {
    double start = 0;
    double end = 0;
    bool operator==(const LoopPassage&) const = default;
};
// Both ends on their nearest beat; never shorter than one beat.
LoopPassage snappedToBeats(LoopPassage loop, const std::vector<double>& beats);
// One bar later (`bars` = 1) or earlier (−1): each end keeps its place within its bar.
std::optional<LoopPassage> movedByBars(LoopPassage loop, const TrackAnalysis& analysis, int bars, double duration);
// Half or twice as long from the same start, the end on its nearest beat.
std::optional<LoopPassage> scaled(LoopPassage loop, const std::vector<double>& beats, double factor, double duration);

// What the player shows and does with the current song's analysis: tempo, key, the key the pitch
// shift makes, the tuning offer, the meter, the beat grid for the waveform and the engine's click,
// and the loop moves on beats and bars. The click's switch and level are the learner's, kept across
// songs and sessions.
class SongGrid : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PlayerSession")
    Q_PROPERTY(bool isAnalysed READ isAnalysed NOTIFY changed)
    Q_PROPERTY(QString tempoText READ tempo NOTIFY changed)
    Q_PROPERTY(QString keyText READ key NOTIFY changed)
    Q_PROPERTY(QString shiftedKeyText READ shiftedKey NOTIFY changed)
    Q_PROPERTY(bool offersA440 READ offersA440 NOTIFY changed)
    Q_PROPERTY(int meterIndex READ meterIndex NOTIFY changed)
    Q_PROPERTY(QList<double> beatFractions READ beatFractions NOTIFY changed)
    Q_PROPERTY(QList<int> barNumbers READ barNumbers NOTIFY changed)

public:
    SongGrid(Library& library, PlayerQueue& queue, PlayerEngine& engine, UserDefaults& defaults,
             QObject* parent = nullptr);

    bool isAnalysed() const { return m_analysis.has_value(); }
    // The analysed tempo; none without an analysis or a tempo in it.
    std::optional<double> bpm() const;
    QString tempo() const;
    QString key() const;
    QString shiftedKey() const;
    bool offersA440() const;
    int meterIndex() const;
    // Each beat as a fraction of the song's length, and for each the bar it starts (0: none).
    QList<double> beatFractions() const;
    QList<int> barNumbers() const;

    Q_INVOKABLE void alignToA440();
    // 0: 4/4, 1: 3/4, 2: 6/8; the song is analysed again in it.
    Q_INVOKABLE void setMeterIndex(int index);
    Q_INVOKABLE void snapLoopToBeats();
    Q_INVOKABLE void moveLoopByBars(int bars);
    Q_INVOKABLE void halveLoop();
    Q_INVOKABLE void doubleLoop();

    // The current track or its analysis may have changed.
    void refresh();

signals:
    void changed();

private:
    std::optional<LoopPassage> loop() const;
    void setLoop(const LoopPassage& loop);
    void giveEngineTheBeats();
    void keepTheClickSettings(playback::PlaybackEngine& controls, UserDefaults& defaults);
    double pitch() const;

    Library& m_library;
    PlayerQueue& m_queue;
    PlayerEngine& m_engine;
    std::optional<TrackAnalysis> m_analysis;
    std::optional<TrackMeter> m_meter;
};

} // namespace karvel
