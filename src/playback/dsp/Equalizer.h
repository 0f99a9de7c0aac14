#pragma once

#include <array>

namespace karvel::dsp {

inline constexpr int kEqualizerBands = 10;
inline constexpr std::array<double, kEqualizerBands> kBandFrequencies{32, 64, 125, 250, 500,
                                                                      1000, 2000, 4000, 8000, 16000};

// Ten RBJ peaking filters of one octave in series, on two channels. Gain changes glide over about
// 15 ms so that moving a slider does not click; a band resting at 0 dB is skipped, so a flat
// equaliser passes the samples untouched. Construction on the main thread, the rest on the audio thread.
class Equalizer {
public:
    explicit Equalizer(double sampleRate);

    void setTargetGains(const std::array<float, kEqualizerBands>& gainsDb);
    void process(float* left, float* right, int frames);

private:
    struct Band {
        double frequency = 0;
        bool belowNyquist = false;
        float currentDb = 0;
        float targetDb = 0;
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        std::array<double, 2> z1{}, z2{};

        bool isResting() const { return currentDb == 0.0f && targetDb == 0.0f; }
    };

    void glide(Band& band);
    void updateCoefficients(Band& band) const;
    static void filter(Band& band, float* samples, int frames, int channel);

    double m_sampleRate;
    float m_glideFactor;
    std::array<Band, kEqualizerBands> m_bands;
};

} // namespace karvel::dsp
