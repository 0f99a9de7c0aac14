/*
 * Checks that decoding part of a file gives the same frames as a full decode, across several
 * formats, sample rates and one forced rate conversion. Each case writes a tone file and decodes
 * it whole with media::decodeAudio. It then either asks decodeAudioSection for fixed stretches, or
 * reads an openDecodedAudio stream piece by piece from a start frame to its end. In both tests the
 * frame counts are compared, and the largest sample difference is held against the case's
 * tolerance.
 */
#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include "media/MediaServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace karvel::test {
namespace {

using media::AudioBuffer;
using media::FrameCount;
using media::FrameSection;

// One format under test; both parameterised tests below run once for each instance.
struct SectionCase {
    const char* name;
    const char* fileName;
    int sampleRate;
    double deliveredRate; // 0: the stream's own
    float tolerance;      // lossless formats must come back bit for bit
};

// A tone whose period is no whole number of frames, so a section off by a single frame differs
// from the full decode by far more than any tolerance below.
constexpr double kToneHz = 441.7;
constexpr double kSeconds = 12.0;

// Returns the largest absolute sample difference between section and the whole decode shifted by
// first frames; whole must hold first plus the section's length in frames, and every channel that
// section has.
float largestDifference(const AudioBuffer& section, const AudioBuffer& whole, FrameCount first)
{
    float largest = 0;
    for (std::size_t channel = 0; channel < section.channels.size(); ++channel) {
        for (std::size_t frame = 0; frame < section.channels[channel].size(); ++frame) {
            largest = std::max(largest, std::abs(section.channels[channel][frame]
                                                 - whole.channels[channel][std::size_t(first) + frame]));
        }
    }
    return largest;
}

class SectionReading : public ::testing::TestWithParam<SectionCase> {};

// Lossy decoders start a little differently after a jump; a lead before the section absorbs it.
TEST_P(SectionReading, isTheSameStretchAsAFullDecode)
{
    const SectionCase& format = GetParam();
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("section"));
    const QString path = makeTone(folder, QString::fromLatin1(format.fileName), {kSeconds, kToneHz, format.sampleRate, 2, 0.5});
    // When a delivered rate is set, a RateChoice that always answers with it makes the decoder
    // convert; otherwise the default RateChoice is passed.
    const media::RateChoice rate = format.deliveredRate > 0 ? media::RateChoice([&](double) { return format.deliveredRate; })
                                                            : media::RateChoice();
    const AudioBuffer whole = media::decodeAudio(path, {}, rate);
    const FrameCount length = whole.frameCount();
    const auto deliveredRate = FrameCount(whole.sampleRate);

    struct Stretch {
        const char* where;
        FrameSection section;
        FrameCount expectedFrames;
    };
    // At 44100 Hz the lead stretch starts at frame 14700, and the mid-file stretch at about 5.3 s
    // plus 11 frames, one second long. The last two stretches ask for frames past the end and must
    // come back clipped, to 300 frames and to none.
    const Stretch stretches[] = {
        {"from the start", {0, 1000}, 1000},
        {"inside the lead", {deliveredRate / 3, 777}, 777},
        {"mid-file", {FrameCount(5.3 * double(deliveredRate)) + 11, deliveredRate}, deliveredRate},
        {"across the end", {length - 300, 1000}, 300},
        {"past the end", {length + 10, 1000}, 0},
    };
    for (const Stretch& stretch : stretches) {
        SCOPED_TRACE(stretch.where);
        const AudioBuffer section = media::decodeAudioSection(path, stretch.section, rate);
        EXPECT_EQ(section.sampleRate, whole.sampleRate);
        ASSERT_EQ(section.channelCount(), 2);
        ASSERT_EQ(section.frameCount(), stretch.expectedFrames);
        // A zero tolerance demands bit-equal samples; any other tolerance is a strict upper bound.
        if (format.tolerance == 0)
            EXPECT_EQ(largestDifference(section, whole, stretch.section.first), 0.0f);
        else
            EXPECT_LT(largestDifference(section, whole, stretch.section.first), format.tolerance);
    }
}

// A player reads on from where it jumped to the very end, piece by piece: every frame there, and the
// stream ends exactly where a full decode does.
TEST_P(SectionReading, streamsFromAnyFrameToTheExactEnd)
{
    const SectionCase& format = GetParam();
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("stream"));
    const QString path = makeTone(folder, QString::fromLatin1(format.fileName), {kSeconds, kToneHz, format.sampleRate, 2, 0.5});
    const media::RateChoice rate = format.deliveredRate > 0 ? media::RateChoice([&](double) { return format.deliveredRate; })
                                                            : media::RateChoice();
    const AudioBuffer whole = media::decodeAudio(path, {}, rate, media::ChannelDelivery::atMostStereo);
    // The stream is read once from the start and once from 7.7 s plus 3 frames in.
    for (const FrameCount first : {FrameCount(0), FrameCount(7.7 * whole.sampleRate) + 3}) {
        SCOPED_TRACE(first);
        const auto stream = media::openDecodedAudio(path, first, rate, media::ChannelDelivery::atMostStereo);
        EXPECT_EQ(stream->sampleRate(), whole.sampleRate);
        // The announced length may be off by up to 0.05 s worth of frames, e.g. 2205 at 44100 Hz,
        // but the length actually read, checked below, must be exact.
        EXPECT_NEAR(double(stream->announcedFrameCount()), double(whole.frameCount()), 0.05 * whole.sampleRate);
        AudioBuffer read;
        read.channels.resize(2);
        // next returns null once the stream is done; the two channels of each piece are appended
        // in order.
        while (const auto* piece = stream->next()) {
            for (std::size_t channel = 0; channel < 2; ++channel)
                read.channels[channel].insert(read.channels[channel].end(), (*piece)[channel].begin(), (*piece)[channel].end());
        }
        ASSERT_EQ(first + read.frameCount(), whole.frameCount());
        EXPECT_EQ(stream->position(), whole.frameCount());
        // This bound is inclusive, so a zero tolerance still means bit-equal samples.
        EXPECT_LE(largestDifference(read, whole, first), format.tolerance);
    }
}

// FlacConverted writes a 44100 Hz file and has it delivered at 48000 Hz, so it goes through
// conversion and gets a tolerance; the lossless cases and Mp3 must match exactly.
INSTANTIATE_TEST_SUITE_P(MediaServices, SectionReading,
                         ::testing::Values(SectionCase{"FloatWav", "tone.wav", 44100, 0, 0},
                                           SectionCase{"Flac", "tone.flac", 48000, 0, 0},
                                           SectionCase{"FlacConverted", "converted.flac", 44100, 48000, 1e-4f},
                                           SectionCase{"M4a", "tone.m4a", 44100, 0, 1e-4f},
                                           SectionCase{"OggVorbis", "tone.ogg", 44100, 0, 1e-4f},
                                           SectionCase{"Opus", "tone.opus", 48000, 0, 1e-3f},
                                           SectionCase{"Mp3", "tone.mp3", 44100, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace karvel::test
