#pragma once

#include "playback/dsp/RenderGraph.h"
#include "playback/dsp/SegmentScheduler.h"

#include <memory>
#include <vector>

namespace karvel::dsp {

struct StereoBuffer {
    std::vector<float> left;
    std::vector<float> right;

    FramePosition frameCount() const { return FramePosition(left.size()); }
};

// Drives a render graph on the calling thread as fast as the CPU allows: the same samples a
// learner hears, for tests, benchmarks and the command-line renderer.
class OfflineDriver {
public:
    explicit OfflineDriver(RenderGraph& graph) : m_graph(graph) {}

    // Appends `frames` frames. The first render takes the pending segment and play state without fades.
    void render(StereoBuffer& into, FramePosition frames);
    // Appends frames until the heard position reaches `position` (a frame of the playback source),
    // the track ends, or `maxFrames` frames were appended.
    void renderUntil(StereoBuffer& into, double position, FramePosition maxFrames);
    // Appends frames until a drill stops after its last pass (and the echo of it), the stop not
    // included, or until `maxFrames` frames were appended. Returns whether it stopped.
    bool renderUntilDrillStops(StereoBuffer& into, FramePosition maxFrames);
    // The playback-source frame heard after the last rendered frame.
    double heardPosition() const;

private:
    RenderGraph& m_graph;
    bool m_settled = false;
};

// A graph with its own scheduler: the caller sets the controls and publishes segments between
// renders, exactly as the engine does.
class OfflineRenderer {
public:
    explicit OfflineRenderer(double sampleRate);

    GraphControls& controls() { return m_scheduler.controls(); }
    SegmentScheduler& scheduler() { return m_scheduler; }
    RenderGraph& graph() { return m_graph; }

    void render(StereoBuffer& into, FramePosition frames);
    StereoBuffer render(FramePosition frames);
    StereoBuffer renderUntil(double position, FramePosition maxFrames);
    StereoBuffer renderUntilDrillStops(FramePosition maxFrames);
    double heardPosition() const { return m_driver.heardPosition(); }

private:
    SegmentScheduler m_scheduler;
    RenderGraph m_graph;
    OfflineDriver m_driver;
};

} // namespace karvel::dsp
