/*
 * Runs a render graph on a thread of its own with no sound device, pacing blocks of about 10 ms
 * against the steady clock as a real device would. start records the graph's frame count and the
 * start time, so that playedFrames can turn elapsed wall time into graph frames. run renders a
 * block, passes it to blockRendered, publishes the running total, then sleeps until the block is
 * due. The thread holds a reference to the graph, so stop, which the destructor calls, joins it.
 */
#include "playback/NullAudioOutput.h"

#include <algorithm>
#include <cmath>

namespace karvel::playback {

using Clock = std::chrono::steady_clock;

// A block is sampleRate/100 frames, at least 1: 480 frames at 48000 Hz and 441 at 44100. The
// buffer holds two interleaved channels.
NullAudioOutput::NullAudioOutput(double sampleRate)
    : m_sampleRate(sampleRate)
    , m_blockFrames(std::max(1, int(std::lround(sampleRate / 100.0))))
    , m_block(size_t(2 * m_blockFrames), 0.0f)
{
}

NullAudioOutput::~NullAudioOutput()
{
    stop();
}

// ---- main thread ----

void NullAudioOutput::start(dsp::RenderGraph& graph)
{
    // Joins any running thread before its buffer and timing fields are overwritten.
    stop();
    m_sampleRate = graph.sampleRate();
    m_blockFrames = std::max(1, int(std::lround(m_sampleRate / 100.0)));
    m_block.assign(size_t(2 * m_blockFrames), 0.0f);
    m_stopping = false;
    // The graph counts its frames from its own first block, which may predate this device.
    m_graphStart = graph.controls().renderedFrames.load(std::memory_order_acquire);
    m_renderedFrames = 0;
    m_startTicks = Clock::now().time_since_epoch().count();
    m_thread = std::thread([this, &graph] { run(graph); });
}

void NullAudioOutput::stop()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

dsp::FramePosition NullAudioOutput::playedFrames() const
{
    const Clock::time_point started{Clock::duration(m_startTicks.load(std::memory_order_relaxed))};
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    // Takes the lesser of wall-clock frames and rendered frames, so a slow render thread never
    // counts frames it has not produced. For example, 0.5 s at 48000 Hz gives 24000 frames, capped
    // at what run has stored.
    return m_graphStart
        + std::min(dsp::FramePosition(elapsed * m_sampleRate), m_renderedFrames.load(std::memory_order_acquire));
}

// ---- device thread ----

void NullAudioOutput::run(dsp::RenderGraph& graph)
{
    const Clock::time_point started{Clock::duration(m_startTicks.load(std::memory_order_relaxed))};
    dsp::FramePosition rendered = 0;
    while (!m_stopping.load(std::memory_order_relaxed)) {
        // Read before rendering, so blockRendered gets the graph frame at which the block begins.
        const dsp::FramePosition blockStart = graph.controls().renderedFrames.load(std::memory_order_acquire);
        graph.render(m_block.data(), m_blockFrames);
        blockRendered(m_block.data(), m_blockFrames, blockStart);
        rendered += m_blockFrames;
        m_renderedFrames.store(rendered, std::memory_order_release);
        // Each block is heard while the next one waits: pace by what has been rendered.
        const auto due = started + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(double(rendered - m_blockFrames) / m_sampleRate));
        // The due time is the start of the block just rendered, which keeps one block ready ahead.
        // After the first 480-frame block the thread does not wait; after the second it waits
        // until 10 ms past the start.
        std::this_thread::sleep_until(due);
    }
}

} // namespace karvel::playback
