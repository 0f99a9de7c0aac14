/*
 * Checks the recording side: how decibels map to the meter bar, how a take is titled, how
 * RecordingPipe turns raw interleaved float bytes into a running power reading, and how
 * RecordingEncoder hands blocks to a RecordingWriter. FillingWriter stands in for the disk,
 * counting written blocks in an atomic that the test shares, so the count stays readable after the
 * encoder owns the writer. It throws once its quota is reached. The encoder cases expect write
 * failures to reach the caller from finish, not from push.
 */
#include "import/AudioRecorder.h"
#include "import/RecordingEncoder.h"
#include "media/MediaServices.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

using namespace karvel;

// The expectations fit level = (dB + 60) / 60 clamped to 0..1: -45 gives 15/60 = 0.25 and -30
// gives 0.5, while NaN and both infinities read as an empty bar.
TEST(RecorderMeter, LevelRisesInAStraightLineFromMinus60ToZeroDecibels)
{
    const struct {
        double decibels;
        float level;
    } cases[] = {
        {-std::numeric_limits<double>::infinity(), 0.0f},
        {std::numeric_limits<double>::quiet_NaN(), 0.0f},
        {-90, 0.0f},
        {-60, 0.0f},
        {-45, 0.25f},
        {-30, 0.5f},
        {0, 1.0f},
        {6, 1.0f},
        {std::numeric_limits<double>::infinity(), 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(meterLevelForPower(c.decibels), c.level) << c.decibels;
}

TEST(RecorderTitle, AbbreviatedDateAndTimeInTheUserLocale)
{
    // The default locale is set just for this call and restored at once, so the result does not
    // depend on the machine; the seconds are dropped, 9:05:59 showing as 9:05.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const QString title = recordingTitle(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 59)));
    QLocale::setDefault(QLocale::system());
    EXPECT_EQ(title, QStringLiteral("録音 2024年3月7日 9:05"));
}

namespace {

// Stands for a writer whose disk fills up after `blocksBeforeFull` blocks.
class FillingWriter : public media::RecordingWriter {
public:
    // The counter is shared so the test can still read it after the writer is moved into the
    // encoder.
    FillingWriter(int blocksBeforeFull, std::shared_ptr<std::atomic<int>> written)
        : m_blocksBeforeFull(blocksBeforeFull), m_written(std::move(written))
    {
    }
    void write(const float*, std::int64_t) override
    {
        // Once the quota is reached every further write throws, and a failed write is not counted.
        if (m_written->load() >= m_blocksBeforeFull)
            throw Error(QStringLiteral("「rec.m4a」を書き込めませんでした。ディスクがいっぱいです。"));
        ++*m_written;
    }
    void finish() override {}

private:
    int m_blocksBeforeFull;
    std::shared_ptr<std::atomic<int>> m_written;
};

} // namespace

namespace {

// A -9 dBFS sine (peak) on both channels, as a capture device delivers it: interleaved floats.
QByteArray toneBytes(std::int64_t firstFrame, std::int64_t frames)
{
    // -9 dB as an amplitude: 10^(-9/20), about 0.355.
    const double amplitude = std::pow(10.0, -9.0 / 20);
    QByteArray bytes(qsizetype(frames * 2 * sizeof(float)), Qt::Uninitialized);
    auto* samples = reinterpret_cast<float*>(bytes.data());
    for (std::int64_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = float(amplitude * std::sin(2 * std::numbers::pi * 1000 * double(firstFrame + i) / 44100));
    return bytes;
}

QAudioFormat floatStereoFormat()
{
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

} // namespace

// Devices deliver in blocks of any size, from a few milliseconds to seconds at once (virtual
// sources such as PulseAudio's sine source). Sampled ten times a second as the bar is, over
// three seconds, the meter must show the tone's power (-12 dB: -9 dB peak) every time.
TEST(RecorderMeter, ASteadyToneReadsSteadilyWhateverBlocksTheDeviceDelivers)
{
    const struct {
        const char* name;
        std::int64_t blockFrames;
    } cases[] = {{"10 ms", 441}, {"odd 23 ms", 1013}, {"100 ms", 4410}, {"2 s", 88200}};
    const QAudioFormat format = floatStereoFormat();
    // A sine's mean power is half its squared peak: -9 dB minus 10·log10(2), about 3.01 dB, gives
    // about -12.01 dB.
    const double tonePower = -9 - 10 * std::log10(2.0);
    for (const auto& c : cases) {
        // A quota of 1 << 20 blocks, so the disk is not meant to fill in this case.
        RecordingEncoder encoder(std::make_unique<FillingWriter>(1 << 20, std::make_shared<std::atomic<int>>(0)), 2);
        RecordingPipe pipe(format, encoder);
        EXPECT_FALSE(pipe.currentPower().has_value()) << c.name;
        // Each block comes when the device has it: at the tick after its last frame was captured.
        std::int64_t delivered = 0;
        int readings = 0;
        for (int tick = 1; tick <= 30; ++tick) {
            // A tick is 100 ms, 4410 frames; tick 30 is three seconds, 132300 frames.
            const std::int64_t captured = std::int64_t(tick) * 4410;
            // Only whole blocks captured by this tick arrive: with 2 s blocks nothing comes until
            // tick 20, then 88200 frames at once.
            while (delivered + c.blockFrames <= captured) {
                pipe.write(toneBytes(delivered, c.blockFrames));
                delivered += c.blockFrames;
            }
            if (delivered == 0) {
                EXPECT_FALSE(pipe.currentPower().has_value()) << c.name << " tick " << tick;
                continue;
            }
            // Half a second is 22050 frames; with 10 ms blocks, tick 5 delivers exactly 22050 and
            // is the first reading.
            if (delivered < 44100 / 2)
                continue; // the bar rises over its first half second of sound
            const std::optional<double> power = pipe.currentPower();
            ASSERT_TRUE(power.has_value()) << c.name << " tick " << tick;
            // Within half a decibel of the tone's power, whatever the block size.
            EXPECT_NEAR(*power, tonePower, 0.5) << c.name << " tick " << tick;
            ++readings;
        }
        // The 2 s case is the tightest: its one block lands at tick 20 (the next would need 176400
        // frames), so ticks 20 to 30 give 11 readings.
        EXPECT_GE(readings, 10) << c.name;
        encoder.finish();
    }
}

TEST(RecorderMeter, ASecondAndAHalfOfSilenceAfterTheToneEmptiesTheBar)
{
    RecordingEncoder encoder(std::make_unique<FillingWriter>(1 << 20, std::make_shared<std::atomic<int>>(0)), 2);
    RecordingPipe pipe(floatStereoFormat(), encoder);
    pipe.write(toneBytes(0, 44100));
    // 66150 frames is 1.5 s of stereo silence; all-zero bytes are float 0.0.
    pipe.write(QByteArray(66150 * 2 * sizeof(float), '\0'));
    // The power after the silence must be low enough to map to an empty bar, that is -60 dB or
    // less.
    EXPECT_EQ(meterLevelForPower(pipe.currentPower().value()), 0.0f);
    encoder.finish();
}

TEST(RecorderInput, IsLostAfterASecondOfNothingOrLongerForASourceThatDeliversSecondsAtOnce)
{
    const struct {
        double longestDeliverySeconds;
        int ticks;
    } cases[] = {{0, 10}, {0.02, 10}, {0.5, 10}, {1, 15}, {2, 30}};
    // At ten ticks a second, the table fits the larger of one second and one and a half times the
    // longest delivery: 1 s gives 15 ticks, 2 s gives 30, and 0.5 s stays at 10.
    for (const auto& c : cases)
        EXPECT_EQ(quietTicksOfALostInput(c.longestDeliverySeconds), c.ticks) << c.longestDeliverySeconds;
}

TEST(RecordingEncoder, EncodesEveryBlockBeforeFinishing)
{
    auto written = std::make_shared<std::atomic<int>>(0);
    RecordingEncoder encoder(std::make_unique<FillingWriter>(1000, written), 2);
    // 1764 floats are 882 frames of two channels.
    for (int i = 0; i < 50; ++i)
        encoder.push(std::vector<float>(1764, 0.1f));
    encoder.finish();
    // Once finish returns the writer has had all 50 blocks.
    EXPECT_EQ(written->load(), 50);
}

TEST(RecordingEncoder, FullDiskIsReportedWhenTheRecordingEnds)
{
    auto written = std::make_shared<std::atomic<int>>(0);
    // A quota of 3, so the fourth write throws; the pushes must not throw, and the error must come
    // out of finish.
    RecordingEncoder encoder(std::make_unique<FillingWriter>(3, written), 2);
    for (int i = 0; i < 10; ++i)
        encoder.push(std::vector<float>(1764, 0.1f));
    try {
        encoder.finish();
        ADD_FAILURE() << "finished on a full disk";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), QStringLiteral("「rec.m4a」を書き込めませんでした。ディスクがいっぱいです。"));
    }
    // Stays at 3 whether or not later blocks were tried, since FillingWriter counts no failed
    // write.
    EXPECT_EQ(written->load(), 3);
}

// The real writer on a device that is always full fails with a message, never silently.
TEST(RecordingEncoder, RealWriterOnAFullDeviceFails)
{
    // On Linux, /dev/full opens but every write fails for lack of space; 200 blocks of 960 floats
    // are pushed before finish.
    EXPECT_THROW(
        {
            RecordingEncoder encoder(media::openRecording(QStringLiteral("/dev/full"), {48000, 1}), 1);
            for (int i = 0; i < 200; ++i)
                encoder.push(std::vector<float>(960, 0.2f));
            encoder.finish();
        },
        Error);
}
