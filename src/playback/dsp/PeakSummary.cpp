/*
 * Keeps two levels of maxima over a source: one per 256-frame block and one per group of 256
 * blocks. add fills both as frames are decoded. Queries read exact samples at a range's
 * partial-block edges, block maxima at its partial-group edges, and group maxima in between.
 */
#include "playback/dsp/PeakSummary.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace karvel::dsp {

namespace {

// Independent lanes let the compiler keep eight running maxima in one vector register; a
// single running maximum is a dependency chain it must not reorder.
float loudestOf(const float* samples, size_t count)
{
    constexpr size_t kLanes = 8;
    std::array<float, kLanes> lanes{};
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (size_t lane = 0; lane < kLanes; ++lane)
            lanes[lane] = std::max(lanes[lane], std::fabs(samples[i + lane]));
    }
    float loudest = 0.0f;
    // Handles the tail shorter than eight: for 20 samples, the lanes cover 16 and this loop the
    // last 4.
    for (; i < count; ++i)
        loudest = std::max(loudest, std::fabs(samples[i]));
    for (float lane : lanes)
        loudest = std::max(loudest, lane);
    return loudest;
}

} // namespace

PeakSummary::PeakSummary(std::shared_ptr<const SourceAudio> source)
    : m_source(std::move(source))
    , m_blocks(size_t((m_source->capacity() + kBlock - 1) / kBlock))
    , m_groups((m_blocks.size() + size_t(kBlocksPerGroup) - 1) / size_t(kBlocksPerGroup))
{
    if (m_source->isComplete())
        add(0, m_source->frameCount());
}

void PeakSummary::add(FramePosition first, FramePosition count)
{
    // Clipped to the decoded frames, so a count past the end is shortened.
    const FramePosition end = std::min(first + count, m_source->frameCount());
    for (FramePosition begin = first; begin < end; begin += kBlock) {
        const size_t block = size_t(begin / kBlock);
        const size_t frames = size_t(std::min(kBlock, end - begin));
        float loudest = 0.0f;
        for (int c = 0; c < m_source->channelCount(); ++c)
            loudest = std::max(loudest, loudestOf(m_source->channel(c) + begin, frames));
        m_blocks[block].store(loudest, std::memory_order_relaxed);
        std::atomic<float>& group = m_groups[block / size_t(kBlocksPerGroup)];
        // Group maxima only grow, while the block's value is replaced.
        group.store(std::max(group.load(std::memory_order_relaxed), loudest), std::memory_order_relaxed);
    }
}

float PeakSummary::peakAmplitude() const
{
    float loudest = 0.0f;
    for (const auto& group : m_groups)
        loudest = std::max(loudest, group.load(std::memory_order_relaxed));
    // Floored so the result is never zero.
    return std::max(loudest, 0.0001f);
}

float PeakSummary::loudestSamples(FramePosition begin, FramePosition end) const
{
    float loudest = 0.0f;
    // Samples still being decoded are not read: they count as silence until added.
    if (end <= begin || m_source->readableFrom(begin, end - begin) < end - begin)
        return loudest;
    for (int c = 0; c < m_source->channelCount(); ++c)
        loudest = std::max(loudest, loudestOf(m_source->channel(c) + begin, size_t(end - begin)));
    return loudest;
}

float PeakSummary::loudestBlocks(FramePosition begin, FramePosition end) const
{
    float loudest = 0.0f;
    // Finds the groups wholly inside [begin, end): for blocks 100 to 700 this is group 1 (blocks
    // 256–511), with blocks 100–255 and 512–699 read one by one.
    const FramePosition firstGroup = (begin + kBlocksPerGroup - 1) / kBlocksPerGroup;
    const FramePosition lastGroup = end / kBlocksPerGroup;
    // No whole group lies in range, so every block is read directly.
    if (firstGroup >= lastGroup) {
        for (FramePosition block = begin; block < end; ++block)
            loudest = std::max(loudest, m_blocks[size_t(block)].load(std::memory_order_relaxed));
        return loudest;
    }
    for (FramePosition block = begin; block < firstGroup * kBlocksPerGroup; ++block)
        loudest = std::max(loudest, m_blocks[size_t(block)].load(std::memory_order_relaxed));
    for (FramePosition group = firstGroup; group < lastGroup; ++group)
        loudest = std::max(loudest, m_groups[size_t(group)].load(std::memory_order_relaxed));
    for (FramePosition block = lastGroup * kBlocksPerGroup; block < end; ++block)
        loudest = std::max(loudest, m_blocks[size_t(block)].load(std::memory_order_relaxed));
    return loudest;
}

float PeakSummary::loudest(FramePosition begin, FramePosition end) const
{
    // Same split at frame level: frames 1000 to 70000 read samples 1000–1023, blocks 4–272 and
    // samples 69888–69999.
    const FramePosition firstBlock = (begin + kBlock - 1) / kBlock;
    const FramePosition lastBlock = end / kBlock;
    if (firstBlock >= lastBlock)
        return loudestSamples(begin, end);
    return std::max({loudestSamples(begin, firstBlock * kBlock), loudestBlocks(firstBlock, lastBlock),
                     loudestSamples(lastBlock * kBlock, end)});
}

std::vector<float> PeakSummary::peaks(int count) const
{
    const FramePosition total = m_source->frameCount();
    if (count <= 0 || total == 0)
        return {};
    // For 1000 frames and 3 buckets, each bucket holds 333 frames and frame 999 lies in none. With
    // 5 frames and 8 buckets, the buckets start at 0–7, and buckets 5–7 read 0.
    const FramePosition size = total >= count ? total / count : 1;
    std::vector<float> values;
    values.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const FramePosition start = FramePosition(i) * size;
        float value = 0.0f;
        if (start < total && m_source->channelCount() > 0)
            value = loudest(start, std::min(start + size, total));
        values.push_back(value);
    }
    return values;
}

} // namespace karvel::dsp
