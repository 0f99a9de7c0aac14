/*
 * Renders a graph on the calling thread into growing planar buffers. OfflineDriver settles the
 * graph on its first render, then cuts requests into kBlockFrames pieces; its stop conditions read
 * the graph's PlayheadHistory at the renderedFrames count. OfflineRenderer owns a scheduler and a
 * graph, and each of its render paths calls releaseRetired on the scheduler after rendering.
 */
#include "playback/dsp/OfflineRenderer.h"

#include <algorithm>
#include <cmath>

namespace karvel::dsp {

void OfflineDriver::render(StereoBuffer& into, FramePosition frames)
{
    if (!m_settled) {
        m_graph.settle();
        m_settled = true;
    }
    const FramePosition start = into.frameCount();
    // Grows both channels first so renderPlanar writes straight into the new tail; existing frames
    // stay as they are.
    into.left.resize(size_t(start + frames));
    into.right.resize(size_t(start + frames));
    for (FramePosition done = 0; done < frames;) {
        const int count = int(std::min<FramePosition>(kBlockFrames, frames - done));
        m_graph.renderPlanar(into.left.data() + start + done, into.right.data() + start + done, count);
        done += count;
    }
}

double OfflineDriver::heardPosition() const
{
    GraphControls& controls = m_graph.controls();
    // Extrapolates from the newest mark at the count of rendered frames; with no mark it reports
    // 0.
    const auto mark = controls.history.positionAt(controls.renderedFrames.load(std::memory_order_acquire));
    return mark ? mark->position : 0.0;
}

void OfflineDriver::renderUntil(StereoBuffer& into, double position, FramePosition maxFrames)
{
    const FramePosition limit = into.frameCount() + maxFrames;
    while (into.frameCount() < limit) {
        // The first frame settles the graph; from then on the marks say how far each block may go.
        FramePosition count = m_settled ? std::min<FramePosition>(kBlockFrames, limit - into.frameCount()) : 1;
        if (m_settled) {
            GraphControls& controls = m_graph.controls();
            const auto mark = controls.history.positionAt(controls.renderedFrames.load(std::memory_order_acquire));
            // With no mark yet, none of these checks apply and a full block is rendered.
            if (mark && mark->position >= position)
                return;
            if (mark && mark->speed <= 0)
                return; // nothing moves any more: the track has ended
            // Frames still needed at the current speed, rounded up: from position 1000 at speed
            // 0.5 toward 1100 this gives 200.
            if (mark)
                count = std::min<FramePosition>(count, FramePosition(std::ceil((position - mark->position) / mark->speed)));
        }
        render(into, count);
    }
}

bool OfflineDriver::renderUntilDrillStops(StereoBuffer& into, FramePosition maxFrames)
{
    GraphControls& controls = m_graph.controls();
    // renderedFrames and the buffer size are taken together so that an output frame can be mapped
    // to a buffer index.
    const FramePosition firstFrame = controls.renderedFrames.load(std::memory_order_acquire);
    const FramePosition firstIndex = into.frameCount();
    const FramePosition limit = into.frameCount() + maxFrames;
    while (into.frameCount() < limit) {
        render(into, std::min<FramePosition>(kBlockFrames, limit - into.frameCount()));
        // A block that reaches the stop ends with it: its last mark is where the stop began.
        const auto mark = controls.history.markCovering(controls.renderedFrames.load(std::memory_order_acquire) - 1);
        if (mark && mark->drillStopped) {
            // Maps an output frame to a buffer index: started at frame 48000 with an empty buffer,
            // a stop marked at 50000 keeps 2000 frames; a stop marked before the start keeps
            // nothing new.
            const FramePosition kept = firstIndex + std::max<FramePosition>(0, mark->outputFrame - firstFrame);
            into.left.resize(size_t(kept));
            into.right.resize(size_t(kept));
            return true;
        }
    }
    return false;
}

OfflineRenderer::OfflineRenderer(double sampleRate)
    : m_scheduler(std::make_shared<GraphControls>())
    , m_graph(sampleRate, m_scheduler.sharedControls())
    , m_driver(m_graph)
{
}

void OfflineRenderer::render(StereoBuffer& into, FramePosition frames)
{
    m_driver.render(into, frames);
    m_scheduler.releaseRetired();
}

StereoBuffer OfflineRenderer::render(FramePosition frames)
{
    StereoBuffer buffer;
    render(buffer, frames);
    return buffer;
}

StereoBuffer OfflineRenderer::renderUntil(double position, FramePosition maxFrames)
{
    StereoBuffer buffer;
    m_driver.renderUntil(buffer, position, maxFrames);
    m_scheduler.releaseRetired();
    return buffer;
}

StereoBuffer OfflineRenderer::renderUntilDrillStops(FramePosition maxFrames)
{
    StereoBuffer buffer;
    m_driver.renderUntilDrillStops(buffer, maxFrames);
    m_scheduler.releaseRetired();
    return buffer;
}

} // namespace karvel::dsp
