#pragma once

#include "playback/dsp/GraphControls.h"

#include <deque>
#include <memory>
#include <optional>

namespace karvel::dsp {

// The main thread's end of the graph: publishes segments, frees the ones the audio thread has let
// go of, and reads back which playback-source frame is being heard. Main thread only.
class SegmentScheduler {
public:
    explicit SegmentScheduler(std::shared_ptr<GraphControls> controls);
    SegmentScheduler(const SegmentScheduler&) = delete;
    SegmentScheduler& operator=(const SegmentScheduler&) = delete;

    GraphControls& controls() { return *m_controls; }
    const std::shared_ptr<GraphControls>& sharedControls() const { return m_controls; }

    // Hands the segment to the audio thread; the newest one wins if several arrive between two blocks.
    void publish(Segment segment);
    // The playback-source frame heard at `playedFrame` (on the graph's output frame count), once the
    // listener hears the newest jump; none before that, so a fresh seek is not overwritten by old audio.
    std::optional<double> heardPosition(FramePosition playedFrame) const;
    // The same, with the rest of what the audio thread wrote there (the drill's pass, for one).
    std::optional<PlayheadHistory::Mark> heardMark(FramePosition playedFrame) const;
    // The newest published segment while the audio thread has not taken it yet.
    const Segment* pendingSegment() const { return m_controls->pendingSegment.load(std::memory_order_acquire); }
    // The playback-source frame the audio thread will render next, once it renders the newest jump.
    std::optional<double> renderedPosition() const
    {
        return heardPosition(m_controls->renderedFrames.load(std::memory_order_acquire));
    }
    // Frees segments (and with them whole tracks) the audio thread no longer reads.
    void releaseRetired();
    std::size_t retainedSegmentCount() const { return m_published.size(); }

private:
    std::shared_ptr<GraphControls> m_controls;
    std::deque<std::unique_ptr<Segment>> m_published;
    std::uint64_t m_nextSerial = 1;
    std::uint64_t m_lastJumpSerial = 0;
};

} // namespace karvel::dsp
