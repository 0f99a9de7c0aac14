#pragma once

#include "ui/playback/DrillSetup.h"
#include "ui/playback/DrillTransport.h"
#include "ui/playback/TransportEngine.h"

#include <QList>
#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace karvel {

// The tools panel's drill of the A-B loop, and the lyric drills: a line looped, or the song drilled
// line by line, each line its passes and then the next. Changing an option while drilling applies it.
class DrillControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PlayerSession")
    Q_PROPERTY(int passes READ passes WRITE setPasses NOTIFY setupChanged)
    Q_PROPERTY(bool playOnAfterLastPass READ playOnAfterLastPass WRITE setPlayOnAfterLastPass NOTIFY setupChanged)
    Q_PROPERTY(double gapSeconds READ gapSeconds WRITE setGapSeconds NOTIFY setupChanged)
    Q_PROPERTY(bool echoGap READ echoGap WRITE setEchoGap NOTIFY setupChanged)
    Q_PROPERTY(int countInClicks READ countInClicks WRITE setCountInClicks NOTIFY setupChanged)
    Q_PROPERTY(bool countInEveryPass READ countInEveryPass WRITE setCountInEveryPass NOTIFY setupChanged)
    Q_PROPERTY(bool countInAtSongTempo READ countInAtSongTempo WRITE setCountInAtSongTempo NOTIFY setupChanged)
    Q_PROPERTY(double countInBpm READ countInBpm WRITE setCountInBpm NOTIFY setupChanged)
    Q_PROPERTY(bool trainerOn READ trainerOn WRITE setTrainerOn NOTIFY setupChanged)
    Q_PROPERTY(double trainerStartPercent READ trainerStartPercent WRITE setTrainerStartPercent NOTIFY setupChanged)
    Q_PROPERTY(double trainerStepPercent READ trainerStepPercent WRITE setTrainerStepPercent NOTIFY setupChanged)
    Q_PROPERTY(int trainerEveryPasses READ trainerEveryPasses WRITE setTrainerEveryPasses NOTIFY setupChanged)
    Q_PROPERTY(double trainerTargetPercent READ trainerTargetPercent WRITE setTrainerTargetPercent NOTIFY setupChanged)
    Q_PROPERTY(bool isDrilling READ isDrilling WRITE setDrilling NOTIFY stateChanged)
    Q_PROPERTY(bool isLineByLine READ isLineByLine NOTIFY stateChanged)
    // The line being drilled, from 1; 0 outside a line-by-line drill.
    Q_PROPERTY(int lineNumber READ lineNumber NOTIFY stateChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY stateChanged)
    // What the player shows while drilling: "2行目 / 12・3回目 / 10・速度 75%"; empty outside a
    // drill and before its first pass.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    static constexpr double kLowestTrainerPercent = 25;
    static constexpr double kHighestTrainerPercent = 200;

    using SongBpm = std::function<std::optional<double>()>;

    DrillControl(TransportEngine& transport, DrillTransport& drills, SongBpm songBpm, QObject* parent = nullptr);

    const DrillSetup& setup() const { return m_setup; }
    // Every option at once (remembered ones brought back); a drill going on takes them.
    void setSetup(const DrillSetup& setup);

    int passes() const { return m_setup.passes; }
    void setPasses(int passes) { change(&DrillSetup::passes, std::clamp(passes, 0, DrillSetup::kMostPasses)); }
    bool playOnAfterLastPass() const { return m_setup.playOnAfterLastPass; }
    void setPlayOnAfterLastPass(bool on) { change(&DrillSetup::playOnAfterLastPass, on); }
    double gapSeconds() const { return m_setup.gapSeconds; }
    void setGapSeconds(double seconds) { change(&DrillSetup::gapSeconds, bounded(seconds, 0, dsp::Drill::kLongestGapSeconds)); }
    bool echoGap() const { return m_setup.echoGap; }
    void setEchoGap(bool on) { change(&DrillSetup::echoGap, on); }
    int countInClicks() const { return m_setup.countInClicks; }
    void setCountInClicks(int clicks) { change(&DrillSetup::countInClicks, std::clamp(clicks, 0, dsp::CountIn::kMostClicks)); }
    bool countInEveryPass() const { return m_setup.countInEveryPass; }
    void setCountInEveryPass(bool on) { change(&DrillSetup::countInEveryPass, on); }
    bool countInAtSongTempo() const { return m_setup.countInAtSongTempo; }
    void setCountInAtSongTempo(bool on) { change(&DrillSetup::countInAtSongTempo, on); }
    double countInBpm() const { return m_setup.countInBpm; }
    void setCountInBpm(double bpm) { change(&DrillSetup::countInBpm, bounded(bpm, DrillSetup::kSlowestBpm, DrillSetup::kFastestBpm)); }
    bool trainerOn() const { return m_setup.trainerOn; }
    void setTrainerOn(bool on) { change(&DrillSetup::trainerOn, on); }
    double trainerStartPercent() const { return m_setup.trainerStartPercent; }
    void setTrainerStartPercent(double percent) { change(&DrillSetup::trainerStartPercent, trainerPercent(percent)); }
    double trainerStepPercent() const { return m_setup.trainerStepPercent; }
    void setTrainerStepPercent(double percent) { change(&DrillSetup::trainerStepPercent, bounded(percent, 1, 50)); }
    int trainerEveryPasses() const { return m_setup.trainerEveryPasses; }
    void setTrainerEveryPasses(int passes) { change(&DrillSetup::trainerEveryPasses, std::clamp(passes, 1, DrillSetup::kMostPasses)); }
    double trainerTargetPercent() const { return m_setup.trainerTargetPercent; }
    void setTrainerTargetPercent(double percent) { change(&DrillSetup::trainerTargetPercent, trainerPercent(percent)); }

    bool isDrilling() const { return m_drilling; }
    // Starts drilling the A-B loop as set, or stops (a line-by-line drill too).
    void setDrilling(bool drilling);
    bool isLineByLine() const { return !m_lineStarts.isEmpty(); }
    int lineNumber() const { return isLineByLine() ? m_line + 1 : 0; }
    int lineCount() const { return int(m_lineStarts.size()); }
    QString status() const;

    // `lineStarts`: the lyric lines' times in the music, in order. A at line `index`, B at the
    // next line or the song's end.
    Q_INVOKABLE void loopLine(const QList<double>& lineStarts, int index);
    // Drills from line `index` on, each line its passes (two when set endless), until the last.
    Q_INVOKABLE void drillLineByLine(const QList<double>& lineStarts, int index);

    // Another track is coming: a line-by-line drill belongs to the lyrics of this one.
    void trackWillLoad();

signals:
    void setupChanged();
    void stateChanged();
    void statusChanged();
    // A pass of the drill was heard to its end, at `trainerPercent` of the set speed.
    void passEnded(double trainerPercent);

private:
    static double bounded(double value, double low, double high)
    {
        return std::isfinite(value) ? std::clamp(value, low, high) : low;
    }
    static double trainerPercent(double percent) { return bounded(percent, kLowestTrainerPercent, kHighestTrainerPercent); }

    template <typename Value>
    void change(Value DrillSetup::*field, Value value)
    {
        DrillSetup changed = m_setup;
        changed.*field = value;
        setSetup(changed);
    }
    void apply();
    bool setLoopAtLine(const QList<double>& lineStarts, int index);
    void drillStopped();
    void notePass();

    TransportEngine& m_transport;
    DrillTransport& m_drills;
    SongBpm m_songBpm;
    DrillSetup m_setup;
    bool m_drilling = false;
    QList<double> m_lineStarts;
    int m_line = 0;
    // The pass being heard and its speed: once the engine has moved on, that pass is what ended.
    int m_heardPass = 0;
    double m_heardTrainerPercent = 100;
};

} // namespace karvel
