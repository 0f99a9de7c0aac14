#pragma once

#include "playback/dsp/RenderGraph.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace karvel::dsp {

// Renders a graph on a thread of its own, a little ahead of the device, so that the device's
// callback only copies samples. The time-stretcher's cost comes in bursts (at 2x a single block
// can take most of a device period); the frames already waiting absorb them.
class RenderAhead {
public:
    // `aheadFrames` bounds how far rendering runs ahead of the device: every change (a seek, a
    // pause, a new pitch) is heard that much later. `onRenderThread` runs on the render thread before
    // its first block (to raise its scheduling priority, say).
    explicit RenderAhead(int aheadFrames, std::function<void()> onRenderThread = {});
    ~RenderAhead();
    RenderAhead(const RenderAhead&) = delete;
    RenderAhead& operator=(const RenderAhead&) = delete;

    // Not while `read` runs. Starts rendering `graph` into an empty buffer; `graph` must outlive `stop`.
    void start(RenderGraph& graph);
    // Returns once the renderer no longer touches the graph; what it rendered ahead is dropped.
    void stop();

    // Device thread. Fills `frames` interleaved stereo frames: what the renderer has ready, then
    // silence (all silence while stopped). Returns how many came from the graph. Never waits.
    int read(float* interleavedStereo, int frames);
    // Frames a read asked for and did not get, since start.
    std::int64_t starvedFrames() const { return m_starved.load(std::memory_order_relaxed); }
    // Device thread. Frames rendered and not yet read.
    int readyFrames() const
    {
        return int(m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed));
    }

private:
    void run(RenderGraph& graph);

    std::function<void()> m_onRenderThread;
    const int m_capacity;
    std::vector<float> m_ring; // interleaved stereo
    std::atomic<std::uint64_t> m_written{0};
    std::atomic<std::uint64_t> m_read{0};
    // Bumped by every read and by stop, so the renderer can sleep until there is room.
    std::atomic<std::uint32_t> m_wake{0};
    std::atomic<bool> m_stopping{false};
    std::atomic<std::int64_t> m_starved{0};
    std::thread m_thread;
};

} // namespace karvel::dsp
