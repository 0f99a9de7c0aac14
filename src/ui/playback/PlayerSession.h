#pragma once

#include "ui/playback/ABLoopControl.h"
#include "ui/playback/DrillControl.h"
#include "ui/playback/DrillOptionsMemory.h"
#include "ui/playback/MarkerList.h"
#include "ui/playback/PlaybackRequest.h"
#include "ui/playback/PlayerEngine.h"
#include "ui/playback/PlayerQueue.h"
#include "ui/playback/PracticeLogFeed.h"
#include "ui/playback/SavedLoopList.h"
#include "ui/playback/SongSettingsMemory.h"
#include "ui/playback/SongGrid.h"
#include "ui/playback/TrimExport.h"
#include "playback/PlaybackEngine.h"

#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>
#include <memory>

namespace karvel {

class Library;
class PracticeMemory;
class UserDefaults;

// The one object PlayerView binds to: the screen's engine, queue, A-B controls and export,
// the song's saved loops, markers and remembered settings, the drill and its remembered options, and
// the tools panel's remembered open state. It also keeps the practice log of the song: time played and
// each drill pass heard.
class PlayerSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by PlayerRoute.makeSession")
    Q_PROPERTY(karvel::playback::PlaybackEngine* engine READ engineControls CONSTANT)
    Q_PROPERTY(karvel::PlayerQueue* queue READ queue CONSTANT)
    Q_PROPERTY(karvel::ABLoopControl* abLoop READ abLoop CONSTANT)
    Q_PROPERTY(karvel::TrimExport* trim READ trim CONSTANT)
    Q_PROPERTY(karvel::SongGrid* song READ song CONSTANT)
    Q_PROPERTY(karvel::SavedLoopList* savedLoops READ savedLoops CONSTANT)
    Q_PROPERTY(karvel::MarkerList* markers READ markers CONSTANT)
    Q_PROPERTY(karvel::SongSettingsMemory* songSettings READ songSettings CONSTANT)
    Q_PROPERTY(karvel::DrillControl* drill READ drill CONSTANT)
    Q_PROPERTY(karvel::DrillOptionsMemory* drillOptions READ drillOptions CONSTANT)
    // Null without a practice memory.
    Q_PROPERTY(karvel::PracticeLogFeed* practiceLog READ practiceLog CONSTANT)
    Q_PROPERTY(bool isShown READ isShown WRITE setShown NOTIFY isShownChanged)
    Q_PROPERTY(bool proToolsExpanded READ proToolsExpanded WRITE setProToolsExpanded NOTIFY proToolsExpandedChanged)
    Q_PROPERTY(QList<float> peaks READ peaks NOTIFY peaksChanged)
    Q_PROPERTY(QStringList presetNames READ presetNames CONSTANT)
    Q_PROPERTY(QStringList channelModeNames READ channelModeNames CONSTANT)
    Q_PROPERTY(QStringList reverbPresetNames READ reverbPresetNames CONSTANT)
    Q_PROPERTY(int bandGainRevision READ bandGainRevision NOTIFY bandGainsChanged)

public:
    static constexpr int kWaveformBars = 90;
    using EngineFactory = std::function<std::unique_ptr<PlayerEngine>()>;

    // Without `practice`, nothing of the song is kept: no saved loops, markers or settings.
    PlayerSession(Library& library, PracticeMemory* practice, PlaybackRequest request,
                  std::unique_ptr<PlayerEngine> engine, UserDefaults& defaults, QObject* parent = nullptr);
    ~PlayerSession() override;

    // Without a factory, a screen's engine is a plain PlaybackEngine on the sound server; the
    // application's factory also ties each engine to the system's media controls.
    static void setEngineFactory(EngineFactory factory);
    static std::unique_ptr<PlayerEngine> makeEngine();

    PlayerEngine& engine() { return *m_engine; }
    playback::PlaybackEngine* engineControls() { return m_engine->controls(); }
    PlayerQueue* queue() { return &m_queue; }
    ABLoopControl* abLoop() { return &m_abLoop; }
    TrimExport* trim() { return &m_trim; }
    SongGrid* song() { return &m_song; }
    SavedLoopList* savedLoops() { return &m_savedLoops; }
    MarkerList* markers() { return &m_markers; }
    SongSettingsMemory* songSettings() { return &m_songSettings; }
    DrillControl* drill() { return &m_drill; }
    DrillOptionsMemory* drillOptions() { return &m_drillOptions; }
    PracticeLogFeed* practiceLog() { return m_practiceLog.get(); }
    bool proToolsExpanded() const { return m_proToolsExpanded; }
    void setProToolsExpanded(bool expanded);
    const QList<float>& peaks() const { return m_peaks; }
    QStringList presetNames() const { return m_engine->presetNames(); }
    QStringList channelModeNames() const { return m_engine->channelModeNames(); }
    QStringList reverbPresetNames() const { return m_engine->reverbPresetNames(); }
    int bandGainRevision() const { return m_bandGainRevision; }

    // The screen shown (pushed, or its tab brought back) starts the queue on the current track, or
    // goes back to where it was left; hidden (its tab left, or a screen pushed over it) stops the
    // engine, so a player out of sight never plays, and keeps its place, loop and settings.
    bool isShown() const { return m_isShown; }
    void setShown(bool shown);
    Q_INVOKABLE void toggleProTools() { setProToolsExpanded(!m_proToolsExpanded); }
    Q_INVOKABLE void applyPreset(int index);
    Q_INVOKABLE double bandGain(int band) const { return m_engine->bandGain(band); }
    Q_INVOKABLE void setBandGain(int band, double gain);
    // Speed and pitch go through the engine interface; the screen only reads them off `engine`.
    Q_INVOKABLE void setRate(double rate) { m_engine->setRate(rate); }
    Q_INVOKABLE void setPitchSemitones(double semitones) { m_engine->setPitchSemitones(semitones); }
    // A click or drag on the waveform at `fraction` of the music's width.
    Q_INVOKABLE void seekToMusicFraction(double fraction);

signals:
    void isShownChanged();
    void proToolsExpandedChanged();
    void peaksChanged();
    void bandGainsChanged();

private:
    void refreshPeaks();
    void noteBandGainsChanged();
    void openTrack();
    void closeTrack();
    void releasePracticeMemory();

    std::unique_ptr<PlayerEngine> m_engine;
    UserDefaults& m_defaults;
    PlayerQueue m_queue;
    ABLoopControl m_abLoop;
    TrimExport m_trim;
    SongGrid m_song;
    SavedLoopList m_savedLoops;
    MarkerList m_markers;
    SongSettingsMemory m_songSettings;
    DrillControl m_drill;
    DrillOptionsMemory m_drillOptions;
    std::unique_ptr<PracticeLogFeed> m_practiceLog;
    bool m_proToolsExpanded;
    bool m_isShown = false;
    QList<float> m_peaks;
    int m_bandGainRevision = 0;
};

} // namespace karvel
