#pragma once

#include "ui/playback/DrillTransport.h"
#include "ui/playback/SectionExporter.h"
#include "ui/playback/TransportEngine.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

namespace karvel::playback {
class PlaybackEngine;
}

namespace karvel {

// Everything the player screen needs from an engine: the transport, the A-B export, the drill, the
// practice speed and pitch, and the engine whose properties the screen shows and whose effect
// switches and mixes it binds to (rate, pitchSemitones, currentTime, duration, isPlaying, ...).
class PlayerEngine : public TransportEngine, public SectionExporter, public DrillTransport {
public:
    virtual playback::PlaybackEngine* controls() = 0;
    // 1 plays as recorded; the engine clamps to the speeds it offers.
    virtual void setRate(double rate) = 0;
    virtual void setPitchSemitones(double semitones) = 0;
    // Slice peaks of the loaded source; empty when nothing is loaded.
    virtual QList<float> peaks(int count) = 0;
    // Called whenever more of the track is decoded, so the waveform fills in while it plays.
    virtual void setPeaksChangedHandler(std::function<void()> handler) = 0;
    // Called whenever the loop points, the direction or the duration change.
    virtual void setLoopChangedHandler(std::function<void()> handler) = 0;
    virtual QStringList presetNames() const = 0;
    // Labels of the channel modes and reverb presets, in case order.
    virtual QStringList channelModeNames() const = 0;
    virtual QStringList reverbPresetNames() const = 0;
    virtual void applyPreset(int index) = 0;
    virtual double bandGain(int band) const = 0;
    virtual void setBandGain(int band, double gain) = 0;
};

} // namespace karvel
