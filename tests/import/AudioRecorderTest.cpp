#include "import/AudioRecorder.h"
#include "import/RecordingEncoder.h"
#include "media/MediaServices.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace karvel;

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
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const QString title = recordingTitle(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 59)));
    QLocale::setDefault(QLocale::system());
    EXPECT_EQ(title, QStringLiteral("録音 2024年3月7日 9:05"));
}

namespace {

// Stands for a writer whose disk fills up after `blocksBeforeFull` blocks.
class FillingWriter : public media::RecordingWriter {
public:
    FillingWriter(int blocksBeforeFull, std::shared_ptr<std::atomic<int>> written)
        : m_blocksBeforeFull(blocksBeforeFull), m_written(std::move(written))
    {
    }
    void write(const float*, std::int64_t) override
    {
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

TEST(RecordingEncoder, EncodesEveryBlockBeforeFinishing)
{
    auto written = std::make_shared<std::atomic<int>>(0);
    RecordingEncoder encoder(std::make_unique<FillingWriter>(1000, written), 2);
    for (int i = 0; i < 50; ++i)
        encoder.push(std::vector<float>(1764, 0.1f));
    encoder.finish();
    EXPECT_EQ(written->load(), 50);
}

TEST(RecordingEncoder, FullDiskIsReportedWhenTheRecordingEnds)
{
    auto written = std::make_shared<std::atomic<int>>(0);
    RecordingEncoder encoder(std::make_unique<FillingWriter>(3, written), 2);
    for (int i = 0; i < 10; ++i)
        encoder.push(std::vector<float>(1764, 0.1f));
    try {
        encoder.finish();
        ADD_FAILURE() << "finished on a full disk";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), QStringLiteral("「rec.m4a」を書き込めませんでした。ディスクがいっぱいです。"));
    }
    EXPECT_EQ(written->load(), 3);
}

// The real writer on a device that is always full fails with a message, never silently.
TEST(RecordingEncoder, RealWriterOnAFullDeviceFails)
{
    EXPECT_THROW(
        {
            RecordingEncoder encoder(media::openRecording(QStringLiteral("/dev/full"), {48000, 1}), 1);
            for (int i = 0; i < 200; ++i)
                encoder.push(std::vector<float>(960, 0.2f));
            encoder.finish();
        },
        Error);
}
