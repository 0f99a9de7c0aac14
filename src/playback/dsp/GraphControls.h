#pragma once

#include "playback/dsp/Equalizer.h"
#include "playback/dsp/PlayheadHistory.h"
#include "playback/dsp/Reverb.h"
#include "playback/dsp/Segment.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace karvel::dsp {

// Everything the main thread and the audio thread share. The main thread writes the settings and
// publishes segments; the audio thread reads them at every block and writes back where it is.
// Only atomics: neither side ever waits for the other.
struct GraphControls {
    static constexpr int kReverbOff = -1;
    static constexpr FramePosition kNoLoop = -1;
    // Wet shares in percent that a new engine starts with.
    static constexpr float kDefaultReverbMix = 40.0f;
    static constexpr float kDefaultEchoMix = 35.0f;
    static constexpr float kDefaultClickVolume = 0.7f;

    // Main thread writes, audio thread reads.
    std::atomic<float> rate{1.0f};
    std::atomic<float> pitchCents{0.0f};
    std::array<std::atomic<float>, kEqualizerBands> bandGains{};
    std::atomic<int> reverbRoom{kReverbOff};
    std::atomic<float> reverbMix{kDefaultReverbMix};
    std::atomic<bool> echoEnabled{false};
    std::atomic<float> echoMix{kDefaultEchoMix};
    std::atomic<bool> playing{false};
    std::atomic<float> volume{1.0f}; // 0 ... 1, the last gain before the device
    std::atomic<bool> clickEnabled{false};
    std::atomic<float> clickVolume{kDefaultClickVolume}; // 0 ... 1, before `volume`
    std::atomic<FramePosition> loopStart{kNoLoop}; // frames of the playback source
    std::atomic<FramePosition> loopEnd{kNoLoop};
    // The newest published segment until the audio thread takes it.
    std::atomic<const Segment*> pendingSegment{nullptr};

    // Audio thread writes, main thread reads.
    std::atomic<std::uint64_t> oldestSerialInUse{0};
    std::atomic<FramePosition> renderedFrames{0};
    PlayheadHistory history;

    // Audio thread helpers: one consistent reading per block.
    // Acquire: a segment published before new settings were written is seen with them.
    StretchSettings stretchSettings() const
    {
        return {rate.load(std::memory_order_acquire), pitchCents.load(std::memory_order_acquire)};
    }
    std::optional<ReverbRoom> room() const
    {
        const int value = reverbRoom.load(std::memory_order_relaxed);
        return value == kReverbOff ? std::nullopt : std::optional<ReverbRoom>(ReverbRoom(value));
    }
};

} // namespace karvel::dsp
