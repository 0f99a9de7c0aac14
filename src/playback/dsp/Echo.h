#pragma once

#include "playback/dsp/Ramp.h"

#include <array>
#include <vector>

namespace karvel::dsp {

// A 0.35 s delay line with 35 % feedback through a 15 kHz low-pass, mixed wet/dry by percent.
// Turning it on starts from an empty line; turning it off glides the wet share out first.
// Construction allocates (main thread); the rest runs on the audio thread.
class Echo {
public:
    static constexpr double kDelaySeconds = 0.35;
    static constexpr float kFeedback = 0.35f;
    static constexpr double kLowPassHz = 15000;

    explicit Echo(double sampleRate);

    void setTarget(bool enabled, float mixPercent);
    void process(float* left, float* right, int frames);

private:
    int m_fadeFrames;
    int m_length;
    int m_cursor = 0;
    float m_lowPass;
    bool m_running = false;
    bool m_wantedEnabled = false;
    float m_wantedMix = 0;
    Ramp m_mix;
    std::array<std::vector<float>, 2> m_lines;
    std::array<float, 2> m_filtered{};
};

} // namespace karvel::dsp
