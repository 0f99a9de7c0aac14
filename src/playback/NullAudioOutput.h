#pragma once

#include "playback/AudioOutput.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace karvel::playback {

// Plays into nothing at the pace of a real device: a thread renders 10 ms blocks on a steady clock.
class NullAudioOutput : public AudioOutput {
public:
    explicit NullAudioOutput(double sampleRate = 48000);
    ~NullAudioOutput() override;

    double sampleRate() const override { return m_sampleRate; }
    // Nothing to open: it paces itself at any rate.
    PlayableRate playableRates() const override
    {
        return [](double trackRate) { return trackRate; };
    }
    void start(dsp::RenderGraph& graph) override;
    void stop() override;
    dsp::FramePosition playedFrames() const override;

protected:
    // Device thread, after each block: what a listener would hear from graph frame `graphFrame` on.
    // A subclass that overrides it must stop the device in its own destructor.
    virtual void blockRendered(const float* /*interleaved*/, int /*frames*/, dsp::FramePosition /*graphFrame*/) {}

private:
    void run(dsp::RenderGraph& graph);

    double m_sampleRate;
    int m_blockFrames;
    std::vector<float> m_block;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<dsp::FramePosition> m_renderedFrames{0};
    dsp::FramePosition m_graphStart = 0;
    std::atomic<std::chrono::steady_clock::rep> m_startTicks{0};
};

} // namespace karvel::playback
