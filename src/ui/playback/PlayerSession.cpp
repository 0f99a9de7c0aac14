/*
 * Builds one player screen's session around a single engine it owns, which the queue, loop, trim,
 * grid, saved-loop, marker, settings and drill components all reference. The queue's load signals
 * close every per-track component before a load and open them on the new track after. Visibility
 * starts or suspends the queue, and practice memory, when given, is attached to the remembering
 * components and detached if it closes first.
 */
#include "ui/playback/PlayerSession.h"

#include "ui/playback/EngineAdapter.h"
#include "ui/playback/MusicTime.h"
#include "library/Library.h"
#include "playback/PlaybackEngine.h"
#include "practice/PracticeMemory.h"
#include "shared/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace karvel {

namespace {

const QString proToolsKey = QStringLiteral("proToolsExpanded");

// A function-local static, so setEngineFactory and makeEngine share one factory without relying on
// global initialization order.
PlayerSession::EngineFactory& engineFactory()
{
    static PlayerSession::EngineFactory factory;
    return factory;
}

} // namespace

// Members initialize in declaration order, so m_engine is filled before the queue and the rest
// dereference it.
PlayerSession::PlayerSession(Library& library, PracticeMemory* practice, PlaybackRequest request,
                             std::unique_ptr<PlayerEngine> engine, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_engine(std::move(engine)), m_defaults(defaults),
      m_queue(library, *m_engine, std::move(request)), m_abLoop(*m_engine), m_trim(library, m_queue, *m_engine, *m_engine),
      m_song(library, m_queue, *m_engine, defaults), m_savedLoops(*m_engine), m_markers(*m_engine),
      m_songSettings(*m_engine, m_savedLoops, defaults), m_drill(*m_engine, *m_engine, [this] { return m_song.bpm(); }),
      m_drillOptions(m_drill, m_savedLoops),
      m_proToolsExpanded(defaults.boolValue(proToolsKey, false))
{
    m_savedLoops.setMemory(practice);
    m_markers.setMemory(practice);
    m_songSettings.setMemory(practice);
    m_drillOptions.setMemory(practice);
    if (practice) {
        m_practiceLog = std::make_unique<PracticeLogFeed>(*practice, *m_engine, m_savedLoops, m_drill);
        // The window may take the memory down before its players: what they hold is written first.
        connect(practice, &PracticeMemory::closing, this, &PlayerSession::releasePracticeMemory);
    }
    // Slots on one signal run in connection order: the pending A point is dropped, the song's
    // lists and settings close, then the drill is told.
    connect(&m_queue, &PlayerQueue::trackWillLoad, &m_abLoop, &ABLoopControl::clearPendingStart);
    connect(&m_queue, &PlayerQueue::trackWillLoad, this, &PlayerSession::closeTrack);
    connect(&m_queue, &PlayerQueue::trackWillLoad, &m_drill, &DrillControl::trackWillLoad);
    connect(&m_queue, &PlayerQueue::trackLoaded, this, &PlayerSession::openTrack);
    connect(&m_queue, &PlayerQueue::isLoadingChanged, this, &PlayerSession::refreshPeaks);
    connect(&m_savedLoops, &SavedLoopList::loopTaken, &m_abLoop, &ABLoopControl::clearPendingStart);
    connect(&m_songSettings, &SongSettingsMemory::applied, this, &PlayerSession::noteBandGainsChanged);
    m_engine->setPeaksChangedHandler([this] { refreshPeaks(); });
    m_engine->setLoopChangedHandler([this] {
        m_abLoop.noteEngineChanged();
        m_savedLoops.noteEngineChanged();
        m_markers.noteEngineChanged();
    });
}

// Settings and drill options are written before the queue stops the engine; members are then
// destroyed in reverse order, the engine last.
PlayerSession::~PlayerSession()
{
    m_songSettings.trackClosing();
    m_drillOptions.saveNow();
    m_queue.finish();
}

// Does the destructor's saves, then drops the log and sets each component's memory to null.
void PlayerSession::releasePracticeMemory()
{
    m_songSettings.trackClosing();
    m_drillOptions.saveNow();
    m_practiceLog.reset();
    m_savedLoops.setMemory(nullptr);
    m_markers.setMemory(nullptr);
    m_songSettings.setMemory(nullptr);
    m_drillOptions.setMemory(nullptr);
}

void PlayerSession::openTrack()
{
    const QUuid id = m_queue.currentTrack() ? m_queue.currentTrack()->id : QUuid();
    m_savedLoops.setTrack(id);
    m_markers.setTrack(id);
    // Before the remembered settings, so that a loop they bring back brings its own options.
    m_drillOptions.setTrack(id);
    m_songSettings.trackLoaded(id);
    if (m_practiceLog)
        m_practiceLog->setTrack(id);
}

void PlayerSession::closeTrack()
{
    m_songSettings.trackClosing();
    m_drillOptions.setTrack({});
    m_savedLoops.setTrack({});
    m_markers.setTrack({});
    if (m_practiceLog)
        m_practiceLog->setTrack({});
}

void PlayerSession::setEngineFactory(EngineFactory factory)
{
    engineFactory() = std::move(factory);
}

std::unique_ptr<PlayerEngine> PlayerSession::makeEngine()
{
    // An installed factory wins; otherwise an EngineAdapter wraps a new PlaybackEngine.
    if (engineFactory())
        return engineFactory()();
    return std::make_unique<EngineAdapter>(std::make_unique<playback::PlaybackEngine>());
}

void PlayerSession::setProToolsExpanded(bool expanded)
{
    if (expanded == m_proToolsExpanded)
        return;
    m_proToolsExpanded = expanded;
    m_defaults.setValue(proToolsKey, expanded);
    emit proToolsExpandedChanged();
}

void PlayerSession::setShown(bool shown)
{
    if (shown == m_isShown)
        return;
    m_isShown = shown;
    if (shown) {
        m_songSettings.setHeld(false);
        m_queue.start();
        // A resume only seeks and never changes isLoading, so the waveform is refreshed here.
        refreshPeaks();
    } else {
        m_songSettings.setHeld(true);
        m_queue.suspend();
    }
    emit isShownChanged();
}

void PlayerSession::applyPreset(int index)
{
    m_engine->applyPreset(index);
    // An index past the names records an empty preset name, as QStringList::value returns a
    // default string.
    m_songSettings.noteEqPreset(presetNames().value(index));
    noteBandGainsChanged();
}

void PlayerSession::setBandGain(int band, double gain)
{
    m_engine->setBandGain(band, gain);
    // A hand-set band no longer matches a named preset, so the name is cleared.
    m_songSettings.noteEqPreset({});
    noteBandGainsChanged();
}

void PlayerSession::noteBandGainsChanged()
{
    // Gains are read through a method, not a property, so bindings re-read them when this counter
    // changes.
    ++m_bandGainRevision;
    emit bandGainsChanged();
}

void PlayerSession::seekToMusicFraction(double fraction)
{
    const double duration = m_engine->duration();
    // Nothing happens with no duration or a NaN or infinite fraction; otherwise, on a 200 s track,
    // 0.25 becomes 50 s before musicTime maps it with the reverse flag.
    if (duration <= 0 || !std::isfinite(fraction))
        return;
    m_queue.seek(musicTime(std::clamp(fraction, 0.0, 1.0) * duration, duration, m_engine->isReversed()));
}

void PlayerSession::refreshPeaks()
{
    // Skipped mid-load; the isLoadingChanged connection calls it again when loading ends.
    if (m_queue.isLoading())
        return;
    QList<float> peaks = m_engine->peaks(kWaveformBars);
    // Equal peaks emit nothing, so repeated decode callbacks repaint only when the waveform
    // changes.
    if (peaks == m_peaks)
        return;
    m_peaks = std::move(peaks);
    emit peaksChanged();
}

} // namespace karvel
