#pragma once

#include "ui/kit/SavingController.h"
#include "practice/PracticeRecords.h"

#include <QTimer>
#include <QUuid>
#include <QtQmlIntegration/qqmlintegration.h>

#include <chrono>

namespace karvel {

class PlayerEngine;
class PracticeMemory;
class SavedLoopList;
class UserDefaults;

// Each song's player settings kept between sessions: brought back to the engine when the song is
// in place, saved a moment after each change and when the song closes. Only while the switch
// "曲ごとに設定を記憶する" is on. Main thread.
class SongSettingsMemory : public karvel::SavingController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PlayerSession")
    Q_PROPERTY(bool wasRestored READ wasRestored NOTIFY wasRestoredChanged)

public:
    // Changes come in runs (a slider dragged): one write after the run.
    static constexpr std::chrono::milliseconds kSaveDelay{800};

    SongSettingsMemory(PlayerEngine& engine, SavedLoopList& loops, UserDefaults& defaults, QObject* parent = nullptr);

    void setMemory(PracticeMemory* memory);
    // The song is in place (before it plays): its remembered settings go to the engine.
    void trackLoaded(const QUuid& trackID);
    // Writes what the song has now if it changed; the song stays open.
    void saveNow();
    // The player went out of sight and stopped its engine: what the song had is written first,
    // and nothing is until it shows again (the stopped engine no longer tells its place).
    void setHeld(bool held);
    // Writes what the song has now; nothing more is kept for it until a song is loaded.
    void trackClosing();
    // The equaliser took a preset's gains; an empty name: a band was set by hand.
    void noteEqPreset(const QString& name);

    // Settings other than the place were brought back: the screen says so, briefly.
    bool wasRestored() const { return m_wasRestored; }
    Q_INVOKABLE void dismissNotice();
    // The player's defaults for the song (its place kept, its loop cleared), saved as its own.
    Q_INVOKABLE void resetToDefaults();

signals:
    void wasRestoredChanged();
    // The equaliser's gains were set from remembered settings: the bands redraw.
    void applied();

private:
    TrackSettings current() const;
    void apply(const TrackSettings& settings);
    void scheduleSave();
    void setWasRestored(bool restored);
    bool isKeeping() const;

    PlayerEngine& m_engine;
    SavedLoopList& m_loops;
    UserDefaults& m_defaults;
    PracticeMemory* m_memory = nullptr;
    QUuid m_trackID;
    QString m_eqPreset;
    QTimer m_saveTimer;
    bool m_isApplying = false;
    bool m_isHeld = false;
    bool m_wasRestored = false;
};

} // namespace karvel
