/*
 * Renders the click for one block by walking the block's played stretches in order and starting a
 * precomputed tone at the output frame of each beat or count-in click that falls inside a stretch.
 * A tone keeps playing across stretches and blocks through m_sounding and m_played. It is cut off
 * wherever coverage breaks: at a stretch that does not start where the previous one ended, or when
 * the stretches leave the block partly uncovered.
 */
#include "playback/dsp/BeatClick.h"

#include "playback/dsp/Segment.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace karvel::dsp {

namespace {

// A decaying tone that starts at its full height, so its first frame is the beat's.
std::vector<float> clickTone(double sampleRate, double frequency, float level)
{
    constexpr double seconds = 0.035;
    constexpr double decaySeconds = 0.008;
    // At 48000 Hz this is 1680 samples, and the 8 ms decay brings the tail near silence by the
    // end; the cosine starts at 1, so the peak lands on the beat.
    std::vector<float> tone(size_t(seconds * sampleRate));
    for (size_t i = 0; i < tone.size(); ++i) {
        const double t = double(i) / sampleRate;
        tone[i] = level * float(std::cos(2 * std::numbers::pi * frequency * t) * std::exp(-t / decaySeconds));
    }
    return tone;
}

} // namespace

BeatClick::BeatClick(double sampleRate)
    : m_tones{clickTone(sampleRate, 1000, 0.5f), clickTone(sampleRate, 1600, 0.7f)}
{
}

void BeatClick::sound(float* out, int from, int to)
{
    if (!m_sounding)
        return;
    // Copies only what is left of the tone, so a click cut short at `to` resumes in the next
    // stretch or block.
    const size_t count = std::min(size_t(to - from), m_sounding->size() - m_played);
    std::copy_n(m_sounding->begin() + std::ptrdiff_t(m_played), count, out + from);
    m_sounded = m_sounded || count > 0;
    m_played += count;
    if (m_played == m_sounding->size())
        m_sounding = nullptr;
}

void BeatClick::begin(bool accent)
{
    m_sounding = &m_tones[accent ? 1 : 0];
    m_played = 0;
}

bool BeatClick::render(std::span<const PlayedStretch> stretches, std::span<const CountInClick> countIn, bool beatsHeard,
                       float* out, int frames)
{
    std::fill(out, out + frames, 0.0f);
    m_sounded = false;
    int covered = 0;
    for (const PlayedStretch& stretch : stretches) {
        // A gap between stretches means playback did not continue smoothly, so a click still
        // sounding is dropped rather than carried over.
        if (stretch.offset != covered)
            m_sounding = nullptr;
        covered = stretch.offset + stretch.count;
        int at = stretch.offset;
        if (stretch.speed <= 0) {
            for (const CountInClick& click : countIn) {
                if (click.offset < at || click.offset >= covered)
                    continue;
                sound(out, at, click.offset);
                begin(click.accent);
                at = click.offset;
            }
            sound(out, at, covered);
            continue;
        }
        const BeatFrames* beats = stretch.segment && beatsHeard ? stretch.segment->beats.get() : nullptr;
        if (!beats) {
            sound(out, at, covered);
            continue;
        }
        const double end = stretch.position + stretch.speed * stretch.count;
        auto beat = std::lower_bound(beats->frames.begin(), beats->frames.end(), stretch.position);
        for (; beat != beats->frames.end() && *beat < end; ++beat) {
            // Maps the beat's source frame to an output frame. For example, position 1000, speed 2
            // and a beat at 1005 give ceil(2.5) = 3 frames into the stretch. Rounding up can land
            // exactly on `covered`, which is why the break follows.
            const int onset = stretch.offset + int(std::ceil((*beat - stretch.position) / stretch.speed));
            if (onset >= covered)
                break;
            sound(out, at, onset);
            begin(beats->bar[size_t(beat - beats->frames.begin())]);
            at = onset;
        }
        sound(out, at, covered);
    }
    if (covered != frames)
        m_sounding = nullptr;
    return m_sounded;
}

} // namespace karvel::dsp
