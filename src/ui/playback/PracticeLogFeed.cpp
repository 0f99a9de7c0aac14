/*
 * Feeds PracticeLogger from three places: the engine's playing state, each pass the drill reports
 * as ended, and the loop list's in-use loop. Logger write failures are passed on to setSaveError.
 */
#include "ui/playback/PracticeLogFeed.h"

#include "ui/playback/DrillControl.h"
#include "ui/playback/PlayerEngine.h"
#include "ui/playback/SavedLoopList.h"
#include "playback/PlaybackEngine.h"

#include <algorithm>

namespace karvel {

PracticeLogFeed::PracticeLogFeed(PracticeMemory& memory, PlayerEngine& engine, SavedLoopList& loops, DrillControl& drill,
                                 QObject* parent)
    : SavingController(parent), m_engine(engine), m_loops(loops), m_logger(memory)
{
    // The playing state is followed only when the engine has controls.
    if (playback::PlaybackEngine* controls = m_engine.controls())
        connect(controls, &playback::PlaybackEngine::isPlayingChanged, this,
                [this, controls] { m_logger.setPlaying(controls->isPlaying()); });
    connect(&drill, &DrillControl::passEnded, this, &PracticeLogFeed::logPass);
    connect(&m_logger, &PracticeLogger::writeFailed, this, &PracticeLogFeed::setSaveError);
}

void PracticeLogFeed::logPass(double trainerPercent)
{
    const playback::PlaybackEngine* controls = m_engine.controls();
    // The speed heard is the trainer's percent times the engine's rate, or 1.0 without controls.
    // For example, 80 at rate 1.25 gives 100, which is then clamped to the speed limits.
    const double heard = trainerPercent * (controls ? double(controls->rate()) : 1.0);
    m_logger.passEnded(m_loops.inUseLoopID(), std::clamp(heard, kMinimumSpeedPercent, kMaximumSpeedPercent));
}

} // namespace karvel
