/*
 * Keeps each song's player settings in PracticeMemory. Engine changes restart a single-shot timer,
 * and saveNow writes the engine's state, position and in-use loop when they differ from what is
 * stored. trackLoaded brings a song's stored settings, place and last loop back, and trackClosing
 * saves before forgetting the track. All of this happens only while isKeeping holds, and
 * m_isApplying stops restored values from scheduling a save of themselves.
 */
#include "ui/playback/SongSettingsMemory.h"

#include "ui/playback/MusicTime.h"
#include "ui/playback/PlayerEngine.h"
#include "ui/playback/SavedLoopList.h"
#include "ui/playback/SongMemorySwitch.h"
#include "playback/PlaybackEngine.h"
#include "practice/PracticeMemory.h"

#include <algorithm>

namespace karvel {

namespace {

// A place this near the end would open on silence: the song starts over instead.
constexpr double kEndMargin = 1;

// What the learner chose for the sound, apart from where the song was left.
bool soundDiffersFromDefaults(const TrackSettings& settings)
{
    // Identity, place, last loop and timestamp are reset to the defaults' values, so only the
    // sound settings decide the result.
    TrackSettings sound = settings;
    const TrackSettings defaults;
    sound.id = defaults.id;
    sound.trackID = defaults.trackID;
    sound.position = defaults.position;
    sound.lastLoopID = defaults.lastLoopID;
    sound.modifiedAt = defaults.modifiedAt;
    return sound != defaults;
}

} // namespace

SongSettingsMemory::SongSettingsMemory(PlayerEngine& engine, SavedLoopList& loops, UserDefaults& defaults, QObject* parent)
    : SavingController(parent), m_engine(engine), m_loops(loops), m_defaults(defaults)
{
    // Each change restarts the timer, so a burst of changes is written once, kSaveDelay after the
    // last one.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, &SongSettingsMemory::saveNow);
    if (playback::PlaybackEngine* controls = m_engine.controls()) {
        using Engine = playback::PlaybackEngine;
        // Every listed engine change, loop points included, restarts the save timer. EQ preset
        // names arrive through noteEqPreset instead.
        for (const auto changed : {&Engine::rateChanged, &Engine::pitchSemitonesChanged, &Engine::vocalCancelEnabledChanged,
                                   &Engine::channelModeChanged, &Engine::isNormalizedChanged, &Engine::reverbPresetChanged,
                                   &Engine::reverbMixChanged, &Engine::echoEnabledChanged, &Engine::echoMixChanged,
                                   &Engine::bandGainsChanged, &Engine::loopStartChanged, &Engine::loopEndChanged})
            connect(controls, changed, this, &SongSettingsMemory::scheduleSave);
    }
}

void SongSettingsMemory::setMemory(PracticeMemory* memory)
{
    m_memory = memory;
}

bool SongSettingsMemory::isKeeping() const
{
    return m_memory && !m_trackID.isNull() && !m_isHeld && SongMemorySwitch::isOnIn(m_defaults);
}

void SongSettingsMemory::setHeld(bool held)
{
    // Pending state is written before the hold starts, while isKeeping still allows it. Releasing
    // the hold writes nothing.
    if (held)
        saveNow();
    m_isHeld = held;
}

void SongSettingsMemory::scheduleSave()
{
    // Changes made by apply are ignored, so restoring a song does not write it straight back.
    if (!m_isApplying && isKeeping())
        m_saveTimer.start();
}

TrackSettings SongSettingsMemory::current() const
{
    TrackSettings settings;
    settings.trackID = m_trackID;
    // This is read without a null check; saveNow checks the controls before calling.
    const playback::PlaybackEngine* controls = m_engine.controls();
    settings.rate = controls->rate();
    settings.pitchSemitones = controls->pitchSemitones();
    settings.eqPreset = m_eqPreset;
    for (int band = 0; band < kEqualizerBandCount; ++band)
        settings.eqGains[size_t(band)] = m_engine.bandGain(band);
    settings.vocalCancel = controls->vocalCancelEnabled();
    // A mode or preset with no key keeps the TrackSettings default.
    settings.channel = channelKeys().value(int(controls->channelMode()), settings.channel);
    settings.normalize = controls->isNormalized();
    settings.reverb = reverbKeys().value(int(controls->reverbPreset()), settings.reverb);
    settings.reverbMix = controls->reverbMix();
    settings.echo = controls->echoEnabled();
    settings.echoMix = controls->echoMix();
    settings.position = std::max(0.0, musicTime(m_engine.currentTime(), m_engine.duration(), m_engine.isReversed()));
    settings.lastLoopID = m_loops.inUseLoopID();
    return settings;
}

void SongSettingsMemory::saveNow()
{
    m_saveTimer.stop();
    if (!isKeeping() || !m_engine.controls())
        return;
    TrackSettings settings = current();
    if (const std::optional<TrackSettings> stored = m_memory->trackSettings(m_trackID)) {
        // The stored id and timestamp are copied in so the comparison sees only content, and an
        // unchanged song is not rewritten.
        settings.id = stored->id;
        settings.modifiedAt = stored->modifiedAt;
        if (settings == *stored)
            return;
    }
    saveChange([&] { m_memory->setTrackSettings(settings); });
}

void SongSettingsMemory::trackClosing()
{
    saveNow();
    // Cleared after saving, so later saves find no track and skip.
    m_trackID = QUuid();
    setWasRestored(false);
}

void SongSettingsMemory::trackLoaded(const QUuid& trackID)
{
    m_trackID = trackID;
    // Cleared even when nothing is restored, so the previous song's preset name is never saved for
    // this one.
    m_eqPreset.clear();
    if (!isKeeping() || !m_engine.controls())
        return;
    const std::optional<TrackSettings> stored = m_memory->trackSettings(trackID);
    if (!stored)
        return;
    apply(*stored);
    const double duration = m_engine.duration();
    // A place at 0, or within kEndMargin of the end, is not restored. The stored music time goes
    // through musicTime for the current direction.
    if (stored->position > 0 && stored->position < duration - kEndMargin)
        m_engine.seek(musicTime(stored->position, duration, m_engine.isReversed()));
    // takeLoop is false when the song no longer has that loop, and then the loop counts as not
    // restored.
    const bool loopTaken = stored->lastLoopID && m_loops.takeLoop(*stored->lastLoopID);
    setWasRestored(loopTaken || soundDiffersFromDefaults(*stored));
}

void SongSettingsMemory::apply(const TrackSettings& settings)
{
    m_isApplying = true;
    playback::PlaybackEngine* controls = m_engine.controls();
    m_engine.setRate(settings.rate);
    m_engine.setPitchSemitones(settings.pitchSemitones);
    const int preset = int(m_engine.presetNames().indexOf(settings.eqPreset));
    // A known preset name is applied by its index. An empty or unknown name falls back to the
    // stored band gains, and the name is dropped.
    if (!settings.eqPreset.isEmpty() && preset >= 0) {
        m_engine.applyPreset(preset);
        m_eqPreset = settings.eqPreset;
    } else {
        for (int band = 0; band < kEqualizerBandCount; ++band)
            m_engine.setBandGain(band, settings.eqGains[size_t(band)]);
        m_eqPreset.clear();
    }
    controls->setVocalCancelEnabled(settings.vocalCancel);
    // An unknown key makes indexOf return −1, which is clamped to the first mode or preset.
    controls->setChannelMode(playback::ChannelMode(std::max(0, int(channelKeys().indexOf(settings.channel)))));
    controls->setNormalized(settings.normalize);
    controls->setReverbPreset(playback::ReverbPresetOption(std::max(0, int(reverbKeys().indexOf(settings.reverb)))));
    controls->setReverbMix(float(settings.reverbMix));
    controls->setEchoEnabled(settings.echo);
    controls->setEchoMix(float(settings.echoMix));
    m_isApplying = false;
    emit applied();
}

void SongSettingsMemory::noteEqPreset(const QString& name)
{
    m_eqPreset = name;
    scheduleSave();
}

void SongSettingsMemory::setWasRestored(bool restored)
{
    if (restored == m_wasRestored)
        return;
    m_wasRestored = restored;
    emit wasRestoredChanged();
}

void SongSettingsMemory::dismissNotice()
{
    setWasRestored(false);
}

void SongSettingsMemory::resetToDefaults()
{
    if (!m_engine.controls())
        return;
    apply(TrackSettings{});
    // The loop is cleared as well, and the defaults are then saved if the song is being kept.
    m_engine.setLoop(std::nullopt, std::nullopt);
    setWasRestored(false);
    saveNow();
}

} // namespace karvel
