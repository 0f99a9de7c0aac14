/*
 * Takes the mono sum through a pre-delay and four allpass diffusers into eight feedback delay
 * lines. The lines' outputs are low-passed, scaled per line, mixed by an orthogonal Hadamard
 * matrix and fed back with the new input. Fixed sign patterns tap the lines into left and right,
 * and a ramp crossfades wet and dry per sample. A room change goes through `followTarget`, which
 * fades the wet share to zero before `configure` clears and resizes the lines. All storage is
 * allocated in the constructor for the longest pre-delay and the largest room, so `configure` only
 * changes lengths.
 */
#include "playback/dsp/Reverb.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace karvel::dsp {

namespace {

struct RoomParameters {
    double size;        // scales the line lengths
    double decaySeconds; // RT60
    double dampingHz;   // low-pass in the loop: high frequencies die sooner
    double preDelayMs;
    float diffusion;
};

RoomParameters parametersOf(ReverbRoom room)
{
    switch (room) {
    case ReverbRoom::smallRoom:
        return {0.30, 0.4, 7000, 2, 0.5f};
    case ReverbRoom::mediumRoom:
        return {0.50, 0.8, 6000, 6, 0.6f};
    case ReverbRoom::largeHall:
        return {1.00, 2.2, 4500, 18, 0.7f};
    case ReverbRoom::cathedral:
        return {1.60, 4.5, 3500, 30, 0.7f};
    case ReverbRoom::plate:
        return {0.25, 1.6, 10000, 0, 0.75f};
    }
    // This is reached only for a value outside the listed rooms, which gets an all-zero parameter
    // set.
    return {};
}

constexpr std::array<double, 8> kLineMs{29.7, 37.1, 41.1, 43.7, 53.3, 59.9, 67.7, 73.1};
constexpr std::array<double, 4> kDiffuserMs{4.77, 3.60, 12.73, 9.31};
constexpr double kLargestSize = 1.60;
constexpr double kLongestPreDelayMs = 30;
constexpr std::array<float, 8> kLeftTaps{1, -1, 1, -1, 1, -1, 1, -1};
constexpr std::array<float, 8> kRightTaps{1, 1, -1, -1, 1, 1, -1, -1};

int framesOf(double milliseconds, double sampleRate)
{
    // The result is at least one frame, so a zero pre-delay still gives a valid one-sample line.
    // For example, 2 ms at 48000 Hz gives 96 frames, and 0 ms gives 1.
    return std::max(1, int(std::lround(milliseconds * 0.001 * sampleRate)));
}

// In-place Walsh-Hadamard transform scaled to stay orthogonal: every line feeds every other one
// without changing the energy in the loop.
void hadamard(std::array<float, 8>& values)
{
    // Butterfly stages of width 1, 2 and 4 give the three stages that eight values need.
    for (int width = 1; width < 8; width *= 2) {
        for (int start = 0; start < 8; start += 2 * width) {
            for (int i = start; i < start + width; ++i) {
                const float a = values[size_t(i)];
                const float b = values[size_t(i + width)];
                values[size_t(i)] = a + b;
                values[size_t(i + width)] = a - b;
            }
        }
    }
    constexpr float scale = 0.35355339f; // 1 / sqrt(8)
    for (float& value : values)
        value *= scale;
}

} // namespace

void DelayLine::setLength(int length)
{
    // A request longer than the storage is shortened to fit. The cursor restarts, so the next read
    // is from slot 0.
    m_length = std::clamp(length, 1, int(m_samples.size()));
    m_cursor = 0;
}

void DelayLine::clear()
{
    std::fill(m_samples.begin(), m_samples.end(), 0.0f);
    m_cursor = 0;
}

Reverb::Reverb(double sampleRate)
    : m_sampleRate(sampleRate)
    , m_fadeFrames(framesOf(10, sampleRate))
{
    // Each line is sized for the largest room size and the longest pre-delay, so every room's
    // lengths fit in the storage taken here.
    m_preDelay.allocate(framesOf(kLongestPreDelayMs, sampleRate) + 1);
    for (size_t i = 0; i < kDiffuserMs.size(); ++i)
        m_diffusers[i].allocate(framesOf(kDiffuserMs[i], sampleRate) + 1);
    for (size_t i = 0; i < kLineMs.size(); ++i)
        m_lines[i].allocate(framesOf(kLineMs[i] * kLargestSize, sampleRate) + 1);
    configure(ReverbRoom::smallRoom);
}

void Reverb::configure(ReverbRoom room)
{
    const RoomParameters parameters = parametersOf(room);
    m_preDelay.clear();
    m_preDelay.setLength(framesOf(parameters.preDelayMs, m_sampleRate));
    for (size_t i = 0; i < m_diffusers.size(); ++i) {
        m_diffusers[i].clear();
        m_diffusers[i].setLength(framesOf(kDiffuserMs[i], m_sampleRate));
        // The first two diffusers use the room's diffusion and the last two use 0.1 less; for a
        // large hall, 0.7 gives 0.7, 0.7, 0.6, 0.6.
        m_diffuserGains[i] = i < 2 ? parameters.diffusion : parameters.diffusion - 0.1f;
    }
    double meanGainSquared = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const int length = framesOf(kLineMs[i] * parameters.size, m_sampleRate);
        m_lines[i].clear();
        m_lines[i].setLength(length);
        // One trip round a line of `length` frames takes length / sampleRate seconds. The gain
        // makes a signal fall 60 dB (a factor of 10^-3) over decaySeconds. For example, 2400
        // frames at 48 kHz with 0.8 s gives 10^-0.1875, about 0.65.
        const double gain = std::pow(10.0, -3.0 * double(length) / (parameters.decaySeconds * m_sampleRate));
        m_lineGains[i] = float(gain);
        meanGainSquared += gain * gain / double(kLines);
    }
    m_damped.fill(0.0f);
    // This is a one-pole low-pass coefficient, exp(-2π·fc/fs). For example, 7000 Hz at 48000 Hz
    // gives about 0.40.
    m_damping = float(std::exp(-2.0 * std::numbers::pi * parameters.dampingHz / m_sampleRate));
    // The tail's energy grows as 1 / (1 - g^2); this keeps every room about as loud as the dry sound.
    m_outputScale = float(std::sqrt(1.0 - meanGainSquared) * 0.5);
}

void Reverb::setTarget(std::optional<ReverbRoom> room, float mixPercent)
{
    m_wantedRoom = room;
    // A non-finite mix counts as 0, and percent maps onto 0 to 1, so 150 becomes 1.
    m_wantedMix = std::isfinite(mixPercent) ? std::clamp(mixPercent, 0.0f, 100.0f) / 100.0f : 0.0f;
}

void Reverb::followTarget()
{
    // With the same room, only the mix follows. With another room and the wet share still audible,
    // the mix ramps down and the switch waits for a later block whose ramp has gone silent. Only
    // then is the new room configured and faded in.
    if (m_wantedRoom == m_room) {
        if (m_room)
            m_mix.rampTo(m_wantedMix, m_fadeFrames);
        return;
    }
    if (m_room && !m_mix.isSilent()) {
        m_mix.rampTo(0.0f, m_fadeFrames);
        return;
    }
    m_room = m_wantedRoom;
    if (m_room) {
        configure(*m_room);
        m_mix.rampTo(m_wantedMix, m_fadeFrames);
    }
}

float Reverb::diffuse(float input)
{
    float signal = input;
    for (size_t i = 0; i < m_diffusers.size(); ++i) {
        const float delayed = m_diffusers[i].read();
        const float fed = signal + m_diffuserGains[i] * delayed;
        m_diffusers[i].write(fed);
        signal = delayed - m_diffuserGains[i] * fed;
    }
    return signal;
}

void Reverb::process(float* left, float* right, int frames)
{
    followTarget();
    // When the reverb is off and the wet share has faded, the samples pass untouched and the lines
    // cost nothing.
    if (!m_room && m_mix.isSilent())
        return;

    std::array<float, kLines> outputs{};
    for (int i = 0; i < frames; ++i) {
        // Each line returns its oldest sample before the slot is overwritten, so read-then-write
        // gives a delay of exactly the line's length.
        const float delayedInput = m_preDelay.read();
        m_preDelay.write((left[i] + right[i]) * 0.5f);
        const float input = diffuse(delayedInput);

        float wetLeft = 0;
        float wetRight = 0;
        for (size_t line = 0; line < kLines; ++line) {
            const float out = m_lines[line].read();
            wetLeft += out * kLeftTaps[line];
            wetRight += out * kRightTaps[line];
            // The damped value moves toward the line's output by (1 - m_damping) each sample; a
            // larger coefficient dulls high frequencies more.
            m_damped[line] = out + m_damping * (m_damped[line] - out);
            outputs[line] = m_damped[line] * m_lineGains[line];
        }
        // The feedback is mixed by the Hadamard matrix and then added to the diffused input, so
        // every line receives the input and every other line.
        hadamard(outputs);
        for (size_t line = 0; line < kLines; ++line)
            m_lines[line].write(input + outputs[line]);

        const float wet = m_mix.next();
        const float dry = 1.0f - wet;
        left[i] = left[i] * dry + wetLeft * m_outputScale * wet;
        right[i] = right[i] * dry + wetRight * m_outputScale * wet;
    }
}

} // namespace karvel::dsp
