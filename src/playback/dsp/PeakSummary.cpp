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
    for (; i < count; ++i)
        loudest = std::max(loudest, std::fabs(samples[i]));
    for (float lane : lanes)
        loudest = std::max(loudest, lane);
    return loudest;
}

} // namespace

PeakSummary::PeakSummary(std::shared_ptr<const SourceAudio> source)
    : m_source(std::move(source))
{
    const FramePosition total = m_source->frameCount();
    m_blocks.assign(size_t((total + kBlock - 1) / kBlock), 0.0f);
    for (const auto& channel : m_source->channels) {
        for (size_t block = 0; block < m_blocks.size(); ++block) {
            const size_t begin = block * size_t(kBlock);
            const size_t end = std::min(begin + size_t(kBlock), channel.size());
            m_blocks[block] = std::max(m_blocks[block], loudestOf(channel.data() + begin, end - begin));
        }
    }
    m_groups.assign((m_blocks.size() + size_t(kBlocksPerGroup) - 1) / size_t(kBlocksPerGroup), 0.0f);
    for (size_t block = 0; block < m_blocks.size(); ++block) {
        float& group = m_groups[block / size_t(kBlocksPerGroup)];
        group = std::max(group, m_blocks[block]);
    }
    float loudest = 0.0f;
    for (float group : m_groups)
        loudest = std::max(loudest, group);
    m_peakAmplitude = std::max(loudest, 0.0001f);
}

float PeakSummary::loudestSamples(FramePosition begin, FramePosition end) const
{
    float loudest = 0.0f;
    if (end <= begin)
        return loudest;
    for (const auto& channel : m_source->channels)
        loudest = std::max(loudest, loudestOf(channel.data() + begin, size_t(end - begin)));
    return loudest;
}

float PeakSummary::loudestBlocks(FramePosition begin, FramePosition end) const
{
    float loudest = 0.0f;
    const FramePosition firstGroup = (begin + kBlocksPerGroup - 1) / kBlocksPerGroup;
    const FramePosition lastGroup = end / kBlocksPerGroup;
    if (firstGroup >= lastGroup) {
        for (FramePosition block = begin; block < end; ++block)
            loudest = std::max(loudest, m_blocks[size_t(block)]);
        return loudest;
    }
    for (FramePosition block = begin; block < firstGroup * kBlocksPerGroup; ++block)
        loudest = std::max(loudest, m_blocks[size_t(block)]);
    for (FramePosition group = firstGroup; group < lastGroup; ++group)
        loudest = std::max(loudest, m_groups[size_t(group)]);
    for (FramePosition block = lastGroup * kBlocksPerGroup; block < end; ++block)
        loudest = std::max(loudest, m_blocks[size_t(block)]);
    return loudest;
}

float PeakSummary::loudest(FramePosition begin, FramePosition end) const
{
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
