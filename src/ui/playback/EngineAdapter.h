/*
 * Declares an adapter that owns a playback::PlaybackEngine and presents it through the
 * PlayerEngine interface the player screens use. It covers loading with a completion callback,
 * transport, the loop, drills, section export, rate and pitch, waveform peaks, equaliser bands and
 * presets, and the handlers for change notices. controls() also hands back the engine itself for
 * callers that need more than the interface offers.
 */
#pragma once

#include "ui/playback/PlayerEngine.h"

#include <memory>

namespace karvel::playback {
// A forward declaration is enough here because the engine is held only through a pointer. Files
// that include this header need not include the engine's own header.
class PlaybackEngine;
}

namespace karvel {

// The real PlaybackEngine seen through the player's PlayerEngine interface.
class EngineAdapter : public PlayerEngine {
public:
    // Takes sole ownership of the engine. The engine lives exactly as long as the adapter.
    explicit EngineAdapter(std::unique_ptr<playback::PlaybackEngine> engine);
    // Declared here and defined elsewhere because std::unique_ptr of an incomplete type can only
    // be destroyed where PlaybackEngine is complete.
    ~EngineAdapter() override;

    void load(const QString& path, LoadDone done) override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    double currentTime() const override;
    double duration() const override;
    bool isPlaying() const override;
    bool isReversed() const override;
    std::optional<double> loopStart() const override;
    std::optional<double> loopEnd() const override;
    void setLoop(std::optional<double> start, std::optional<double> end) override;
    void setNowPlaying(const QString& title, const std::optional<QString>& artist) override;
    void setCallbacks(Callbacks callbacks) override;

    QFuture<QString> exportSection(double start, double end) override;

    void setDrill(std::optional<dsp::Drill> drill) override;
    int drillPass() const override;
    double drillSpeedPercent() const override;
    void setDrillPassChangedHandler(std::function<void()> handler) override;
    void setDrillStoppedHandler(std::function<void()> handler) override;

    // A non-owning pointer to the wrapped engine. It stays valid only while this adapter lives.
    playback::PlaybackEngine* controls() override;
    void setRate(double rate) override;
    void setPitchSemitones(double semitones) override;
    QList<float> peaks(int count) override;
    void setPeaksChangedHandler(std::function<void()> handler) override;
    void setLoopChangedHandler(std::function<void()> handler) override;
    QStringList presetNames() const override;
    QStringList channelModeNames() const override;
    QStringList reverbPresetNames() const override;
    void applyPreset(int index) override;
    double bandGain(int band) const override;
    void setBandGain(int band, double gain) override;

private:
    // The one engine that every override acts on.
    std::unique_ptr<playback::PlaybackEngine> m_engine;
};

} // namespace karvel
