/*
 * Numbers each segment from 1 upward and keeps it in a queue in serial order. It points the shared
 * pending slot at the newest segment. The audio thread reports the oldest serial it still uses,
 * and `releaseRetired` frees older segments from the front.
 */
#include "playback/dsp/SegmentScheduler.h"

namespace karvel::dsp {

SegmentScheduler::SegmentScheduler(std::shared_ptr<GraphControls> controls)
    : m_controls(std::move(controls))
{
}

void SegmentScheduler::publish(Segment segment)
{
    // Serials only grow, so the front of the queue is always the oldest, which `releaseRetired`
    // relies on.
    segment.serial = m_nextSerial++;
    if (segment.isJump())
        m_lastJumpSerial = segment.serial;
    m_published.push_back(std::make_unique<Segment>(std::move(segment)));
    // The release store comes after the segment is fully built, so a thread that acquires the
    // pointer sees it complete.
    m_controls->pendingSegment.store(m_published.back().get(), std::memory_order_release);
    releaseRetired();
}

std::optional<PlayheadHistory::Mark> SegmentScheduler::heardMark(FramePosition playedFrame) const
{
    const auto mark = m_controls->history.positionAt(playedFrame);
    // A mark older than the newest jump is audio queued before a seek; for example, with last jump
    // 7, a mark with serial 6 gives none.
    if (!mark || mark->serial < m_lastJumpSerial)
        return std::nullopt;
    return mark;
}

std::optional<double> SegmentScheduler::heardPosition(FramePosition playedFrame) const
{
    const auto mark = heardMark(playedFrame);
    return mark ? std::optional<double>(mark->position) : std::nullopt;
}

void SegmentScheduler::releaseRetired()
{
    const std::uint64_t oldest = m_controls->oldestSerialInUse.load(std::memory_order_acquire);
    // The newest segment always stays: it may still be pending.
    while (m_published.size() > 1 && m_published.front()->serial < oldest)
        m_published.pop_front();
}

} // namespace karvel::dsp
