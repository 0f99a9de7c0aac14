#pragma once

#include "playback/dsp/RenderGraph.h"

#include <functional>
#include <memory>

namespace karvel::playback {

using PlayableRate = std::function<double(double trackRate)>;

// A device that pulls stereo blocks from the render graph on its own thread. Main thread only.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    virtual double sampleRate() const = 0;
    // Chooses the rate a graph should run at to play a track of a given rate: the track's own when
    // the device can open it (the sound server then converts for the hardware), otherwise the
    // device's. The chooser holds copies only, so a loading thread may use it after the output is gone.
    virtual PlayableRate playableRates() const
    {
        return [rate = sampleRate()](double) { return rate; };
    }
    // Starts pulling from `graph`, which must outlive `stop` (or the output); reopens the device at
    // the graph's rate when that differs and the device can play it.
    virtual void start(dsp::RenderGraph& graph) = 0;
    // Returns once the device thread no longer touches the graph.
    virtual void stop() = 0;
    // Graph frames the listener has heard by now: what the device still holds is not counted.
    virtual dsp::FramePosition playedFrames() const = 0;
};

// KARVEL_AUDIO=null gives the null device; otherwise the sound server's default output, or the
// null device (said once on the console) when no sound server answers.
std::unique_ptr<AudioOutput> createAudioOutput();

} // namespace karvel::playback
