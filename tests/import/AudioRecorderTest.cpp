#include "import/AudioRecorder.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST(RecorderTitle, MonthDayHourMinuteWithTwoDigitsEach)
{
    EXPECT_EQ(recordingTitle(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 59))), QStringLiteral("録音 03/07 09:05"));
    EXPECT_EQ(recordingTitle(QDateTime(QDate(2024, 12, 31), QTime(23, 59))), QStringLiteral("録音 12/31 23:59"));
}
