/*
 * Converts between the player's DrillSetup and the stored DrillOptions, and keeps one record per
 * saved loop plus one for the song's own A–B. Changes from DrillControl are batched by a
 * single-shot timer. They are written for the loop that was in use when they were made. Switching
 * track, taking a loop or changing loop first writes whatever is pending for the old one. Loading
 * a setup into the drill sets m_isApplying, so the setupChanged it causes is not saved back.
 */
#include "ui/playback/DrillOptionsMemory.h"

#include "ui/playback/DrillControl.h"
#include "ui/playback/SavedLoopList.h"
#include "practice/PracticeMemory.h"

#include <algorithm>

namespace karvel {

namespace {

// These are the values of the stored `after` field; any other value reads as stopping after the
// last pass.
const QString stopAfterLastPass = QStringLiteral("stop");
const QString playOnAfterLastPass = QStringLiteral("playOn");

double trainerPercent(double percent)
{
    return std::clamp(percent, DrillControl::kLowestTrainerPercent, DrillControl::kHighestTrainerPercent);
}

} // namespace

DrillSetup drillSetupFrom(const DrillOptions& options)
{
    // Another machine may keep values wider than the player's controls offer.
    DrillSetup setup;
    // Only the passes, the count-in tempo and the trainer's start, target and every-passes are
    // bounded on the way in, and the pass counts only from above.
    setup.passes = std::min(options.repeats, DrillSetup::kMostPasses);
    setup.playOnAfterLastPass = options.after == playOnAfterLastPass;
    setup.gapSeconds = options.gapSeconds;
    setup.echoGap = options.echoGap;
    setup.countInClicks = options.countInClicks;
    setup.countInEveryPass = !options.countInFirstOnly;
    // A stored count-in tempo of 0 means the song's tempo and leaves countInBpm at its default.
    // Any other value is clamped, so 500 becomes 300.
    setup.countInAtSongTempo = options.countInBpm == 0;
    if (!setup.countInAtSongTempo)
        setup.countInBpm = std::clamp(options.countInBpm, DrillSetup::kSlowestBpm, DrillSetup::kFastestBpm);
    setup.trainerOn = options.trainer.enabled;
    setup.trainerStartPercent = trainerPercent(options.trainer.startPercent);
    setup.trainerStepPercent = options.trainer.stepPercent;
    setup.trainerEveryPasses = std::min(options.trainer.everyPasses, DrillSetup::kMostPasses);
    setup.trainerTargetPercent = trainerPercent(options.trainer.targetPercent);
    return setup;
}

DrillOptions drillOptionsFrom(const DrillSetup& setup, DrillOptions kept)
{
    kept.repeats = setup.passes;
    kept.after = setup.playOnAfterLastPass ? playOnAfterLastPass : stopAfterLastPass;
    kept.gapSeconds = setup.gapSeconds;
    kept.echoGap = setup.echoGap;
    kept.countInClicks = setup.countInClicks;
    kept.countInFirstOnly = !setup.countInEveryPass;
    // The chosen set tempo is not stored while the song's tempo is in use.
    kept.countInBpm = setup.countInAtSongTempo ? 0 : setup.countInBpm;
    kept.trainer = {setup.trainerOn, setup.trainerStartPercent, setup.trainerStepPercent, setup.trainerEveryPasses,
                    setup.trainerTargetPercent};
    return kept;
}

DrillOptionsMemory::DrillOptionsMemory(DrillControl& drill, SavedLoopList& loops, QObject* parent)
    : SavingController(parent), m_drill(drill), m_loops(loops)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, &DrillOptionsMemory::saveNow);
    connect(&m_drill, &DrillControl::setupChanged, this, &DrillOptionsMemory::noteChange);
    connect(&m_loops, &SavedLoopList::loopTaken, this, [this](const QUuid& loopID) { takeOptionsOf(loopID); });
}

void DrillOptionsMemory::setMemory(PracticeMemory* memory)
{
    m_memory = memory;
}

void DrillOptionsMemory::setTrack(const QUuid& trackID)
{
    // The pending change is written before m_trackID changes, because saveNow files it under the
    // current track.
    saveNow();
    m_trackID = trackID;
    takeOptionsOf(std::nullopt);
}

void DrillOptionsMemory::takeOptionsOf(const std::optional<QUuid>& loopID)
{
    if (!m_memory || m_trackID.isNull())
        return;
    // Pending edits belong to the setup about to be replaced, so they are written out first.
    saveNow();
    const QUuid id = loopID ? drillOptionsIDFor(*loopID) : songDrillOptionsIDFor(m_trackID);
    const std::optional<DrillOptions> stored = m_memory->drillOptionsStore().find(id);
    // When nothing is stored, the drill keeps its current setup.
    if (!stored)
        return;
    m_isApplying = true;
    m_drill.setSetup(drillSetupFrom(*stored));
    m_isApplying = false;
}

void DrillOptionsMemory::noteChange()
{
    if (m_isApplying || !m_memory || m_trackID.isNull())
        return;
    const std::optional<QUuid> loopID = m_loops.inUseLoopID();
    // A change on a different loop from the pending one flushes the pending change first, so each
    // loop keeps only its own edits.
    if (loopID != m_changedLoopID)
        saveNow();
    m_changedLoopID = loopID;
    m_pendingSetup = m_drill.setup();
    m_hasPendingChange = true;
    // Restarting the timer on each change means a run of changes is written once, kSaveDelay after
    // its last step.
    m_saveTimer.start();
}

void DrillOptionsMemory::saveNow()
{
    m_saveTimer.stop();
    if (!m_hasPendingChange || !m_memory)
        return;
    m_hasPendingChange = false;
    // drillOptions supplies the existing record for this track and loop, and drillOptionsFrom
    // keeps that record's other fields.
    const DrillOptions options = drillOptionsFrom(m_pendingSetup, m_memory->drillOptions(m_trackID, m_changedLoopID));
    saveChange([&] { m_memory->setDrillOptions(options); });
}

} // namespace karvel
