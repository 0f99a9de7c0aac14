/*
 * Checks that a MonoDecoder read in steps with decodeUntil yields exactly the leading samples that
 * decodeMono gives for the whole file. Also checks that an unreadable path throws an Error naming
 * the file. Every step is compared against the single whole-file decode.
 */
#include "analysis/MonoDecode.h"
#include "analysis/SongAnalysis.h"
#include "shared/Error.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace karvel;
using namespace karvel::analysis;

namespace {

// The start of a song read first and the rest after it are the samples of one reading.
TEST(MonoDecoderTest, ReadingOnFromWhereItStoppedGivesTheSamplesOfOneReading)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("mono-decoder"));
    const QString path = test::makeSong(folder, QStringLiteral("song.mp3"), {.seed = 2, .seconds = 12},
                                        {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k")});
    const std::vector<float> whole = decodeMono(path, analysisRate);
    // The song is 12 s long. Requiring more than 11.5 s leaves a small margin while still catching
    // a truncated decode.
    ASSERT_GT(whole.size(), std::size_t(11.5 * analysisRate));

    struct Case {
        const char* name;
        std::vector<double> stops;
    };
    // Stop times in seconds, applied in order to one fresh decoder per case. They include zero, a
    // repeated point, and stops past the end.
    const Case cases[] = {
        {"two minutes of a shorter song", {120}},
        {"an odd part of a second, then the rest", {0.0173, 5.5, 120}},
        {"nothing, then the same point twice, then the rest", {0, 3, 3, 1e9}},
        {"beyond the end, then further", {50, 120}},
    };
    for (const Case& c : cases) {
        MonoDecoder decoder(path, analysisRate);
        for (const double stop : c.stops) {
            // decodeUntil returns everything decoded so far, not just the new part, so each step
            // is compared from the start of the whole decode.
            const std::vector<float>& samples = decoder.decodeUntil(stop);
            // The expected length is floor(stop × rate), capped at the file's length. So stop 0
            // gives no samples, and stop 120 or 1e9 on this 12 s song gives all of them.
            const std::size_t expected = std::min(whole.size(), std::size_t(std::floor(stop * analysisRate)));
            ASSERT_EQ(samples.size(), expected) << c.name << " at " << stop;
            EXPECT_TRUE(std::equal(samples.begin(), samples.end(), whole.begin())) << c.name << " at " << stop;
        }
    }
    const std::size_t fiveAndAHalfSeconds = std::size_t(5.5 * analysisRate);
    // Passing a 5.5 s limit to decodeMono must give the same samples as the first 5.5 s of the
    // full decode, with the sample count truncated toward zero.
    EXPECT_EQ(decodeMono(path, analysisRate, 5.5), std::vector<float>(whole.begin(), whole.begin() + std::ptrdiff_t(fiveAndAHalfSeconds)));
}

TEST(MonoDecoderTest, RefusesAFileItCannotReadNamingIt)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("mono-decoder-unreadable"));
    // The folder exists but the file inside it does not.
    const QString path = folder + QStringLiteral("/missing.mp3");
    try {
        MonoDecoder decoder(path, analysisRate);
        ADD_FAILURE() << "opened a missing file";
    } catch (const Error& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("missing.mp3"))) << error.description().toStdString();
    }
}

} // namespace
