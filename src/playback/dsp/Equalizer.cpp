/*
 * Ten peaking bands in series, each holding its own coefficients and per-channel state. process
 * cuts the block into 32-frame chunks. Before each chunk, every band moves its gain a fixed
 * fraction toward the target and recomputes its coefficients; once resting at 0 dB, a band drops
 * its state and is skipped.
 */
#include "playback/dsp/Equalizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace karvel::dsp {

namespace {

constexpr int kGlideFrames = 32;
constexpr double kGlideSeconds = 0.015;
constexpr float kSnapDb = 0.001f;
constexpr double kBandwidthOctaves = 1.0;

} // namespace

Equalizer::Equalizer(double sampleRate)
    : m_sampleRate(sampleRate)
    , m_glideFactor(float(1.0 - std::exp(-double(kGlideFrames) / (kGlideSeconds * sampleRate))))
{
    for (int i = 0; i < kEqualizerBands; ++i) {
        m_bands[size_t(i)].frequency = kBandFrequencies[size_t(i)];
        // A band at or above Nyquist cannot be realised; it stays flat.
        m_bands[size_t(i)].belowNyquist = kBandFrequencies[size_t(i)] < 0.49 * sampleRate;
    }
}

void Equalizer::setTargetGains(const std::array<float, kEqualizerBands>& gainsDb)
{
    for (int i = 0; i < kEqualizerBands; ++i) {
        Band& band = m_bands[size_t(i)];
        band.targetDb = band.belowNyquist && std::isfinite(gainsDb[size_t(i)]) ? gainsDb[size_t(i)] : 0.0f;
    }
}

void Equalizer::glide(Band& band)
{
    if (band.currentDb == band.targetDb)
        return;
    band.currentDb += (band.targetDb - band.currentDb) * m_glideFactor;
    // Snapping ends the otherwise endless approach, so a band returning to 0 dB does reach the
    // resting state.
    if (std::fabs(band.targetDb - band.currentDb) < kSnapDb)
        band.currentDb = band.targetDb;
    if (band.isResting()) {
        // With the state cleared, a band later raised from 0 dB starts from silence rather than
        // from old samples.
        band.z1 = {};
        band.z2 = {};
        return;
    }
    updateCoefficients(band);
}

void Equalizer::updateCoefficients(Band& band) const
{
    // Gain as amplitude using dB/40: +6 dB gives 10^0.15 ≈ 1.41. All five coefficients are divided
    // by a0.
    const double amplitude = std::pow(10.0, double(band.currentDb) / 40.0);
    const double omega = 2.0 * std::numbers::pi * band.frequency / m_sampleRate;
    const double sine = std::sin(omega);
    const double alpha = sine * std::sinh(std::numbers::ln2 / 2.0 * kBandwidthOctaves * omega / sine);
    const double a0 = 1.0 + alpha / amplitude;
    band.b0 = (1.0 + alpha * amplitude) / a0;
    band.b1 = -2.0 * std::cos(omega) / a0;
    band.b2 = (1.0 - alpha * amplitude) / a0;
    band.a1 = band.b1;
    band.a2 = (1.0 - alpha / amplitude) / a0;
}

void Equalizer::filter(Band& band, float* samples, int frames, int channel)
{
    double z1 = band.z1[size_t(channel)];
    double z2 = band.z2[size_t(channel)];
    for (int i = 0; i < frames; ++i) {
        const double x = samples[i];
        // Transposed direct form II, with the state kept in double per channel across calls.
        const double y = band.b0 * x + z1;
        z1 = band.b1 * x - band.a1 * y + z2;
        z2 = band.b2 * x - band.a2 * y;
        samples[i] = float(y);
    }
    band.z1[size_t(channel)] = z1;
    band.z2[size_t(channel)] = z2;
}

void Equalizer::process(float* left, float* right, int frames)
{
    for (int offset = 0; offset < frames; offset += kGlideFrames) {
        const int count = std::min(kGlideFrames, frames - offset);
        for (Band& band : m_bands) {
            glide(band);
            if (band.isResting())
                continue;
            filter(band, left + offset, count, 0);
            filter(band, right + offset, count, 1);
        }
    }
}

} // namespace karvel::dsp
