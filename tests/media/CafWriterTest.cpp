/*
 * Checks writeCafFloat32, which writes a range of frames from an AudioBuffer to a CAF file, by
 * reading the result back through probeAudio and decodeAudio and expecting the exact samples.
 * Empty or out-of-range ranges, a missing folder and a write stopped by a file-size limit must all
 * throw Error naming the file, and the refused and interrupted writes must leave no file behind.
 */
#include "MediaTestSupport.h"
#include "TestEnvironment.h"

#include "media/MediaServices.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/resource.h>

namespace karvel::test {
namespace {

using media::AudioBuffer;
using media::FrameCount;

// The fixed seed makes the buffer identical on every run; samples are uniform in [-1, 1).
AudioBuffer randomBuffer(double sampleRate, int channels, FrameCount frames)
{
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    AudioBuffer buffer;
    buffer.sampleRate = sampleRate;
    buffer.channels.assign(std::size_t(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (auto& channel : buffer.channels)
        std::generate(channel.begin(), channel.end(), [&] { return sample(generator); });
    return buffer;
}

// first and count select frames [first, first + count) of a buffer frames long.
struct SectionCase {
    const char* name;
    double sampleRate;
    int channels;
    FrameCount frames;
    FrameCount first;
    FrameCount count;
};

class CafSections : public ::testing::TestWithParam<SectionCase> {};

// The probe must report count frames, and decoding must give back exactly the selected slice of
// every channel.
TEST_P(CafSections, readBackWithTheSameSamples)
{
    const SectionCase& section = GetParam();
    const AudioBuffer buffer = randomBuffer(section.sampleRate, section.channels, section.frames);
    const QString path = TestEnvironment::instance().makeFolder(QStringLiteral("caf-") + QString::fromLatin1(section.name)) + QStringLiteral("/section.caf");

    media::writeCafFloat32(path, buffer, section.first, section.count);

    const media::AudioFileInfo info = media::probeAudio(path);
    EXPECT_EQ(info.frameCount, section.count);
    EXPECT_EQ(info.sampleRate, section.sampleRate);
    EXPECT_EQ(info.channelCount, section.channels);
    const AudioBuffer decoded = media::decodeAudio(path);
    ASSERT_EQ(decoded.channelCount(), section.channels);
    for (int channel = 0; channel < section.channels; ++channel) {
        const auto& written = buffer.channels[std::size_t(channel)];
        const std::vector<float> expected(written.begin() + section.first, written.begin() + section.first + section.count);
        EXPECT_EQ(decoded.channels[std::size_t(channel)], expected) << "channel " << channel;
    }
}

// LastFrameOnly writes frame 499 of 500; LongerThanOneWriteBlock writes frames 3 to 99999, all but
// the first three.
INSTANTIATE_TEST_SUITE_P(MediaServices, CafSections,
                         ::testing::Values(SectionCase{"MiddleOfThreeChannels", 48000, 3, 2000, 100, 777},
                                           SectionCase{"WholeMono", 44100, 1, 44100, 0, 44100},
                                           SectionCase{"LastFrameOnly", 22050, 2, 500, 499, 1},
                                           SectionCase{"LongerThanOneWriteBlock", 96000, 2, 100000, 3, 99997}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    FrameCount first;
    FrameCount count;
    QString cause;
};

// Each row's range is refused, with cause being the text the error must contain.
class RefusedSections : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSections, areErrorsThatLeaveNoFile)
{
    const RefusedCase& refused = GetParam();
    const AudioBuffer buffer = randomBuffer(44100, 2, 1000);
    const QString path = TestEnvironment::instance().makeFolder(QStringLiteral("refused-") + QString::fromLatin1(refused.name)) + QStringLiteral("/out.caf");

    try {
        media::writeCafFloat32(path, buffer, refused.first, refused.count);
        FAIL() << "written";
    } catch (const Error& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("「out.caf」"))) << error.what();
        EXPECT_TRUE(error.description().contains(refused.cause)) << error.what();
    }
    // A refused write must not leave even an empty file.
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The buffer has 1000 frames: PastTheEnd asks for 995 + 6 = 1001; HugeCount's count is the largest
// FrameCount, so first + count lies beyond what the type holds and must still be reported as out
// of range.
INSTANTIATE_TEST_SUITE_P(MediaServices, RefusedSections,
                         ::testing::Values(RefusedCase{"NoFrames", 10, 0, QStringLiteral("書き出す音声がありません")},
                                           RefusedCase{"NegativeStart", -1, 10, QStringLiteral("範囲")},
                                           RefusedCase{"PastTheEnd", 995, 6, QStringLiteral("範囲")},
                                           RefusedCase{"HugeCount", 1, std::numeric_limits<FrameCount>::max(), QStringLiteral("範囲")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CafWriter, missingFolderIsAnErrorNamingTheFile)
{
    // The folder is never created, so opening the file must fail.
    const QString path = TestEnvironment::instance().root() + QStringLiteral("/no-such-folder/trim.caf");
    try {
        media::writeCafFloat32(path, randomBuffer(44100, 1, 10), 0, 10);
        FAIL() << "written";
    } catch (const Error& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("「trim.caf」"))) << error.what();
        EXPECT_TRUE(error.description().contains(QStringLiteral("見つかりません"))) << error.what();
    }
}

// Limits the size of files this process may write, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // process.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // Only the soft limit is lowered; the hard limit stays, so the destructor can restore the
        // saved values.
        const rlimit limited{bytes, m_saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    // The limits in force before construction.
    rlimit m_saved{};
};

TEST(CafWriter, aWriteThatFailsHalfwayLeavesNoFile)
{
    const QString path = TestEnvironment::instance().makeFolder(QStringLiteral("caf-full-disk")) + QStringLiteral("/big.caf");
    const AudioBuffer buffer = randomBuffer(48000, 2, 480000);

    {
        // The limit is 262144 bytes, far below the 480000 × 2 × 4 = 3840000 bytes of samples, so
        // the write fails partway through.
        const FileSizeLimit limit(256 * 1024);
        EXPECT_THROW(media::writeCafFloat32(path, buffer, 0, buffer.frameCount()), Error);
    }
    // The limit is lifted again before this check.
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
} // namespace karvel::test
