#pragma once

#include "dsp/RenderGraph.h"
#include "dsp/SegmentScheduler.h"

#include <memory>
#include <vector>

namespace karvel::dsp {

struct StereoBuffer {
    std::vector<float> left;
    std::vector<float> right;

    FramePosition frameCount() const { return FramePosition(left.size()); }
};

// Runs the render graph on the calling thread as fast as the CPU allows: the same samples a
// learner hears, for tests, benchmarks and the command-line renderer. The caller sets the controls
// and publishes segments through the scheduler between renders, exactly as the engine does.
class OfflineRenderer {
public:
    explicit OfflineRenderer(double sampleRate);

    GraphControls& controls() { return m_scheduler.controls(); }
    SegmentScheduler& scheduler() { return m_scheduler; }
    RenderGraph& graph() { return m_graph; }

    // The first render takes the pending segment and play state without fades.
    void render(StereoBuffer& into, FramePosition frames);
    StereoBuffer render(FramePosition frames);
    // Renders until the heard position reaches `position`, or until `maxFrames` frames were written.
    StereoBuffer renderUntil(double position, FramePosition maxFrames);
    // The playback-source frame heard after the last rendered frame.
    double heardPosition() const;

private:
    SegmentScheduler m_scheduler;
    RenderGraph m_graph;
    bool m_settled = false;
};

} // namespace karvel::dsp
