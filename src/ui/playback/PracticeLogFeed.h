#pragma once

#include "ui/kit/SavingController.h"
#include "practice/PracticeLogger.h"

#include <QUuid>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

class DrillControl;
class PlayerEngine;
class SavedLoopList;

// Feeds the practice log from the player: the time the engine plays, and each drill pass heard to
// its end, with the saved loop in use (none for the current A–B) and the speed heard, the trainer's
// share times the set speed. A write that fails becomes saveError. Main thread.
class PracticeLogFeed : public karvel::SavingController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PlayerSession")

public:
    PracticeLogFeed(PracticeMemory& memory, PlayerEngine& engine, SavedLoopList& loops, DrillControl& drill,
                    QObject* parent = nullptr);

    // The song whose practice is logged; what the previous one had pending is written first. A
    // null id while none is open.
    void setTrack(const QUuid& trackID) { m_logger.setTrack(trackID); }

private:
    void logPass(double trainerPercent);

    PlayerEngine& m_engine;
    SavedLoopList& m_loops;
    PracticeLogger m_logger;
};

} // namespace karvel
