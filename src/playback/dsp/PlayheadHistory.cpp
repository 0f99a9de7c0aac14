/*
 * A ring of 1024 sequence-locked slots, indexed by a count that only grows. record writes a mark
 * into slot count mod 1024 and then advances the count. Readers search backwards from the newest
 * mark and give up rather than wait when a slot keeps changing.
 */
#include "playback/dsp/PlayheadHistory.h"

namespace karvel::dsp {

void PlayheadHistory::record(const Mark& mark)
{
    const std::uint64_t index = m_count.load(std::memory_order_relaxed);
    Slot& slot = m_slots[index % kSlots];
    const std::uint64_t version = slot.version.load(std::memory_order_relaxed);
    // An odd version marks the slot as being written; the final even store publishes the fields,
    // and only after that is the count advanced.
    slot.version.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.outputFrame.store(mark.outputFrame, std::memory_order_relaxed);
    slot.position.store(mark.position, std::memory_order_relaxed);
    slot.speed.store(mark.speed, std::memory_order_relaxed);
    slot.serial.store(mark.serial, std::memory_order_relaxed);
    slot.drillPass.store(mark.drillPass, std::memory_order_relaxed);
    slot.drillStopped.store(mark.drillStopped, std::memory_order_relaxed);
    slot.version.store(version + 2, std::memory_order_release);
    m_count.store(index + 1, std::memory_order_release);
}

std::optional<PlayheadHistory::Mark> PlayheadHistory::read(std::uint64_t index) const
{
    const Slot& slot = m_slots[index % kSlots];
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::uint64_t before = slot.version.load(std::memory_order_acquire);
        // An odd version means the writer is inside this slot, so the read tries again; after
        // eight attempts it gives up.
        if (before % 2 != 0)
            continue;
        Mark mark{slot.outputFrame.load(std::memory_order_relaxed), slot.position.load(std::memory_order_relaxed),
                  slot.speed.load(std::memory_order_relaxed), slot.serial.load(std::memory_order_relaxed),
                  slot.drillPass.load(std::memory_order_relaxed), slot.drillStopped.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        // An unchanged version across the field loads means no write overlapped them.
        if (slot.version.load(std::memory_order_relaxed) == before)
            return mark;
    }
    return std::nullopt;
}

std::optional<PlayheadHistory::Mark> PlayheadHistory::markCovering(FramePosition outputFrame) const
{
    const std::uint64_t count = m_count.load(std::memory_order_acquire);
    // Only the newest 512 marks are searched; each of these is at least 512 writes from being
    // overwritten.
    const std::uint64_t oldest = count > kSlots / 2 ? count - kSlots / 2 : 0;
    for (std::uint64_t index = count; index > oldest; --index) {
        const auto mark = read(index - 1);
        if (!mark)
            return std::nullopt;
        if (mark->outputFrame <= outputFrame)
            return mark;
    }
    return std::nullopt;
}

std::optional<PlayheadHistory::Mark> PlayheadHistory::positionAt(FramePosition outputFrame) const
{
    auto heard = markCovering(outputFrame);
    if (heard) {
        // Extrapolated at the mark's speed: a mark at frame 48000 with position 96000 and speed
        // 1.5, asked for frame 48100, gives 96150.
        heard->position += double(outputFrame - heard->outputFrame) * heard->speed;
        heard->outputFrame = outputFrame;
    }
    return heard;
}

} // namespace karvel::dsp
