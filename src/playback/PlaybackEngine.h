#pragma once

#include "playback/dsp/RenderGraph.h"
#include "playback/dsp/SegmentScheduler.h"
#include "playback/AudioOutput.h"
#include "playback/LoadedTrack.h"
#include "playback/MediaControls.h"
#include "playback/PlaybackTypes.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace karvel::playback {

// Plays one track at a time with the practice effects. Lives on the main thread; the audio
// device's thread only sees the render graph, through atomics and published segments.
class PlaybackEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(float rate READ rate WRITE setRate NOTIFY rateChanged)
    Q_PROPERTY(float pitchSemitones READ pitchSemitones WRITE setPitchSemitones NOTIFY pitchSemitonesChanged)
    Q_PROPERTY(bool vocalCancelEnabled READ vocalCancelEnabled WRITE setVocalCancelEnabled NOTIFY vocalCancelEnabledChanged)
    Q_PROPERTY(karvel::playback::ChannelMode channelMode READ channelMode WRITE setChannelMode NOTIFY channelModeChanged)
    Q_PROPERTY(bool isReversed READ isReversed WRITE setReversed NOTIFY isReversedChanged)
    Q_PROPERTY(bool isNormalized READ isNormalized WRITE setNormalized NOTIFY isNormalizedChanged)
    Q_PROPERTY(karvel::playback::ReverbPresetOption reverbPreset READ reverbPreset WRITE setReverbPreset NOTIFY reverbPresetChanged)
    Q_PROPERTY(float reverbMix READ reverbMix WRITE setReverbMix NOTIFY reverbMixChanged)
    Q_PROPERTY(bool echoEnabled READ echoEnabled WRITE setEchoEnabled NOTIFY echoEnabledChanged)
    Q_PROPERTY(float echoMix READ echoMix WRITE setEchoMix NOTIFY echoMixChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QVariant loopStart READ loopStartVariant WRITE setLoopStartVariant NOTIFY loopStartChanged)
    Q_PROPERTY(QVariant loopEnd READ loopEndVariant WRITE setLoopEndVariant NOTIFY loopEndChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double loadProgress READ loadProgress NOTIFY loadProgressChanged)
    Q_PROPERTY(QString nowPlayingTitle READ nowPlayingTitle WRITE setNowPlayingTitle NOTIFY nowPlayingTitleChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool clickEnabled READ clickEnabled WRITE setClickEnabled NOTIFY clickEnabledChanged)
    Q_PROPERTY(float clickVolume READ clickVolume WRITE setClickVolume NOTIFY clickVolumeChanged)
    Q_PROPERTY(int drillPass READ drillPass NOTIFY drillPassChanged)
    Q_PROPERTY(double drillSpeedPercent READ drillSpeedPercent NOTIFY drillPassChanged)

public:
    static constexpr int kBandCount = dsp::kEqualizerBands;

    struct Dependencies {
        std::unique_ptr<AudioOutput> output;
        AudioDecoder decoder;
        // Long tracks beyond the budget are kept in a file in $XDG_CACHE_HOME/karvel unless told otherwise.
        std::optional<SampleStorage> storage = std::nullopt;
    };

    // The sound server (or the null device) and the media services' decoder.
    explicit PlaybackEngine(QObject* parent = nullptr);
    explicit PlaybackEngine(Dependencies dependencies, QObject* parent = nullptr);
    ~PlaybackEngine() override;

    // Decodes off the main thread; the future finishes once the track is in place and can play (or
    // carries the error), while decoding the rest goes on (`isLoading`). A newer load supersedes an
    // older one, whose future is then cancelled.
    QFuture<void> load(const QString& path);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void seek(double seconds);
    // The 0.1 s position poll while playing; public so a test can run it at a moment of its choosing.
    void tick();
    Q_INVOKABLE void updateNowPlayingInfo();
    // The system media controls this engine reports to; none by default.
    void setMediaControls(MediaControls* controls) { m_mediaControls = controls; }
    // Computed once per loaded track, so every redraw is cheap; while the track is still decoding,
    // what is decoded so far (peaksChanged says when there is more).
    Q_INVOKABLE QList<float> peaks(int count);
    // Writes the section of the loaded samples as a CAF file in the temporary folder, off the main thread.
    QFuture<QString> exportSection(double start, double end);

    Q_INVOKABLE float bandGain(int band) const;
    Q_INVOKABLE void setBandGain(int band, float gainDb);
    void applyPreset(const EQPreset& preset);
    Q_INVOKABLE void applyReverb();

    // Remote commands for the system media controls.
    void requestNextTrack();
    void requestPreviousTrack();

    std::function<void()> onDidFinishPlaying;
    std::function<void()> onRequestNextTrack;
    std::function<void()> onRequestPreviousTrack;

    bool isPlaying() const { return m_isPlaying; }
    float rate() const { return m_rate; }
    void setRate(float rate);
    float pitchSemitones() const { return m_pitchSemitones; }
    void setPitchSemitones(float semitones);
    bool vocalCancelEnabled() const { return m_vocalCancelEnabled; }
    void setVocalCancelEnabled(bool enabled);
    ChannelMode channelMode() const { return m_channelMode; }
    void setChannelMode(ChannelMode mode);
    bool isReversed() const { return m_isReversed; }
    void setReversed(bool reversed);
    bool isNormalized() const { return m_isNormalized; }
    void setNormalized(bool normalized);
    ReverbPresetOption reverbPreset() const { return m_reverbPreset; }
    void setReverbPreset(ReverbPresetOption preset);
    float reverbMix() const { return m_reverbMix; }
    void setReverbMix(float mix);
    bool echoEnabled() const { return m_echoEnabled; }
    void setEchoEnabled(bool enabled);
    float echoMix() const { return m_echoMix; }
    void setEchoMix(float mix);
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    std::optional<double> loopStart() const { return m_loopStart; }
    void setLoopStart(std::optional<double> seconds);
    std::optional<double> loopEnd() const { return m_loopEnd; }
    void setLoopEnd(std::optional<double> seconds);
    bool isLoading() const { return m_isLoading; }
    // Whether the current track is still being decoded (it may already play); fraction decoded, 0 ... 1.
    double loadProgress() const { return m_loadProgress; }
    QString nowPlayingTitle() const { return m_nowPlayingTitle; }
    void setNowPlayingTitle(const QString& title);
    std::optional<QString> nowPlayingArtist() const { return m_nowPlayingArtist; }
    void setNowPlayingArtist(const std::optional<QString>& artist);
    // The output level the system media controls set, 0 ... 1 (clamped); 1 by default.
    double volume() const { return m_volume; }
    void setVolume(double volume);

    // The click counting the beats, over the song, at its own level (0 ... 1).
    bool clickEnabled() const { return m_clickEnabled; }
    void setClickEnabled(bool enabled);
    float clickVolume() const { return m_clickVolume; }
    void setClickVolume(float volume);
    // The loaded track's beats in seconds and which of them start a bar (indexes into `beats`); the
    // click follows them. A new track starts without any.
    void setBeatGrid(std::vector<double> beats, std::vector<int> downbeats);
    // Drills the A-B loop; with a loop set, playback starts over from A with the first pass (after its
    // count-in). None: the loop plays on as before. A drill that stopped after its last pass pauses
    // playback at A, and playing starts it over.
    void setDrill(std::optional<dsp::Drill> drill);
    const dsp::Drill* drill() const { return m_drill.get(); }
    // The drill's pass being heard, or waited for in its gap and count-in, from 1; 0 without a drill.
    int drillPass() const { return m_drillPass; }
    // The trainer's share of the set speed in the pass heard, in percent; 100 without a trainer.
    double drillSpeedPercent() const;
    bool hasSource() const { return m_track.source != nullptr; }
    double sampleRate() const { return m_sampleRate; }
    float peakAmplitude() const { return m_peakAmplitude; }
    // What the graph receives: the clamped speed and the pitch in cents.
    float nodeRate() const;
    float nodePitchCents() const;
    // What the audio thread is told: the node settings and loop frames.
    const dsp::GraphControls& graphControls() const { return *m_scheduler->sharedControls(); }
    // Segments (and with them tracks) kept alive for the audio thread; for tests of memory release.
    std::size_t retainedSegmentCount() const { return m_scheduler->retainedSegmentCount(); }

signals:
    void isPlayingChanged();
    void rateChanged();
    void pitchSemitonesChanged();
    void vocalCancelEnabledChanged();
    void channelModeChanged();
    void isReversedChanged();
    void isNormalizedChanged();
    void reverbPresetChanged();
    void reverbMixChanged();
    void echoEnabledChanged();
    void echoMixChanged();
    void currentTimeChanged();
    void durationChanged();
    void loopStartChanged();
    void loopEndChanged();
    void isLoadingChanged();
    void loadProgressChanged();
    void nowPlayingTitleChanged();
    void volumeChanged();
    void clickEnabledChanged();
    void clickVolumeChanged();
    void drillChanged();
    void drillPassChanged();
    // The drill played its last pass and playback paused at A.
    void drillStopped();
    void bandGainsChanged();
    // More of the track is decoded: the waveform has more to show.
    void peaksChanged();
    // A jump to `seconds` (seek, loop jump); system media controls announce it.
    void seeked(double seconds);

private:
    struct LoadOutcome {
        LoadedTrack track;
        std::exception_ptr error;
    };

    QVariant loopStartVariant() const;
    void setLoopStartVariant(const QVariant& value);
    QVariant loopEndVariant() const;
    void setLoopEndVariant(const QVariant& value);

    void finishLoad(std::uint64_t ticket, const LoadOutcome& outcome, const std::shared_ptr<QPromise<void>>& promise);
    void install(const LoadedTrack& track);
    void followLoading();
    void finishDecoding();
    void publishAwaitedSeek();
    // The frame of the source heard at `frame` of the playback scale (reversed when reversing).
    dsp::FramePosition sourceFrame(dsp::FramePosition frame) const;
    void tellLoaderWhereTheListenerIs(dsp::FramePosition frame);
    void tellLoaderAboutTheLoop();
    dsp::BufferEffects bufferEffects() const;
    // The beats on the playback scale of the loaded track, for the segment about to be published.
    std::shared_ptr<const dsp::BeatFrames> beatFrames() const;
    dsp::StretchSettings nodeSettings() const;
    void publishSegment(dsp::FramePosition start, bool continueFromPlayhead, bool switchAtStart = false,
                        bool startsDrill = false);
    void startDrill();
    // The node settings with the drill's trainer applied to pass `pass`.
    dsp::StretchSettings playedSettings(int pass) const;
    void setDrillPass(int pass);
    // Whether the drill's last pass plays on past B instead of wrapping.
    bool drillPlaysOn() const;
    void publishStretchSwitch(double leadSeconds);
    void rescheduleForBufferEffect();
    // A′ = duration − B and B′ = duration − A: the same passage on the other direction's scale.
    void carryLoopToTheOtherDirection();
    void refreshCurrentTime();
    void writeLoopPoints();
    void writeNodeSettings();
    void rebuildGraph(double sampleRate);
    bool loopHolds() const;
    void finishPlaying();
    void setPlaying(bool playing);
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void setLoading(bool loading);
    void setLoadProgress(double fraction);

    std::unique_ptr<AudioOutput> m_output;
    AudioDecoder m_decoder;
    MediaControls* m_mediaControls = nullptr;
    // Rebuilt when a track needs another rate; the output is stopped meanwhile.
    std::unique_ptr<dsp::SegmentScheduler> m_scheduler;
    std::unique_ptr<dsp::RenderGraph> m_graph;
    QTimer m_pollTimer;
    QTimer m_releaseTimer;
    QTimer m_progressTimer;
    QTimer m_seekWaitTimer;
    SampleStorage m_storage;

    LoadedTrack m_track;
    std::vector<double> m_beats;
    std::vector<int> m_downbeats;
    bool m_clickEnabled = false;
    std::shared_ptr<const dsp::Drill> m_drill;
    int m_drillPass = 0;
    // Its last pass is over and playback waits at A.
    bool m_drillStopped = false;
    float m_clickVolume = dsp::GraphControls::kDefaultClickVolume;
    double m_sampleRate = 44100;
    float m_peakAmplitude = 1.0f;
    std::uint64_t m_loadTicket = 0;
    std::shared_ptr<std::atomic<bool>> m_loadCancelled;
    std::shared_ptr<std::atomic<double>> m_loadFraction;
    int m_cachedPeaksCount = -1;
    QList<float> m_cachedPeaks;

    bool m_isPlaying = false;
    float m_rate = 1.0f;
    float m_pitchSemitones = 0.0f;
    bool m_vocalCancelEnabled = false;
    ChannelMode m_channelMode = ChannelMode::stereo;
    bool m_isReversed = false;
    bool m_isNormalized = false;
    ReverbPresetOption m_reverbPreset = ReverbPresetOption::off;
    float m_reverbMix = dsp::GraphControls::kDefaultReverbMix;
    bool m_echoEnabled = false;
    float m_echoMix = dsp::GraphControls::kDefaultEchoMix;
    double m_currentTime = 0;
    double m_duration = 0;
    std::optional<double> m_loopStart;
    std::optional<double> m_loopEnd;
    bool m_isLoading = false;
    // Between `load` and the track being in place.
    bool m_trackOnItsWay = false;
    std::optional<double> m_seekAfterLoad;
    // A seek to where the track is not decoded yet: published once it is.
    std::optional<double> m_awaitedSeek;
    double m_loadProgress = 0;
    QString m_nowPlayingTitle;
    std::optional<QString> m_nowPlayingArtist;
    double m_volume = 1.0;
    std::array<float, kBandCount> m_bandGains{};
};

} // namespace karvel::playback
