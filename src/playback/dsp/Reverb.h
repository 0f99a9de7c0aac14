#pragma once

#include "playback/dsp/Ramp.h"

#include <array>
#include <optional>
#include <vector>

namespace karvel::dsp {

enum class ReverbRoom { smallRoom, mediumRoom, largeHall, cathedral, plate };

// A delay line that keeps its storage when its length changes, so the audio thread can reconfigure it.
class DelayLine {
public:
    void allocate(int capacity) { m_samples.assign(size_t(capacity), 0.0f); }
    void setLength(int length);
    void clear();

    float read() const { return m_samples[size_t(m_cursor)]; }
    void write(float value)
    {
        m_samples[size_t(m_cursor)] = value;
        if (++m_cursor >= m_length)
            m_cursor = 0;
    }

private:
    std::vector<float> m_samples;
    int m_length = 1;
    int m_cursor = 0;
};

// An eight-line feedback delay network behind four input diffusers, one parameter set per room.
// Wet/dry follows the percent mix (0 all dry, 100 all wet). Switching on, off or to another room
// glides the wet share through zero, so a room never cuts in or out with a click. Construction
// allocates (main thread); the rest runs on the audio thread.
class Reverb {
public:
    explicit Reverb(double sampleRate);

    // No room: the reverb is off and, once the wet share has faded, the samples pass untouched.
    void setTarget(std::optional<ReverbRoom> room, float mixPercent);
    void process(float* left, float* right, int frames);

private:
    static constexpr int kLines = 8;
    static constexpr int kDiffusers = 4;

    void followTarget();
    void configure(ReverbRoom room);
    float diffuse(float input);

    double m_sampleRate;
    int m_fadeFrames;
    std::optional<ReverbRoom> m_room; // the room being heard
    std::optional<ReverbRoom> m_wantedRoom;
    float m_wantedMix = 0;
    Ramp m_mix; // wet share 0 ... 1

    DelayLine m_preDelay;
    std::array<DelayLine, kDiffusers> m_diffusers;
    std::array<float, kDiffusers> m_diffuserGains{};
    std::array<DelayLine, kLines> m_lines;
    std::array<float, kLines> m_lineGains{};
    std::array<float, kLines> m_damped{};
    float m_damping = 0;
    float m_outputScale = 0;
};

} // namespace karvel::dsp
