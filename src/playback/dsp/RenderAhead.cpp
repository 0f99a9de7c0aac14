/*
 * A single-producer, single-consumer ring of interleaved stereo frames. On its own thread, run
 * renders whole blocks ahead while there is room, otherwise waiting on m_wake. On the device
 * thread, read takes what is queued, pads the rest with silence and bumps m_wake. m_written and
 * m_read grow from the zero set in start, and each is taken modulo the capacity as a ring index;
 * stop joins the thread and discards anything unread.
 */
#include "playback/dsp/RenderAhead.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace karvel::dsp {

namespace {

constexpr int kStereo = 2;
// A real-time thread that never blocks starves the rest of the desktop, and under RealtimeKit's
// RLIMIT_RTTIME (200 ms by default) the process is killed for it: when rendering has not caught up
// for this long, the renderer rests a moment.
constexpr auto kLongestBusyStretch = std::chrono::milliseconds(50);
constexpr auto kRest = std::chrono::milliseconds(1);

using Clock = std::chrono::steady_clock;

} // namespace

RenderAhead::RenderAhead(int aheadFrames, std::function<void()> onRenderThread)
    : m_onRenderThread(std::move(onRenderThread))
    , m_capacity(std::max(aheadFrames, 2 * kBlockFrames))
    , m_ring(size_t(kStereo) * size_t(m_capacity), 0.0f)
{
}

RenderAhead::~RenderAhead()
{
    stop();
}

void RenderAhead::start(RenderGraph& graph)
{
    // Joins any running thread first, so only one renderer ever touches the counters being reset.
    stop();
    m_written.store(0, std::memory_order_relaxed);
    m_read.store(0, std::memory_order_relaxed);
    m_starved.store(0, std::memory_order_relaxed);
    m_stopping.store(false, std::memory_order_relaxed);
    m_thread = std::thread([this, &graph] { run(graph); });
}

void RenderAhead::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping.store(true, std::memory_order_release);
    // Bumping the counter ends a wait in run that would otherwise last until the next read.
    m_wake.fetch_add(1, std::memory_order_release);
    m_wake.notify_one();
    m_thread.join();
    // Everything rendered now counts as read, so later reads find nothing queued.
    m_read.store(m_written.load(std::memory_order_relaxed), std::memory_order_release);
}

// ---- device thread ----

int RenderAhead::read(float* interleavedStereo, int frames)
{
    const std::uint64_t readAt = m_read.load(std::memory_order_relaxed);
    const std::uint64_t available = m_written.load(std::memory_order_acquire) - readAt;
    const int count = int(std::min<std::uint64_t>(available, std::uint64_t(std::max(frames, 0))));
    const int start = int(readAt % std::uint64_t(m_capacity));
    // Copies in up to two pieces around the wrap: with capacity 1000, read count 2950 and 100
    // frames, 50 come from index 950 and 50 from index 0.
    const int first = std::min(count, m_capacity - start);
    std::memcpy(interleavedStereo, m_ring.data() + kStereo * start, sizeof(float) * size_t(kStereo * first));
    std::memcpy(interleavedStereo + kStereo * first, m_ring.data(), sizeof(float) * size_t(kStereo * (count - first)));
    // Any shortfall is silence and is counted in m_starved.
    std::fill(interleavedStereo + kStereo * count, interleavedStereo + kStereo * std::max(frames, count), 0.0f);
    m_read.store(readAt + std::uint64_t(count), std::memory_order_release);
    if (count < frames)
        m_starved.fetch_add(frames - count, std::memory_order_relaxed);
    m_wake.fetch_add(1, std::memory_order_release);
    m_wake.notify_one();
    return count;
}

// ---- render thread ----

void RenderAhead::run(RenderGraph& graph)
{
    if (m_onRenderThread)
        m_onRenderThread();
    std::array<float, size_t(kStereo * kBlockFrames)> block{};
    Clock::time_point busySince = Clock::now();
    while (!m_stopping.load(std::memory_order_acquire)) {
        // Taken before the room is checked, so a read in between ends the wait at once.
        const std::uint32_t wake = m_wake.load(std::memory_order_acquire);
        const std::uint64_t writeAt = m_written.load(std::memory_order_relaxed);
        const std::uint64_t queued = writeAt - m_read.load(std::memory_order_acquire);
        // When there is room for less than a full block, the renderer waits until m_wake moves
        // from the value taken above.
        if (queued + kBlockFrames > std::uint64_t(m_capacity)) {
            m_wake.wait(wake, std::memory_order_acquire);
            // Time spent waiting is rest, so the busy stretch starts again.
            busySince = Clock::now();
            continue;
        }
        graph.render(block.data(), kBlockFrames);
        const int start = int(writeAt % std::uint64_t(m_capacity));
        const int first = std::min(kBlockFrames, m_capacity - start);
        std::memcpy(m_ring.data() + kStereo * start, block.data(), sizeof(float) * size_t(kStereo * first));
        std::memcpy(m_ring.data(), block.data() + kStereo * first, sizeof(float) * size_t(kStereo * (kBlockFrames - first)));
        // Published with release after both copies, so read never sees frames before their samples
        // are in the ring.
        m_written.store(writeAt + kBlockFrames, std::memory_order_release);
        if (Clock::now() - busySince > kLongestBusyStretch) {
            std::this_thread::sleep_for(kRest);
            busySince = Clock::now();
        }
    }
}

} // namespace karvel::dsp
