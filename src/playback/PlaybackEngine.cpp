#include "playback/PlaybackEngine.h"

#include "playback/BackgroundTask.h"
#include "shared/CacheDirectory.h"
#include "shared/UserDefaults.h"
#include "shared/Uuid.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <thread>
#include <utility>

namespace karvel::playback {

namespace {

constexpr int kPollIntervalMs = 100;
// How often a seek into what is still being decoded looks whether it can be heard yet.
constexpr int kSeekWaitIntervalMs = 5;
constexpr int kReleaseDelayMs = 100;
// How far ahead of the audio thread a new pitch is primed: time for the priming here and for the
// device's next callback. A new speed is not delayed: it is primed where the audio thread is, and
// if that has moved on meanwhile, the audio thread starts the stretcher itself.
constexpr double kPitchSwitchLeadSeconds = 0.15;

// Seconds to a frame, truncated toward zero as the frame arithmetic of the player expects.
dsp::FramePosition truncatedFrame(double seconds, double sampleRate)
{
    const double frames = seconds * sampleRate;
    if (std::isnan(frames))
        return 0;
    constexpr double limit = double(std::int64_t(1) << 62);
    return dsp::FramePosition(std::clamp(frames, -limit, limit));
}

// The platform's band gain range; the stored gain itself is kept as given.
float nodeBandGain(float gainDb)
{
    return std::isfinite(gainDb) ? std::clamp(gainDb, -96.0f, 24.0f) : 0.0f;
}

// The memory a long track may hold before the rest of it goes to a file ("playback.residentBudgetMB").
constexpr double kDefaultResidentBudgetMegabytes = 1024;
constexpr double kSmallestResidentBudgetMegabytes = 64;

SampleStorage defaultSampleStorage()
{
    SampleStorage storage;
    const double megabytes = UserDefaults::standard().doubleValue(QStringLiteral("playback.residentBudgetMB"),
                                                                  kDefaultResidentBudgetMegabytes);
    if (std::isfinite(megabytes))
        storage.residentBudgetBytes = std::size_t(std::max(megabytes, kSmallestResidentBudgetMegabytes) * 1024 * 1024);
    storage.folder = cacheDirectory().toStdString();
    return storage;
}

} // namespace

PlaybackEngine::PlaybackEngine(QObject* parent)
    : PlaybackEngine(Dependencies{createAudioOutput(), decodeWithMediaServices}, parent)
{
}

PlaybackEngine::PlaybackEngine(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_output(std::move(dependencies.output))
    , m_decoder(std::move(dependencies.decoder))
    , m_storage(dependencies.storage.value_or(defaultSampleStorage()))
{
    // Sample files are unnamed while in use; a crash at the wrong moment may leave a named one.
    if (!m_storage.folder.empty())
        dsp::SampleMapping::removeLeftovers(m_storage.folder);
    m_pollTimer.setInterval(kPollIntervalMs);
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_pollTimer, &QTimer::timeout, this, &PlaybackEngine::tick);
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(kReleaseDelayMs);
    connect(&m_releaseTimer, &QTimer::timeout, this, [this] { m_scheduler->releaseRetired(); });
    m_progressTimer.setInterval(kPollIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &PlaybackEngine::followLoading);
    m_seekWaitTimer.setInterval(kSeekWaitIntervalMs);
    connect(&m_seekWaitTimer, &QTimer::timeout, this, [this] {
        if (m_awaitedSeek && m_track.loader->isReadyAround(sourceFrame(truncatedFrame(*m_awaitedSeek, m_sampleRate))))
            publishAwaitedSeek();
    });

    rebuildGraph(m_output->sampleRate());
}

PlaybackEngine::~PlaybackEngine()
{
    if (m_loadCancelled)
        m_loadCancelled->store(true);
    m_output->stop();
}

// ---- loading ----

QFuture<void> PlaybackEngine::load(const QString& path)
{
    stop();
    if (m_loadCancelled)
        m_loadCancelled->store(true);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_loadCancelled = cancelled;
    const std::uint64_t ticket = ++m_loadTicket;
    auto fraction = std::make_shared<std::atomic<double>>(0.0);
    m_loadFraction = fraction;
    m_seekAfterLoad.reset();
    setLoadProgress(0);
    m_trackOnItsWay = true;
    setLoading(true);
    m_progressTimer.start();

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<LoadOutcome> work = runInBackground([path, playableRate = m_output->playableRates(), decoder = m_decoder,
                                                 storage = m_storage, cancelled, fraction] {
        LoadOutcome outcome;
        try {
            outcome.track = loadTrack(path, playableRate, decoder, [cancelled, fraction](double done) {
                fraction->store(done);
                return !cancelled->load();
            }, storage);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    auto* watcher = new QFutureWatcher<LoadOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, promise] {
        finishLoad(ticket, watcher->result(), promise);
        watcher->deleteLater();
    });
    watcher->setFuture(work);
    return promise->future();
}

void PlaybackEngine::finishLoad(std::uint64_t ticket, const LoadOutcome& outcome,
                                const std::shared_ptr<QPromise<void>>& promise)
{
    if (ticket != m_loadTicket) {
        promise->future().cancel();
        promise->finish();
        return;
    }
    m_trackOnItsWay = false;
    const std::optional<double> seekAfterLoad = std::exchange(m_seekAfterLoad, std::nullopt);
    if (outcome.error) {
        m_progressTimer.stop();
        setLoading(false);
        setCurrentTime(0);
        promise->setException(outcome.error);
    } else {
        install(outcome.track);
        if (seekAfterLoad)
            seek(*seekAfterLoad);
        followLoading();
    }
    promise->finish();
}

void PlaybackEngine::followLoading()
{
    if (m_trackOnItsWay) {
        setLoadProgress(m_loadFraction->load());
        return;
    }
    if (!m_track.loader || m_track.loader->hasFinished()) {
        finishDecoding();
        return;
    }
    setLoadProgress(m_track.loader->fractionDone());
    m_cachedPeaksCount = -1;
    emit peaksChanged();
}

void PlaybackEngine::finishDecoding()
{
    m_progressTimer.stop();
    const dsp::BufferEffects before = bufferEffects();
    m_peakAmplitude = m_track.summary->peakAmplitude();
    m_cachedPeaksCount = -1;
    setDuration(double(m_track.source->frameCount()) / m_sampleRate);
    setLoadProgress(1.0);
    setLoading(false);
    // Normalising went by the loudest sample decoded so far; the whole track's peak takes over with
    // the cross-fade every change of the buffer effects gets.
    if (bufferEffects() != before && !m_awaitedSeek)
        rescheduleForBufferEffect();
    emit peaksChanged();
}

void PlaybackEngine::rebuildGraph(double sampleRate)
{
    m_output->stop();
    m_graph.reset();
    m_scheduler = std::make_unique<dsp::SegmentScheduler>(std::make_shared<dsp::GraphControls>());
    m_graph = std::make_unique<dsp::RenderGraph>(sampleRate, m_scheduler->sharedControls());
    writeNodeSettings();
    m_output->start(*m_graph);
}

void PlaybackEngine::writeNodeSettings()
{
    dsp::GraphControls& controls = m_scheduler->controls();
    controls.rate = nodeRate();
    controls.pitchCents = nodePitchCents();
    for (int band = 0; band < kBandCount; ++band)
        controls.bandGains[size_t(band)] = nodeBandGain(m_bandGains[size_t(band)]);
    controls.reverbMix = m_reverbMix;
    controls.echoEnabled = m_echoEnabled;
    controls.echoMix = m_echoMix;
    controls.clickEnabled = m_clickEnabled;
    controls.clickVolume = m_clickVolume;
    controls.playing = m_isPlaying;
    controls.volume = float(m_volume);
    applyReverb();
    writeLoopPoints();
}

void PlaybackEngine::install(const LoadedTrack& track)
{
    // A track at another rate gets a graph of its own rate: the device (or the sound server) converts.
    if (track.source->sampleRate != m_graph->sampleRate())
        rebuildGraph(track.source->sampleRate);
    // Stopping the old track's loader waits for the piece it is decoding: not on the main thread.
    if (m_track.loader)
        QThreadPool::globalInstance()->start([loader = std::move(m_track.loader)] {});
    m_track = track;
    m_beats.clear();
    m_downbeats.clear();
    m_sampleRate = track.source->sampleRate;
    m_peakAmplitude = track.summary->peakAmplitude();
    m_cachedPeaksCount = -1;
    m_cachedPeaks.clear();
    m_awaitedSeek.reset();
    m_seekWaitTimer.stop();
    setDuration(double(track.source->frameCount()) / m_sampleRate);
    setCurrentTime(0);
    writeLoopPoints();
    tellLoaderWhereTheListenerIs(0);
    // The drill counts afresh on the new track: a drill of its own, as the audio thread tells them apart.
    if (m_drill)
        m_drill = std::make_shared<const dsp::Drill>(*m_drill);
    m_drillStopped = false;
    setDrillPass(0);
    publishSegment(0, false);
}

dsp::FramePosition PlaybackEngine::sourceFrame(dsp::FramePosition frame) const
{
    return m_isReversed ? m_track.source->frameCount() - 1 - frame : frame;
}

void PlaybackEngine::tellLoaderWhereTheListenerIs(dsp::FramePosition frame)
{
    if (m_track.loader)
        m_track.loader->setListener(sourceFrame(frame), m_isReversed);
}

// ---- transport ----

dsp::BufferEffects PlaybackEngine::bufferEffects() const
{
    dsp::BufferEffects effects;
    effects.reversed = m_isReversed;
    effects.vocalCancel = m_vocalCancelEnabled;
    effects.isolation = m_channelMode == ChannelMode::leftOnly    ? dsp::ChannelIsolation::leftOnly
                        : m_channelMode == ChannelMode::rightOnly ? dsp::ChannelIsolation::rightOnly
                                                                  : dsp::ChannelIsolation::none;
    effects.gain = m_isNormalized ? dsp::normalizationGain(m_peakAmplitude) : 1.0f;
    return effects;
}

dsp::StretchSettings PlaybackEngine::nodeSettings() const
{
    return {nodeRate(), nodePitchCents()};
}

std::shared_ptr<const dsp::BeatFrames> PlaybackEngine::beatFrames() const
{
    if (m_beats.empty() || !m_track.source)
        return nullptr;
    auto frames = std::make_shared<dsp::BeatFrames>();
    frames->frames.reserve(m_beats.size());
    frames->bar.assign(m_beats.size(), false);
    for (int downbeat : m_downbeats) {
        if (downbeat >= 0 && size_t(downbeat) < m_beats.size())
            frames->bar[size_t(downbeat)] = true;
    }
    const double last = double(m_track.source->frameCount() - 1);
    for (double beat : m_beats)
        frames->frames.push_back(m_isReversed ? last - beat * m_sampleRate : beat * m_sampleRate);
    if (m_isReversed) {
        std::reverse(frames->frames.begin(), frames->frames.end());
        std::reverse(frames->bar.begin(), frames->bar.end());
    }
    return frames;
}

void PlaybackEngine::setBeatGrid(std::vector<double> beats, std::vector<int> downbeats)
{
    std::sort(beats.begin(), beats.end());
    m_beats = std::move(beats);
    m_downbeats = std::move(downbeats);
    rescheduleForBufferEffect();
}

void PlaybackEngine::setClickEnabled(bool enabled)
{
    if (enabled == m_clickEnabled)
        return;
    m_clickEnabled = enabled;
    m_scheduler->controls().clickEnabled = enabled;
    emit clickEnabledChanged();
}

void PlaybackEngine::setClickVolume(float volume)
{
    const float clamped = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : m_clickVolume;
    if (clamped == m_clickVolume)
        return;
    m_clickVolume = clamped;
    m_scheduler->controls().clickVolume = clamped;
    emit clickVolumeChanged();
}

void PlaybackEngine::publishSegment(dsp::FramePosition start, bool continueFromPlayhead, bool switchAtStart,
                                    bool startsDrill)
{
    dsp::Segment segment;
    segment.source = m_track.source;
    segment.stretchers = m_track.stretchers;
    segment.effects = bufferEffects();
    segment.start = start;
    segment.continueFromPlayhead = continueFromPlayhead;
    segment.switchAtStart = switchAtStart;
    segment.beats = beatFrames();
    segment.drill = m_drill;
    segment.startsDrill = startsDrill;
    // Where the audio thread will start is known (not so for a continuation): prime here, so it
    // never resets Rubber Band itself.
    const dsp::StretchSettings settings = playedSettings(startsDrill ? 1 : m_drillPass);
    if (!continueFromPlayhead && !settings.isIdentity())
        segment.primed = m_track.reserve->primedAt(segment.track(), start, settings);
    m_scheduler->publish(std::move(segment));
    m_releaseTimer.start();
}

void PlaybackEngine::publishStretchSwitch(double leadSeconds)
{
    if (!m_track.source || m_trackOnItsWay || m_awaitedSeek || playedSettings(m_drillPass).isIdentity())
        return;
    if (const dsp::Segment* pending = m_scheduler->pendingSegment(); pending && !pending->switchAtStart) {
        // Not taken yet: it stays what it is, primed for the new settings.
        publishSegment(pending->start, pending->continueFromPlayhead, false, pending->startsDrill);
        return;
    }
    const std::optional<double> rendered = m_scheduler->renderedPosition();
    if (!rendered)
        return;
    const double lead = m_isPlaying ? leadSeconds * m_sampleRate * double(playedSettings(m_drillPass).rate) : 0.0;
    const dsp::FramePosition start = dsp::FramePosition(std::floor(*rendered + lead));
    if (start < m_track.source->frameCount())
        publishSegment(start, false, true);
}

// ---- drills ----

void PlaybackEngine::setDrill(std::optional<dsp::Drill> drill)
{
    m_drill = drill ? std::make_shared<const dsp::Drill>(*drill) : nullptr;
    m_drillStopped = false;
    setDrillPass(0);
    emit drillChanged();
    // A track still on its way gets the drill with its first segment.
    if (!m_track.source || m_trackOnItsWay)
        return;
    if (m_drill && loopHolds())
        startDrill();
    else
        rescheduleForBufferEffect();
}

void PlaybackEngine::startDrill()
{
    m_drillStopped = false;
    m_awaitedSeek.reset();
    m_seekWaitTimer.stop();
    const dsp::FramePosition last = std::max<dsp::FramePosition>(0, m_track.source->frameCount() - 1);
    const dsp::FramePosition frame = std::clamp<dsp::FramePosition>(
        truncatedFrame(m_loopStart.value_or(0.0), m_sampleRate), 0, last);
    tellLoaderWhereTheListenerIs(frame);
    publishSegment(frame, false, false, true);
    setCurrentTime(double(frame) / m_sampleRate);
    emit seeked(m_currentTime);
    updateNowPlayingInfo();
}

double PlaybackEngine::drillSpeedPercent() const
{
    return m_drill ? 100 * m_drill->speedFactor(std::max(1, m_drillPass)) : 100.0;
}

dsp::StretchSettings PlaybackEngine::playedSettings(int pass) const
{
    return m_drill ? m_drill->settingsForPass(std::max(1, pass), nodeSettings()) : nodeSettings();
}

void PlaybackEngine::setDrillPass(int pass)
{
    if (pass == m_drillPass)
        return;
    m_drillPass = pass;
    emit drillPassChanged();
    updateNowPlayingInfo();
}

void PlaybackEngine::seek(double seconds)
{
    if (std::isnan(seconds))
        return;
    if (m_trackOnItsWay) {
        // Meant for the track on its way, not the one still in place.
        m_seekAfterLoad = seconds;
        setCurrentTime(std::max(0.0, seconds));
        return;
    }
    if (!m_track.source)
        return;
    m_drillStopped = false;
    const double target = std::max(0.0, std::min(m_duration, seconds));
    m_awaitedSeek = target;
    const dsp::FramePosition frame = truncatedFrame(target, m_sampleRate);
    tellLoaderWhereTheListenerIs(frame);
    // Not decoded there yet: what plays goes on until it is, rather than silence.
    if (m_track.loader && !m_track.loader->isReadyAround(sourceFrame(frame)))
        m_seekWaitTimer.start();
    else
        publishAwaitedSeek();
    setCurrentTime(target);
    emit seeked(target);
    updateNowPlayingInfo();
}

void PlaybackEngine::publishAwaitedSeek()
{
    m_seekWaitTimer.stop();
    const double target = *std::exchange(m_awaitedSeek, std::nullopt);
    const dsp::FramePosition last = m_track.source->frameCount() - 1;
    publishSegment(std::min(std::max<dsp::FramePosition>(last, 0), truncatedFrame(target, m_sampleRate)), false);
}

void PlaybackEngine::rescheduleForBufferEffect()
{
    // While loading, the track on its way is scheduled with the new effects when it arrives; a seek
    // still waiting for its sound is published with them.
    if (!m_track.source || m_trackOnItsWay || m_awaitedSeek)
        return;
    // Same time value, new processing; the audio thread continues from the frame it has reached.
    const dsp::FramePosition last = m_track.source->frameCount() - 1;
    const dsp::FramePosition frame = std::clamp<dsp::FramePosition>(truncatedFrame(m_currentTime, m_sampleRate), 0, last);
    // Reverse before the end is decoded: the new sound starts once it is there, as a seek's does.
    if (m_track.loader && !m_track.loader->isReadyAround(sourceFrame(frame))) {
        seek(m_currentTime);
        return;
    }
    publishSegment(frame, true);
    updateNowPlayingInfo();
}

void PlaybackEngine::play()
{
    if (!m_track.source)
        return;
    // A drill that has stopped after its last pass starts over.
    if (m_drillStopped)
        startDrill();
    m_scheduler->controls().playing = true;
    setPlaying(true);
    m_pollTimer.start();
    updateNowPlayingInfo();
}

void PlaybackEngine::pause()
{
    m_scheduler->controls().playing = false;
    setPlaying(false);
    m_pollTimer.stop();
    updateNowPlayingInfo();
}

void PlaybackEngine::togglePlayPause()
{
    if (m_isPlaying)
        pause();
    else
        play();
}

void PlaybackEngine::stop()
{
    m_awaitedSeek.reset();
    m_seekWaitTimer.stop();
    m_scheduler->controls().playing = false;
    m_scheduler->publish(dsp::Segment{});
    m_releaseTimer.start();
    setPlaying(false);
    m_pollTimer.stop();
    setCurrentTime(0);
    if (m_mediaControls)
        m_mediaControls->setNowPlaying(*this, std::nullopt);
}

void PlaybackEngine::refreshCurrentTime()
{
    // A seek waiting for its sound already shows where it goes.
    if (!m_track.source || m_awaitedSeek)
        return;
    if (const auto heard = m_scheduler->heardMark(m_output->playedFrames())) {
        setCurrentTime(std::clamp(heard->position / m_sampleRate, 0.0, m_duration));
        tellLoaderWhereTheListenerIs(dsp::FramePosition(heard->position));
        m_drillStopped = m_drill && heard->drillStopped;
        setDrillPass(m_drill ? heard->drillPass : 0);
    }
    m_scheduler->releaseRetired();
}

void PlaybackEngine::tick()
{
    if (m_awaitedSeek)
        return;
    const double before = m_currentTime;
    refreshCurrentTime();
    if (m_drillStopped) {
        pause();
        emit drillStopped();
        return;
    }
    // The audio thread wraps the loop itself: the clock going back is that jump, heard.
    if (m_loopEnd && m_currentTime < before)
        emit seeked(m_currentTime);
    // The audio thread wraps the loop on the exact frame; this catches a B point set behind the playhead.
    // A B point beyond the end loops at the end, as the end cannot be passed.
    if (loopHolds() && !drillPlaysOn() && m_currentTime >= std::min(*m_loopEnd, m_duration)) {
        seek(m_loopStart.value_or(0.0));
        return;
    }
    if (m_currentTime >= m_duration)
        finishPlaying();
}

bool PlaybackEngine::drillPlaysOn() const
{
    return m_drill && m_drill->passes != dsp::Drill::kEndless && m_drill->playOnAfterLastPass
        && m_drillPass >= m_drill->passes;
}

bool PlaybackEngine::loopHolds() const
{
    // A jump to a point at or past the end would only land on the end again: such a loop (one
    // carried over from a longer track) lets the track finish.
    return m_loopEnd && m_loopStart.value_or(0.0) < m_duration;
}

void PlaybackEngine::finishPlaying()
{
    m_scheduler->controls().playing = false;
    setPlaying(false);
    m_pollTimer.stop();
    if (onDidFinishPlaying)
        onDidFinishPlaying();
}

void PlaybackEngine::requestNextTrack()
{
    if (onRequestNextTrack)
        onRequestNextTrack();
}

void PlaybackEngine::requestPreviousTrack()
{
    if (onRequestPreviousTrack)
        onRequestPreviousTrack();
}

void PlaybackEngine::updateNowPlayingInfo()
{
    if (!m_mediaControls)
        return;
    NowPlayingInfo info;
    info.title = m_nowPlayingTitle;
    info.artist = m_nowPlayingArtist;
    info.duration = m_duration;
    info.elapsed = m_currentTime;
    // A trained drill is heard at its pass's share of the speed set.
    const double heardRate = double(m_rate) * drillSpeedPercent() / 100;
    info.rate = m_isPlaying ? heardRate : 0.0;
    info.defaultRate = heardRate;
    m_mediaControls->setNowPlaying(*this, info);
}

// ---- waveform and export ----

QList<float> PlaybackEngine::peaks(int count)
{
    if (!m_track.source || count <= 0)
        return {};
    if (count != m_cachedPeaksCount || m_isLoading) {
        const std::vector<float> values = m_track.summary->peaks(count);
        m_cachedPeaks = QList<float>(values.begin(), values.end());
        m_cachedPeaksCount = count;
    }
    return m_cachedPeaks;
}

QFuture<QString> PlaybackEngine::exportSection(double start, double end)
{
    const auto failed = [](PlaybackEngineError::Case why) {
        return failedFuture<QString>(std::make_exception_ptr(PlaybackEngineError(why)));
    };
    if (!m_track.source)
        return failed(PlaybackEngineError::Case::bufferAllocationFailed);
    const dsp::FramePosition total = m_track.source->frameCount();
    const dsp::FramePosition first = std::max<dsp::FramePosition>(0, truncatedFrame(start, m_sampleRate));
    const dsp::FramePosition last = std::min(truncatedFrame(end, m_sampleRate), total);
    if (first >= last)
        return failed(PlaybackEngineError::Case::emptySection);

    const QString path = QDir(QDir::tempPath()).filePath(uuidText(makeUuid()) + QStringLiteral(".caf"));
    return runInBackground([source = m_track.source, loader = m_track.loader, first, last, path] {
        // A section not decoded yet is waited for: the loader gets to every part of the track.
        while (source->readableFrom(first, last - first) < last - first && !loader->hasFinished())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const dsp::FramePosition end = std::min(last, source->frameCount());
        if (first >= end)
            throw PlaybackEngineError(PlaybackEngineError::Case::emptySection);
        media::AudioBuffer section;
        section.sampleRate = source->sampleRate;
        try {
            for (int c = 0; c < source->channelCount(); ++c)
                section.channels.emplace_back(source->channel(c) + first, source->channel(c) + end);
        } catch (const std::bad_alloc&) {
            throw PlaybackEngineError(PlaybackEngineError::Case::bufferAllocationFailed);
        }
        media::writeCafFloat32(path, section, 0, end - first);
        return path;
    });
}

// ---- equaliser and reverb ----

float PlaybackEngine::bandGain(int band) const
{
    return band >= 0 && band < kBandCount ? m_bandGains[size_t(band)] : 0.0f;
}

void PlaybackEngine::setBandGain(int band, float gainDb)
{
    if (band < 0 || band >= kBandCount)
        return;
    m_scheduler->controls().bandGains[size_t(band)] = nodeBandGain(gainDb);
    if (m_bandGains[size_t(band)] == gainDb)
        return;
    m_bandGains[size_t(band)] = gainDb;
    emit bandGainsChanged();
}

void PlaybackEngine::applyPreset(const EQPreset& preset)
{
    for (size_t i = 0; i < preset.gains.size(); ++i)
        setBandGain(int(i), preset.gains[i]);
}

void PlaybackEngine::applyReverb()
{
    dsp::GraphControls& controls = m_scheduler->controls();
    if (m_reverbPreset == ReverbPresetOption::off) {
        controls.reverbRoom = dsp::GraphControls::kReverbOff;
        return;
    }
    const dsp::ReverbRoom room = [this] {
        switch (m_reverbPreset) {
        case ReverbPresetOption::smallRoom:
            return dsp::ReverbRoom::smallRoom;
        case ReverbPresetOption::room:
            return dsp::ReverbRoom::mediumRoom;
        case ReverbPresetOption::hall:
            return dsp::ReverbRoom::largeHall;
        case ReverbPresetOption::cathedral:
            return dsp::ReverbRoom::cathedral;
        default:
            return dsp::ReverbRoom::plate;
        }
    }();
    controls.reverbMix = m_reverbMix;
    controls.reverbRoom = int(room);
}

// ---- properties ----

float PlaybackEngine::nodeRate() const
{
    return std::isfinite(m_rate) ? std::min(4.0f, std::max(0.25f, m_rate)) : 1.0f;
}

float PlaybackEngine::nodePitchCents() const
{
    // The platform's time-pitch unit accepts two octaves either way.
    return std::isfinite(m_pitchSemitones) ? std::clamp(m_pitchSemitones * 100.0f, -2400.0f, 2400.0f) : 0.0f;
}

void PlaybackEngine::setRate(float rate)
{
    if (rate == m_rate)
        return;
    const bool wasIdentity = playedSettings(m_drillPass).isIdentity();
    m_rate = rate;
    // Speed glides inside a running stretcher; only the start of stretching needs a fresh one.
    if (wasIdentity)
        publishStretchSwitch(0.0);
    m_scheduler->controls().rate = nodeRate();
    emit rateChanged();
}

void PlaybackEngine::setPitchSemitones(float semitones)
{
    if (semitones == m_pitchSemitones)
        return;
    const float previousCents = nodePitchCents();
    m_pitchSemitones = semitones;
    // Published before the audio thread sees the new pitch, so it waits for the primed stretcher.
    if (nodePitchCents() != previousCents)
        publishStretchSwitch(kPitchSwitchLeadSeconds);
    m_scheduler->controls().pitchCents = nodePitchCents();
    emit pitchSemitonesChanged();
}

void PlaybackEngine::setVocalCancelEnabled(bool enabled)
{
    if (enabled == m_vocalCancelEnabled)
        return;
    m_vocalCancelEnabled = enabled;
    emit vocalCancelEnabledChanged();
    rescheduleForBufferEffect();
}

void PlaybackEngine::setChannelMode(ChannelMode mode)
{
    if (mode == m_channelMode)
        return;
    m_channelMode = mode;
    emit channelModeChanged();
    rescheduleForBufferEffect();
}

void PlaybackEngine::setReversed(bool reversed)
{
    if (reversed == m_isReversed)
        return;
    m_isReversed = reversed;
    emit isReversedChanged();
    // The loop is the passage the learner chose: it stays on that passage, heard the other way,
    // and so does the listener's place in the music.
    if (m_loopEnd && m_track.source && !m_trackOnItsWay) {
        carryLoopToTheOtherDirection();
        seek(m_duration - m_currentTime);
        return;
    }
    if (m_track.source && !m_trackOnItsWay) {
        tellLoaderWhereTheListenerIs(truncatedFrame(m_currentTime, m_sampleRate));
        tellLoaderAboutTheLoop();
    }
    rescheduleForBufferEffect();
}

void PlaybackEngine::carryLoopToTheOtherDirection()
{
    const dsp::FramePosition total = m_track.source->frameCount();
    const auto mirrored = [&](double seconds) {
        const dsp::FramePosition frame = std::clamp<dsp::FramePosition>(truncatedFrame(seconds, m_sampleRate), 0, total);
        // Half a frame in, so truncating it again lands on the mirrored frame itself.
        return (double(total - frame) + 0.5) / m_sampleRate;
    };
    const double start = mirrored(*m_loopEnd);
    const double end = mirrored(m_loopStart.value_or(0.0));
    m_loopStart = start;
    m_loopEnd = end;
    writeLoopPoints();
    emit loopStartChanged();
    emit loopEndChanged();
}

void PlaybackEngine::setNormalized(bool normalized)
{
    if (normalized == m_isNormalized)
        return;
    m_isNormalized = normalized;
    emit isNormalizedChanged();
    rescheduleForBufferEffect();
}

void PlaybackEngine::setReverbPreset(ReverbPresetOption preset)
{
    if (preset == m_reverbPreset)
        return;
    m_reverbPreset = preset;
    emit reverbPresetChanged();
    applyReverb();
}

void PlaybackEngine::setReverbMix(float mix)
{
    if (mix == m_reverbMix)
        return;
    m_reverbMix = mix;
    m_scheduler->controls().reverbMix = mix;
    emit reverbMixChanged();
}

void PlaybackEngine::setEchoEnabled(bool enabled)
{
    if (enabled == m_echoEnabled)
        return;
    m_echoEnabled = enabled;
    m_scheduler->controls().echoEnabled = enabled;
    emit echoEnabledChanged();
}

void PlaybackEngine::setEchoMix(float mix)
{
    if (mix == m_echoMix)
        return;
    m_echoMix = mix;
    m_scheduler->controls().echoMix = mix;
    emit echoMixChanged();
}

void PlaybackEngine::writeLoopPoints()
{
    dsp::GraphControls& controls = m_scheduler->controls();
    controls.loopStart = m_loopStart && !std::isnan(*m_loopStart)
        ? std::max<dsp::FramePosition>(0, truncatedFrame(*m_loopStart, m_sampleRate))
        : dsp::GraphControls::kNoLoop;
    controls.loopEnd = m_loopEnd && !std::isnan(*m_loopEnd)
        ? std::max<dsp::FramePosition>(0, truncatedFrame(*m_loopEnd, m_sampleRate))
        : dsp::GraphControls::kNoLoop;
    tellLoaderAboutTheLoop();
}

void PlaybackEngine::tellLoaderAboutTheLoop()
{
    if (!m_track.loader)
        return;
    const dsp::GraphControls& controls = *m_scheduler->sharedControls();
    const dsp::FramePosition start = controls.loopStart.load();
    const dsp::FramePosition end = controls.loopEnd.load();
    if (end == dsp::GraphControls::kNoLoop) {
        m_track.loader->setLoop(std::nullopt, std::nullopt);
        return;
    }
    const dsp::FramePosition first = start == dsp::GraphControls::kNoLoop ? 0 : start;
    const dsp::FramePosition total = m_track.source->frameCount();
    // The loader thinks in frames of the source, whichever way the track plays.
    if (m_isReversed)
        m_track.loader->setLoop(std::max<dsp::FramePosition>(total - std::min(end, total), 0), total - first);
    else
        m_track.loader->setLoop(first, end);
}

void PlaybackEngine::setLoopStart(std::optional<double> seconds)
{
    if (seconds == m_loopStart)
        return;
    m_loopStart = seconds;
    writeLoopPoints();
    emit loopStartChanged();
}

void PlaybackEngine::setLoopEnd(std::optional<double> seconds)
{
    if (seconds == m_loopEnd)
        return;
    m_loopEnd = seconds;
    writeLoopPoints();
    emit loopEndChanged();
}

QVariant PlaybackEngine::loopStartVariant() const
{
    return m_loopStart ? QVariant(*m_loopStart) : QVariant();
}

void PlaybackEngine::setLoopStartVariant(const QVariant& value)
{
    setLoopStart(value.isValid() && !value.isNull() ? std::optional<double>(value.toDouble()) : std::nullopt);
}

QVariant PlaybackEngine::loopEndVariant() const
{
    return m_loopEnd ? QVariant(*m_loopEnd) : QVariant();
}

void PlaybackEngine::setLoopEndVariant(const QVariant& value)
{
    setLoopEnd(value.isValid() && !value.isNull() ? std::optional<double>(value.toDouble()) : std::nullopt);
}

void PlaybackEngine::setNowPlayingTitle(const QString& title)
{
    if (title == m_nowPlayingTitle)
        return;
    m_nowPlayingTitle = title;
    emit nowPlayingTitleChanged();
}

void PlaybackEngine::setNowPlayingArtist(const std::optional<QString>& artist)
{
    m_nowPlayingArtist = artist;
}

void PlaybackEngine::setVolume(double volume)
{
    const double clamped = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : m_volume;
    if (clamped == m_volume)
        return;
    m_volume = clamped;
    m_scheduler->controls().volume = float(clamped);
    emit volumeChanged();
}

void PlaybackEngine::setPlaying(bool playing)
{
    if (playing == m_isPlaying)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void PlaybackEngine::setCurrentTime(double seconds)
{
    if (seconds == m_currentTime)
        return;
    m_currentTime = seconds;
    emit currentTimeChanged();
}

void PlaybackEngine::setDuration(double seconds)
{
    if (seconds == m_duration)
        return;
    m_duration = seconds;
    emit durationChanged();
}

void PlaybackEngine::setLoadProgress(double fraction)
{
    if (fraction == m_loadProgress)
        return;
    m_loadProgress = fraction;
    emit loadProgressChanged();
}

void PlaybackEngine::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

} // namespace karvel::playback
