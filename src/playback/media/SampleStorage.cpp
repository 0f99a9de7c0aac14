/*
 * Grows a channel's capacity by copying into a fresh reservation, and asks the kernel to back the
 * whole huge pages inside that block with huge pages.
 */
#include "SampleStorage.h"

#include <sys/mman.h>

#include <cstdint>

namespace karvel::media {

namespace {

constexpr std::uintptr_t hugePageSize = std::uintptr_t(2) << 20;

void adviseHugePages(const float* data, std::size_t count)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + count * sizeof(float);
    // Only full 2 MiB pages inside the buffer are advised: a buffer from 3 MiB to 9 MiB advises 4
    // to 8 MiB.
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
    // The advice is given before insert writes the old samples, so those first touches can already
    // fall on huge pages.
    adviseHugePages(larger.data(), larger.capacity());
    larger.insert(larger.end(), channel.begin(), channel.end());
    channel.swap(larger);
}

} // namespace karvel::media
