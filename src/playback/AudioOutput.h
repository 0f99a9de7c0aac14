#pragma once

#include "dsp/RenderGraph.h"

#include <memory>

namespace karvel::playback {

// A device that pulls stereo blocks from the render graph on its own thread. Main thread only.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    virtual double sampleRate() const = 0;
    // Starts pulling from `graph`, which must outlive `stop` (or the output).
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
