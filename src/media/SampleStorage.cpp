#include "media/SampleStorage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace karvel::media {

namespace {

constexpr std::uintptr_t hugePageSize = std::uintptr_t(2) << 20;
// Small enough to stay just ahead of the decoder and to stop soon when asked.
constexpr std::size_t warmingStepBytes = std::size_t(16) << 20;
// How far ahead of the decoder warming may run.
constexpr std::size_t warmingLeadBytes = std::size_t(256) << 20;
// Below this the decoder faults its few pages in sooner than a thread starts.
constexpr std::size_t smallestWarmedBytes = std::size_t(64) << 20;

void adviseHugePages(const float* data, std::size_t count)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + count * sizeof(float);
    const std::uintptr_t alignedBegin = (begin + hugePageSize - 1) & ~(hugePageSize - 1);
    const std::uintptr_t alignedEnd = end & ~(hugePageSize - 1);
    if (alignedEnd > alignedBegin)
        ::madvise(reinterpret_cast<void*>(alignedBegin), alignedEnd - alignedBegin, MADV_HUGEPAGE); // only a hint
}

} // namespace

void reserveSamples(std::vector<float>& channel, std::size_t frames)
{
    if (frames <= channel.capacity())
        return;
    std::vector<float> larger;
    larger.reserve(frames);
    adviseHugePages(larger.data(), larger.capacity());
    larger.insert(larger.end(), channel.begin(), channel.end());
    channel.swap(larger);
}

SampleMemoryWarmer::SampleMemoryWarmer(const std::vector<std::vector<float>>& channels)
{
    std::vector<Range> ranges;
    std::size_t bytes = 0;
    for (const auto& channel : channels) {
        const std::size_t room = (channel.capacity() - channel.size()) * sizeof(float);
        ranges.push_back({const_cast<char*>(reinterpret_cast<const char*>(channel.data() + channel.size())), room});
        bytes += room;
    }
    if (bytes >= smallestWarmedBytes)
        m_thread = std::thread([this, ranges = std::move(ranges)] { run(ranges); });
}

SampleMemoryWarmer::~SampleMemoryWarmer()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

// The channels fill at the same pace, so their rooms are warmed step by step side by side.
void SampleMemoryWarmer::run(const std::vector<Range>& ranges)
{
    const auto pageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    for (std::size_t offset = 0; !m_stopping; offset += warmingStepBytes) {
        while (offset > m_filledBytes.load(std::memory_order_relaxed) + warmingLeadBytes && !m_stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        bool anyLeft = false;
        for (const Range& range : ranges) {
            if (offset >= range.bytes || m_stopping)
                continue;
            anyLeft = true;
            const auto begin = reinterpret_cast<std::uintptr_t>(range.begin + offset) & ~(pageSize - 1);
            const auto end = reinterpret_cast<std::uintptr_t>(range.begin + std::min(range.bytes, offset + warmingStepBytes));
            // On failure (an old kernel) the decoder faults the pages in itself.
            if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) != 0)
                return;
        }
        if (!anyLeft)
            return;
    }
}

} // namespace karvel::media
