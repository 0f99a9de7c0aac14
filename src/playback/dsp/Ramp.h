/*
 * A linear ramp that steps once per next() call and lands exactly on its target.
 */
#pragma once

namespace karvel::dsp {

// A gain that moves linearly to its target over a given number of frames. Audio thread only.
class Ramp {
public:
    explicit Ramp(float value = 0.0f) : m_value(value), m_target(value) {}

    void jumpTo(float value)
    {
        m_value = value;
        m_target = value;
        m_remaining = 0;
    }

    void rampTo(float target, int frames)
    {
        // Repeating the same target, as Echo does every block, leaves a running ramp untouched.
        if (target == m_target)
            return;
        m_target = target;
        if (frames <= 0) {
            jumpTo(target);
            return;
        }
        m_remaining = frames;
        // The step is taken from the current value, so a ramp redirected midway still arrives in
        // `frames` frames.
        m_step = (target - m_value) / float(frames);
    }

    float next()
    {
        if (m_remaining > 0) {
            m_value += m_step;
            // The last step sets the target outright: 0 to 1 over 4 frames gives 0.25, 0.5, 0.75,
            // 1.
            if (--m_remaining == 0)
                m_value = m_target;
        }
        return m_value;
    }

    float value() const { return m_value; }
    bool isSettled() const { return m_remaining == 0; }
    int remaining() const { return m_remaining; }
    bool isSilent() const { return m_remaining == 0 && m_value == 0.0f; }

private:
    float m_value;
    float m_target;
    float m_step = 0.0f;
    int m_remaining = 0;
};

} // namespace karvel::dsp
