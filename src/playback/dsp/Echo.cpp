/*
 * A stereo feedback delay: setTarget only records what is wanted, and process acts on it at each
 * block. On switch-on it clears the lines; after switch-off it returns the samples untouched once
 * the wet share has faded to zero.
 */
#include "playback/dsp/Echo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace karvel::dsp {

Echo::Echo(double sampleRate)
    : m_fadeFrames(std::max(1, int(std::lround(0.01 * sampleRate))))
    , m_length(std::max(1, int(std::lround(kDelaySeconds * sampleRate))))
    , m_lowPass(float(std::exp(-2.0 * std::numbers::pi * std::min(kLowPassHz, 0.45 * sampleRate) / sampleRate)))
{
    for (auto& line : m_lines)
        line.assign(size_t(m_length), 0.0f);
}

void Echo::setTarget(bool enabled, float mixPercent)
{
    m_wantedEnabled = enabled;
    m_wantedMix = std::isfinite(mixPercent) ? std::clamp(mixPercent, 0.0f, 100.0f) / 100.0f : 0.0f;
}

void Echo::process(float* left, float* right, int frames)
{
    if (m_wantedEnabled && !m_running) {
        for (auto& line : m_lines)
            std::fill(line.begin(), line.end(), 0.0f);
        m_filtered = {};
        m_cursor = 0;
        m_running = true;
    }
    m_mix.rampTo(m_wantedEnabled ? m_wantedMix : 0.0f, m_fadeFrames);
    if (!m_wantedEnabled && m_mix.isSilent())
        m_running = false;
    if (!m_running)
        return;

    float* channels[2] = {left, right};
    for (int i = 0; i < frames; ++i) {
        const float wet = m_mix.next();
        const float dry = 1.0f - wet;
        for (size_t c = 0; c < 2; ++c) {
            float& stored = m_lines[c][size_t(m_cursor)];
            const float delayed = stored;
            // One-pole low-pass of the delayed sample; only the feedback path is filtered, and the
            // output below uses the raw delayed sample.
            m_filtered[c] = delayed + m_lowPass * (m_filtered[c] - delayed);
            const float input = channels[c][i];
            stored = input + kFeedback * m_filtered[c];
            channels[c][i] = input * dry + delayed * wet;
        }
        if (++m_cursor >= m_length)
            m_cursor = 0;
    }
}

} // namespace karvel::dsp
