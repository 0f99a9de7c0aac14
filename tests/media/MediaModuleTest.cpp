/*
 * Checks that the FFmpeg libraries are mapped into the process only after the first media call, by
 * looking for libavcodec in /proc/self/maps.
 */
#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include "media/MediaServices.h"

#include <QFile>

#include <gtest/gtest.h>

namespace karvel::test {
namespace {

bool isMapped(const QByteArray& library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Reports false when the maps file can't be opened.
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

TEST(MediaModule, FfmpegIsLoadedOnFirstUseOnly)
{
    // Only holds while nothing in this process has called the media services yet.
    EXPECT_FALSE(isMapped("libavcodec")) << "a program that has not used the media services yet";
    const QString path = makeTone(TestEnvironment::instance().makeFolder(QStringLiteral("module")), QStringLiteral("tone.wav"));
    EXPECT_EQ(media::probeAudio(path).frameCount, 44100);
    EXPECT_TRUE(isMapped("libavcodec"));
}

} // namespace
} // namespace karvel::test
