/*
 * Puts the owned playback engine behind the transport, drill and sound-control calls the player
 * uses, mostly as straight forwards with double-to-float conversion. load turns the engine's
 * asynchronous load into a single callback that carries an error text or nothing. The
 * set...Handler methods connect callbacks to the engine's Qt signals with the engine as context,
 * so the callbacks stop once the engine is destroyed. The name lists follow the order of the
 * engine's own lists, so an index from presetNames is the index that applyPreset takes.
 */
#include "ui/playback/EngineAdapter.h"

#include "playback/PlaybackEngine.h"

#include <QFutureWatcher>

namespace karvel {

EngineAdapter::EngineAdapter(std::unique_ptr<playback::PlaybackEngine> engine) : m_engine(std::move(engine)) {}

EngineAdapter::~EngineAdapter() = default;

void EngineAdapter::load(const QString& path, LoadDone done)
{
    // The watcher is parented to the engine, so it is destroyed with the engine. Using the engine
    // as the connection's context also keeps `done` from running after the engine is gone.
    auto* watcher = new QFutureWatcher<void>(m_engine.get());
    QObject::connect(watcher, &QFutureWatcher<void>::finished, m_engine.get(), [watcher, done = std::move(done)] {
        // deleteLater lets the watcher outlive this slot, which still reads its future below.
        watcher->deleteLater();
        QFuture<void> future = watcher->future();
        try {
            future.waitForFinished(); // rethrows the load's error
        } catch (const Error& error) {
            // The project's Error supplies its description; any other standard exception supplies
            // its what() text.
            done(error.description());
            return;
        } catch (const std::exception& error) {
            done(QString::fromUtf8(error.what()));
            return;
        }
        // A superseded load ends cancelled without an error; the newer load reports instead.
        if (!future.isCanceled())
            done(std::nullopt);
    });
    // The future is set only after connecting, so a load that has already finished still reaches
    // the slot.
    watcher->setFuture(m_engine->load(path));
}

void EngineAdapter::play() { m_engine->play(); }
void EngineAdapter::pause() { m_engine->pause(); }
void EngineAdapter::stop() { m_engine->stop(); }
void EngineAdapter::seek(double seconds) { m_engine->seek(seconds); }
double EngineAdapter::currentTime() const { return m_engine->currentTime(); }
double EngineAdapter::duration() const { return m_engine->duration(); }
bool EngineAdapter::isPlaying() const { return m_engine->isPlaying(); }
bool EngineAdapter::isReversed() const { return m_engine->isReversed(); }
std::optional<double> EngineAdapter::loopStart() const { return m_engine->loopStart(); }
std::optional<double> EngineAdapter::loopEnd() const { return m_engine->loopEnd(); }

void EngineAdapter::setLoop(std::optional<double> start, std::optional<double> end)
{
    // Start and end are set one after the other; passing std::nullopt for both is how the loop is
    // cleared.
    m_engine->setLoopStart(start);
    m_engine->setLoopEnd(end);
}

void EngineAdapter::setNowPlaying(const QString& title, const std::optional<QString>& artist)
{
    m_engine->setNowPlayingTitle(title);
    m_engine->setNowPlayingArtist(artist);
    // The engine is told to refresh only once both title and artist are set.
    m_engine->updateNowPlayingInfo();
}

void EngineAdapter::setCallbacks(Callbacks callbacks)
{
    // These replace whatever callbacks the engine held before.
    m_engine->onDidFinishPlaying = std::move(callbacks.didFinishPlaying);
    m_engine->onRequestNextTrack = std::move(callbacks.requestNextTrack);
    m_engine->onRequestPreviousTrack = std::move(callbacks.requestPreviousTrack);
}

QFuture<QString> EngineAdapter::exportSection(double start, double end)
{
    return m_engine->exportSection(start, end);
}

// The adapter keeps ownership; the pointer is valid only while the adapter lives.
playback::PlaybackEngine* EngineAdapter::controls() { return m_engine.get(); }
void EngineAdapter::setRate(double rate) { m_engine->setRate(float(rate)); }
void EngineAdapter::setPitchSemitones(double semitones) { m_engine->setPitchSemitones(float(semitones)); }
QList<float> EngineAdapter::peaks(int count) { return m_engine->peaks(count); }

void EngineAdapter::setDrill(std::optional<dsp::Drill> drill)
{
    m_engine->setDrill(std::move(drill));
}

int EngineAdapter::drillPass() const
{
    return m_engine->drillPass();
}

double EngineAdapter::drillSpeedPercent() const
{
    return m_engine->drillSpeedPercent();
}

void EngineAdapter::setDrillPassChangedHandler(std::function<void()> handler)
{
    // Each call adds a connection rather than replacing an earlier handler.
    QObject::connect(m_engine.get(), &playback::PlaybackEngine::drillPassChanged, m_engine.get(), std::move(handler));
}

void EngineAdapter::setDrillStoppedHandler(std::function<void()> handler)
{
    QObject::connect(m_engine.get(), &playback::PlaybackEngine::drillStopped, m_engine.get(), std::move(handler));
}

void EngineAdapter::setPeaksChangedHandler(std::function<void()> handler)
{
    QObject::connect(m_engine.get(), &playback::PlaybackEngine::peaksChanged, m_engine.get(), std::move(handler));
}

void EngineAdapter::setLoopChangedHandler(std::function<void()> handler)
{
    playback::PlaybackEngine* engine = m_engine.get();
    // The same handler is copied into all four connections, for loop start, loop end, direction
    // and duration changes.
    for (const auto signal : {&playback::PlaybackEngine::loopStartChanged, &playback::PlaybackEngine::loopEndChanged,
                              &playback::PlaybackEngine::isReversedChanged, &playback::PlaybackEngine::durationChanged})
        QObject::connect(engine, signal, engine, handler);
}

QStringList EngineAdapter::presetNames() const
{
    QStringList names;
    for (const playback::EQPreset& preset : playback::EQPreset::presets())
        names.append(preset.name);
    return names;
}

QStringList EngineAdapter::channelModeNames() const
{
    QStringList names;
    for (playback::ChannelMode mode : playback::allChannelModes())
        names.append(playback::rawValue(mode));
    return names;
}

QStringList EngineAdapter::reverbPresetNames() const
{
    QStringList names;
    for (playback::ReverbPresetOption option : playback::allReverbPresetOptions())
        names.append(playback::rawValue(option));
    return names;
}

void EngineAdapter::applyPreset(int index)
{
    const auto& presets = playback::EQPreset::presets();
    // An index outside the preset list is ignored.
    if (index >= 0 && size_t(index) < presets.size())
        m_engine->applyPreset(presets[size_t(index)]);
}

// Band gains are doubles here and floats in the engine.
double EngineAdapter::bandGain(int band) const { return m_engine->bandGain(band); }
void EngineAdapter::setBandGain(int band, double gain) { m_engine->setBandGain(band, float(gain)); }

} // namespace karvel
