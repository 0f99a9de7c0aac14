#pragma once

#include "playback/dsp/OfflineRenderer.h"
#include "playback/AudioOutput.h"

#include <optional>

namespace karvel::playback {

// A device with no clock: the caller renders on its own thread, as fast as the CPU allows, and
// everything rendered counts as heard. What `karvel-cli render` writes is what this device receives.
class OfflineAudioOutput : public AudioOutput {
public:
    explicit OfflineAudioOutput(double sampleRate) : m_sampleRate(sampleRate) {}

    double sampleRate() const override { return m_sampleRate; }
    void start(dsp::RenderGraph& graph) override { m_driver.emplace(graph); }
    void stop() override { m_driver.reset(); }
    dsp::FramePosition playedFrames() const override { return m_renderedFrames; }

    // The engine's play state and newest segment take effect at once on the first render, without fades.
    void renderUntil(dsp::StereoBuffer& into, double position, dsp::FramePosition maxFrames)
    {
        const auto before = into.frameCount();
        m_driver->renderUntil(into, position, maxFrames);
        m_renderedFrames += into.frameCount() - before;
    }

    // Renders a drill through to its stop; false when it had not stopped after `maxFrames`.
    bool renderUntilDrillStops(dsp::StereoBuffer& into, dsp::FramePosition maxFrames)
    {
        const auto before = into.frameCount();
        const bool stopped = m_driver->renderUntilDrillStops(into, maxFrames);
        m_renderedFrames += into.frameCount() - before;
        return stopped;
    }

private:
    double m_sampleRate;
    std::optional<dsp::OfflineDriver> m_driver;
    dsp::FramePosition m_renderedFrames = 0;
};

} // namespace karvel::playback
