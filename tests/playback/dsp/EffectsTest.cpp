/*
 * Tests the equaliser, reverb and echo. Each effect is built at the test rate, given its targets
 * and then fed left and right buffers in place, in chunks of at most kBlockFrames. Helpers turn
 * the output into numbers the tests compare with expectations: the equaliser's gain in dB on a
 * tone, the reverb's impulse response and its decay time. The reverb and echo helpers push four
 * silent blocks before the impulse, so settings that glide have time to reach the targets set just
 * before.
 */
#include "SignalTools.h"

#include "playback/dsp/Echo.h"
#include "playback/dsp/Equalizer.h"
#include "playback/dsp/Reverb.h"

#include <gtest/gtest.h>

#include <cmath>

namespace karvel::dsp {
namespace {

using test::kRate;

double decibels(double ratio)
{
    // Amplitude ratio to dB: a ratio of 2 gives about +6.02 dB and 0.5 about -6.02 dB.
    return 20.0 * std::log10(ratio);
}

// Gain in dB the equaliser gives a steady tone, measured after the gains have settled.
double equalizerGainAt(double frequency, const std::array<float, kEqualizerBands>& gains)
{
    // A one-second mono tone at amplitude 0.25. Both sides below copy channel 0, so the two
    // equaliser channels see the same signal.
    const auto tone = test::makeSine(frequency, 1.0, 0.25f, 1);
    std::vector<float> left = test::samplesOf(*tone, 0);
    std::vector<float> right = test::samplesOf(*tone, 0);
    Equalizer equalizer(kRate);
    equalizer.setTargetGains(gains);
    // The last chunk is shorter when the length is not a multiple of kBlockFrames, which is why
    // count is clamped to what is left.
    for (size_t done = 0; done < left.size(); done += kBlockFrames) {
        const int count = int(std::min<size_t>(kBlockFrames, left.size() - done));
        equalizer.process(left.data() + done, right.data() + done, count);
    }
    // Only the second half is measured, so the glide toward the new gains has ended by then.
    const size_t first = left.size() / 2;
    // Output RMS over input RMS on the same frames. The input comes from a fresh copy of the
    // untouched tone, because left was overwritten in place.
    return decibels(test::rms(left, first, left.size() - first) / test::rms(test::samplesOf(*tone, 0), first, left.size() - first));
}

// Empty braces value-initialise every band to 0 dB, and the test then demands bit-exact output,
// not just a near match.
TEST(Equalizer, FlatPassesTheSamplesUntouched)
{
    const auto tone = test::makeSine(1000, 0.1);
    std::vector<float> left = test::samplesOf(*tone, 0);
    std::vector<float> right = test::samplesOf(*tone, 1);
    Equalizer equalizer(kRate);
    equalizer.setTargetGains({});
    equalizer.process(left.data(), right.data(), kBlockFrames);
    EXPECT_EQ(left, test::samplesOf(*tone, 0));
    EXPECT_EQ(right, test::samplesOf(*tone, 1));
}

TEST(Equalizer, OneBandGivesItsGainAtItsCentreAndLeavesFarFrequenciesAlone)
{
    const struct {
        int band;
        float gain;
        double measuredAt;
        double expectedDb;
        double tolerance;
    } cases[]{
        {5, 6.0f, 1000, 6.0, 0.1},     {5, -12.0f, 1000, -12.0, 0.1}, {0, 12.0f, 32, 12.0, 0.2},
        {8, -6.0f, 8000, -6.0, 0.1},   {5, 12.0f, 8000, 0.0, 0.3},   {9, 12.0f, 500, 0.0, 0.1},
        {3, 6.0f, 354, 3.0, 0.3}, // half an octave away: half the gain in dB
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testing::Message() << "band " << testCase.band << " at " << testCase.measuredAt << " Hz");
        std::array<float, kEqualizerBands> gains{};
        // Only the band under test gets a gain; every other band stays at 0 dB, so any deviation
        // is that band's doing.
        gains[size_t(testCase.band)] = testCase.gain;
        EXPECT_NEAR(equalizerGainAt(testCase.measuredAt, gains), testCase.expectedDb, testCase.tolerance);
    }
}

// 96 frames at 48 kHz is 2 ms. A ratio of 1.5 on frames 48 to 95 is about +3.5 dB, well short of
// +12 dB, which is a ratio of about 3.98, so a jump straight to the target fails.
TEST(Equalizer, GainChangesGlideInsteadOfJumping)
{
    const auto tone = test::makeSine(1000, 0.2, 0.5f, 1);
    std::vector<float> left = test::samplesOf(*tone, 0);
    std::vector<float> right = test::samplesOf(*tone, 0);
    Equalizer equalizer(kRate);
    std::array<float, kEqualizerBands> gains{};
    gains[5] = 12.0f;
    equalizer.setTargetGains(gains);
    equalizer.process(left.data(), right.data(), 96);
    EXPECT_LT(test::rms(left, 48, 48), test::rms(test::samplesOf(*tone, 0), 48, 48) * 1.5)
        << "2 ms after the change the band is still far from +12 dB";
}

// Returns the left output for a unit impulse on both sides at frame 0, taken after four silent
// blocks. An empty room means the reverb is off.
std::vector<float> impulseResponse(std::optional<ReverbRoom> room, float mix, double seconds)
{
    Reverb reverb(kRate);
    reverb.setTarget(room, mix);
    std::vector<float> settle(kBlockFrames, 0.0f);
    std::vector<float> settleRight(kBlockFrames, 0.0f);
    for (int i = 0; i < 4; ++i)
        reverb.process(settle.data(), settleRight.data(), kBlockFrames);

    std::vector<float> left(size_t(seconds * kRate), 0.0f);
    std::vector<float> right(left.size(), 0.0f);
    left[0] = 1.0f;
    right[0] = 1.0f;
    for (size_t done = 0; done < left.size(); done += kBlockFrames) {
        const int count = int(std::min<size_t>(kBlockFrames, left.size() - done));
        reverb.process(left.data() + done, right.data() + done, count);
    }
    return left;
}

// Seconds for the energy still to come to fall from -5 dB to -35 dB, scaled to 60 dB (T30).
double decayTime(const std::vector<float>& response)
{
    // remaining[i] holds the energy from frame i to the end (backward integration). The extra slot
    // at the end is the zero start of the sum.
    std::vector<double> remaining(response.size() + 1, 0.0);
    for (size_t i = response.size(); i > 0; --i)
        remaining[i - 1] = remaining[i] + double(response[i - 1]) * double(response[i - 1]);
    size_t at5 = 0;
    size_t at35 = 0;
    for (size_t i = 0; i < response.size(); ++i) {
        // Level of the energy still to come, relative to the total. At frame 0 this is 0 dB, so
        // at5 == 0 can safely mean "not found yet".
        const double level = 10.0 * std::log10(remaining[i] / remaining[0]);
        if (at5 == 0 && level <= -5.0)
            at5 = i;
        if (level <= -35.0) {
            at35 = i;
            break;
        }
    }
    // The span from -5 to -35 dB covers 30 dB, so it is doubled. Example: -5 dB at frame 4800 and
    // -35 dB at frame 14400 gives 9600 frames, which is 0.2 s, times 2 = 0.4 s.
    return 2.0 * double(at35 - at5) / kRate;
}

TEST(Reverb, OffOrAtZeroMixPassesTheSamplesUntouched)
{
    const auto tone = test::makeSine(440, 0.05);
    // Two ways to be transparent: no room at 40% mix, or a large hall at 0% mix.
    for (const auto room : {std::optional<ReverbRoom>{}, std::optional<ReverbRoom>{ReverbRoom::largeHall}}) {
        std::vector<float> left = test::samplesOf(*tone, 0);
        std::vector<float> right = test::samplesOf(*tone, 1);
        Reverb reverb(kRate);
        reverb.setTarget(room, room ? 0.0f : 40.0f);
        // Processes one block, or the whole tone if it is shorter than a block, so the buffers are
        // never overrun. Only the left side is compared.
        reverb.process(left.data(), right.data(), int(left.size()) < kBlockFrames ? int(left.size()) : kBlockFrames);
        EXPECT_EQ(left, test::samplesOf(*tone, 0));
    }
}

TEST(Reverb, RoomsDecayInTheirOwnTimeFromSmallRoomToCathedral)
{
    const struct {
        ReverbRoom room;
        double seconds;
    } rooms[]{{ReverbRoom::smallRoom, 0.4}, {ReverbRoom::mediumRoom, 0.8}, {ReverbRoom::plate, 1.6},
              {ReverbRoom::largeHall, 2.2}, {ReverbRoom::cathedral, 4.5}};
    for (const auto& room : rooms) {
        SCOPED_TRACE(int(room.room));
        // 100% mix is all wet. The response runs three times the expected decay, so the energy can
        // reach -35 dB inside it.
        const auto response = impulseResponse(room.room, 100.0f, 3.0 * room.seconds);
        EXPECT_EQ(response[0], 0.0f) << "all wet: no direct sound";
        // Tolerance is 35% of the nominal time; for the cathedral that is 4.5 s ± 1.575 s.
        EXPECT_NEAR(decayTime(response), room.seconds, room.seconds * 0.35);
    }
}

TEST(Reverb, MixSetsTheShareOfDirectSound)
{
    const auto response = impulseResponse(ReverbRoom::mediumRoom, 40.0f, 0.5);
    // At 40% mix the dry share of the impulse is 1 − 0.4 = 0.6 at frame 0.
    EXPECT_FLOAT_EQ(response[0], 0.6f);
    double tail = 0;
    for (size_t i = 1; i < response.size(); ++i)
        tail += double(response[i]) * double(response[i]);
    // The energy after frame 0 shows that the wet path still contributes.
    EXPECT_GT(tail, 0.01);
}

TEST(Echo, RepeatsAfterAThirdOfASecondWithAThirdOfTheLevel)
{
    Echo echo(kRate);
    echo.setTarget(true, 50.0f);
    std::vector<float> settle(kBlockFrames, 0.0f);
    std::vector<float> settleRight(kBlockFrames, 0.0f);
    for (int i = 0; i < 4; ++i)
        echo.process(settle.data(), settleRight.data(), kBlockFrames);

    // The delay in frames, truncated. The buffer is three delays long so that two repeats fit in
    // it.
    const size_t delay = size_t(Echo::kDelaySeconds * kRate);
    std::vector<float> left(3 * delay, 0.0f);
    std::vector<float> right(left.size(), 0.0f);
    // Only the left side gets the impulse; the right side stays silent input.
    left[0] = 1.0f;
    for (size_t done = 0; done < left.size(); done += kBlockFrames) {
        const int count = int(std::min<size_t>(kBlockFrames, left.size() - done));
        echo.process(left.data() + done, right.data() + done, count);
    }
    // At 50% mix the direct sound is 0.5, the first repeat lands at exactly one delay with 0.5,
    // and the second repeat is summed over frames 2·delay−2 to 2·delay+63, giving 0.5 × 0.35.
    EXPECT_FLOAT_EQ(left[0], 0.5f);
    EXPECT_FLOAT_EQ(left[delay], 0.5f);
    double second = 0;
    for (size_t i = 2 * delay - 2; i < 2 * delay + 64; ++i)
        second += double(left[i]);
    EXPECT_NEAR(second, 0.5 * 0.35, 0.01) << "the low-pass spreads the second repeat but keeps its level";
    // The silent right side is still 0 at one delay, so the left impulse did not leak into it
    // there.
    EXPECT_EQ(right[delay], 0.0f);
}

TEST(Echo, OffPassesTheSamplesUntouched)
{
    const auto tone = test::makeSine(440, 0.05);
    std::vector<float> left = test::samplesOf(*tone, 0);
    std::vector<float> right = test::samplesOf(*tone, 1);
    Echo echo(kRate);
    // Disabled, with a non-zero mix, to show that the off switch alone bypasses the effect.
    echo.setTarget(false, 35.0f);
    echo.process(left.data(), right.data(), kBlockFrames);
    EXPECT_EQ(left, test::samplesOf(*tone, 0));
}

} // namespace
} // namespace karvel::dsp
