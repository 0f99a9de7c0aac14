#pragma once

#include "playback/dsp/SourceAudio.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace karvel::dsp {

// Where in the playback source each stretch of output frames came from. The audio thread writes a
// mark at every block and every jump; the main thread looks up the frame the listener hears now.
// Each slot is a sequence lock: the writer never waits, a reader retries a slot it saw change.
class PlayheadHistory {
public:
    struct Mark {
        FramePosition outputFrame = 0; // counted from the graph's first rendered frame
        double position = 0;           // playback-source frame heard at that output frame
        double speed = 0;              // playback-source frames per output frame from there on
        std::uint64_t serial = 0;      // the segment that produced it
        int drillPass = 0;             // the pass of the drill heard or waited for there; 0 without a drill
        bool drillStopped = false;     // the drill's last pass is over and playback waits at A
    };

    // Audio thread.
    void record(const Mark& mark);

    // Main thread. The position heard at `outputFrame`, or none when the history does not reach back
    // that far (or holds nothing yet).
    std::optional<Mark> positionAt(FramePosition outputFrame) const;
    // The mark itself that covers `outputFrame`, as written.
    std::optional<Mark> markCovering(FramePosition outputFrame) const;

private:
    static constexpr std::uint64_t kSlots = 1024;

    struct Slot {
        std::atomic<std::uint64_t> version{0};
        std::atomic<FramePosition> outputFrame{0};
        std::atomic<double> position{0};
        std::atomic<double> speed{0};
        std::atomic<std::uint64_t> serial{0};
        std::atomic<int> drillPass{0};
        std::atomic<bool> drillStopped{false};
    };

    std::optional<Mark> read(std::uint64_t index) const;

    std::array<Slot, kSlots> m_slots;
    std::atomic<std::uint64_t> m_count{0};
};

} // namespace karvel::dsp
