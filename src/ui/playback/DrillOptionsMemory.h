#pragma once

#include "ui/kit/SavingController.h"
#include "ui/playback/DrillSetup.h"
#include "practice/DrillRecords.h"

#include <QTimer>
#include <QUuid>
#include <QtQmlIntegration/qqmlintegration.h>

#include <chrono>
#include <optional>

namespace karvel {

class DrillControl;
class PracticeMemory;
class SavedLoopList;

// The drill's options as the player offers them and as the practice memory keeps them.
DrillSetup drillSetupFrom(const DrillOptions& options);
// `kept`: the record the options go into, its song, loop and id left as they are.
DrillOptions drillOptionsFrom(const DrillSetup& setup, DrillOptions kept);

// The drill options kept with each saved loop, and with the song for its current A–B: brought back
// to the drill when the song opens and when a saved loop is taken, saved a moment after a change to
// the loop in use at the time of the change (the song's when none is). Main thread.
class DrillOptionsMemory : public karvel::SavingController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PlayerSession")

public:
    // Options change in runs (a spin box held): one write after the run.
    static constexpr std::chrono::milliseconds kSaveDelay{800};

    DrillOptionsMemory(DrillControl& drill, SavedLoopList& loops, QObject* parent = nullptr);

    // None: nothing is kept.
    void setMemory(PracticeMemory* memory);
    // The song whose options are kept; what the previous one had pending is written first. A null
    // id while none is open.
    void setTrack(const QUuid& trackID);
    // Writes a pending change now.
    void saveNow();

private:
    // The loop's options (none: the song's current A–B) go to the drill, if it has any.
    void takeOptionsOf(const std::optional<QUuid>& loopID);
    void noteChange();

    DrillControl& m_drill;
    SavedLoopList& m_loops;
    PracticeMemory* m_memory = nullptr;
    QUuid m_trackID;
    // The loop the pending change belongs to; none for the song's current A–B.
    std::optional<QUuid> m_changedLoopID;
    // What that loop was left with: a change made on another loop is not its.
    DrillSetup m_pendingSetup;
    QTimer m_saveTimer;
    bool m_hasPendingChange = false;
    bool m_isApplying = false;
};

} // namespace karvel
