#include "dsp/OfflineRenderer.h"

#include <algorithm>
#include <cmath>

namespace karvel::dsp {

OfflineRenderer::OfflineRenderer(double sampleRate)
    : m_scheduler(std::make_shared<GraphControls>())
    , m_graph(sampleRate, m_scheduler.sharedControls())
{
}

void OfflineRenderer::render(StereoBuffer& into, FramePosition frames)
{
    if (!m_settled) {
        m_graph.settle();
        m_settled = true;
    }
    const FramePosition start = into.frameCount();
    into.left.resize(size_t(start + frames));
    into.right.resize(size_t(start + frames));
    for (FramePosition done = 0; done < frames;) {
        const int count = int(std::min<FramePosition>(kBlockFrames, frames - done));
        m_graph.renderPlanar(into.left.data() + start + done, into.right.data() + start + done, count);
        done += count;
    }
    m_scheduler.releaseRetired();
}

StereoBuffer OfflineRenderer::render(FramePosition frames)
{
    StereoBuffer buffer;
    render(buffer, frames);
    return buffer;
}

double OfflineRenderer::heardPosition() const
{
    const FramePosition rendered = m_scheduler.sharedControls()->renderedFrames.load(std::memory_order_acquire);
    const auto mark = m_scheduler.sharedControls()->history.positionAt(rendered);
    return mark ? mark->position : 0.0;
}

StereoBuffer OfflineRenderer::renderUntil(double position, FramePosition maxFrames)
{
    StereoBuffer buffer;
    while (buffer.frameCount() < maxFrames) {
        FramePosition count = std::min<FramePosition>(kBlockFrames, maxFrames - buffer.frameCount());
        if (m_settled) {
            const double heard = heardPosition();
            if (heard >= position)
                break;
            const auto mark = m_scheduler.sharedControls()->history.positionAt(
                m_scheduler.sharedControls()->renderedFrames.load(std::memory_order_acquire));
            if (mark && mark->speed > 0)
                count = std::min<FramePosition>(count, FramePosition(std::ceil((position - heard) / mark->speed)));
            else if (mark)
                break; // nothing moves any more: the track has ended
        }
        render(buffer, count);
    }
    return buffer;
}

} // namespace karvel::dsp
