/*
 * Checks fingerprint extraction and matching on songs made by the test fixtures and encoded with
 * codec options such as -c:a. Each test writes its files into its own folder, fingerprints them
 * with fingerprintFile, and compares them with matchRecordings. That call gives an empty optional
 * when two recordings are not the same. Otherwise it gives an offset in seconds and a bit error
 * rate. The tests cover offset accuracy across codecs, telling apart near-identical songs,
 * refusing recordings that are too short, the text round trip, and errors that name the file.
 */
#include "analysis/Fingerprint.h"
#include "shared/Error.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace karvel;
using namespace karvel::analysis;

namespace {

// Encoder arguments passed to makeSong. The lossless one makes the reference files, and the others
// are lossy at a fixed bitrate or quality.
const QStringList flac{QStringLiteral("-c:a"), QStringLiteral("flac")};
const QStringList mp3At128{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k")};
const QStringList aac{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k")};
const QStringList vorbis{QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-q:a"), QStringLiteral("3")};

class FingerprintTest : public ::testing::Test {
protected:
    // Each test gets a folder named after itself, so generated files from different tests never
    // collide.
    void SetUp() override
    {
        m_folder = test::TestEnvironment::instance().makeFolder(QString::fromLatin1(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    QString m_folder;
};

TEST_F(FingerprintTest, AnotherEncodingOfTheSameSongMatchesAndPlacesItWithinFiveMilliseconds)
{
    // The reference is seed 7 in lossless form with no leading silence, so any offset found comes
    // only from the silence added to each case.
    const Fingerprint original = fingerprintFile(test::makeSong(m_folder, QStringLiteral("original.flac"), {.seed = 7}, flac));
    struct Case {
        const char* file;
        QStringList codec;
        double leadingSilence;
    };
    // The silences run from zero to 1.71 s and include odd fractions such as 0.0087 s. A matcher
    // that could only align in coarse steps would miss the 5 ms tolerance on them.
    const Case cases[] = {{"same.mp3", mp3At128, 0},       {"later.mp3", mp3At128, 0.0473},   {"much-later.mp3", mp3At128, 1.71},
                          {"later.m4a", aac, 0.311},       {"later.ogg", vorbis, 0.0291},     {"later.flac", flac, 0.0087}};
    double worstError = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = test::makeSong(m_folder, QString::fromLatin1(c.file), {.seed = 7, .leadingSilence = c.leadingSilence}, c.codec);
        const std::optional<RecordingMatch> forward = matchRecordings(original, fingerprintFile(path));
        ASSERT_TRUE(forward.has_value());
        // matchRecordings(a, b) reports where a's audio starts in b. With 0.0473 s of silence
        // added to b, the forward offset should be about +0.0473 and the reverse one about
        // -0.0473.
        EXPECT_NEAR(forward->offsetSeconds, c.leadingSilence, 0.005);
        const std::optional<RecordingMatch> backward = matchRecordings(fingerprintFile(path), original);
        ASSERT_TRUE(backward.has_value());
        EXPECT_NEAR(backward->offsetSeconds, -c.leadingSilence, 0.005);
        // Keeps the worst error over both directions for the summary printed after the loop. Each
        // case also prints its bit error rate.
        worstError = std::max({worstError, std::abs(forward->offsetSeconds - c.leadingSilence), std::abs(backward->offsetSeconds + c.leadingSilence)});
        std::printf("%s: offset %.4f s (made %.4f s), differing bits %.3f\n", c.file, forward->offsetSeconds, c.leadingSilence, forward->bitErrorRate);
    }
    std::printf("largest offset error: %.2f ms\n", worstError * 1000);
}

TEST_F(FingerprintTest, TwentySongsOfTheSameTempoKeyAndInstrumentsNeverMatchEachOther)
{
    std::vector<Fingerprint> songs;
    // Twenty songs that differ only in seed. Per the test name, they share tempo, key and
    // instruments.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const QString name = QStringLiteral("song-%1.mp3").arg(seed);
        songs.push_back(fingerprintFile(test::makeSong(m_folder, name, {.seed = seed}, mp3At128)));
    }
    const Fingerprint flacOfFirst = fingerprintFile(test::makeSong(m_folder, QStringLiteral("song-1.flac"), {.seed = 1}, flac));
    // A positive control. Without it, a matcher that never matched would pass every refusal below.
    ASSERT_TRUE(matchRecordings(flacOfFirst, songs.front()).has_value());
    // Each ordered pair is checked, so refusing in only one direction does not pass.
    for (std::size_t i = 0; i < songs.size(); ++i) {
        for (std::size_t j = 0; j < songs.size(); ++j) {
            if (i != j) {
                EXPECT_FALSE(matchRecordings(songs[i], songs[j]).has_value()) << "songs " << i + 1 << " and " << j + 1;
            }
        }
        if (i > 0) {
            EXPECT_FALSE(matchRecordings(flacOfFirst, songs[i]).has_value()) << "song " << i + 1;
        }
    }
}

TEST_F(FingerprintTest, RecordingsTooShortToTellApartNeverMatch)
{
    // Twelve seconds is too short to match. Even the same seed in another encoding must be
    // refused.
    const Fingerprint brief = fingerprintFile(test::makeSong(m_folder, QStringLiteral("brief.flac"), {.seed = 5, .seconds = 12}, flac));
    const Fingerprint again = fingerprintFile(test::makeSong(m_folder, QStringLiteral("brief.mp3"), {.seed = 5, .seconds = 12}, mp3At128));
    const Fingerprint other = fingerprintFile(test::makeSong(m_folder, QStringLiteral("other.mp3"), {.seed = 6, .seconds = 12}, mp3At128));
    EXPECT_FALSE(matchRecordings(brief, again).has_value());
    EXPECT_FALSE(matchRecordings(brief, other).has_value());
}

TEST_F(FingerprintTest, TheStoredTextGivesBackTheSameFingerprint)
{
    const Fingerprint fingerprint = fingerprintFile(test::makeSong(m_folder, QStringLiteral("song.flac"), {.seed = 3, .seconds = 12}, flac));
    const QString text = fingerprintText(fingerprint);
    EXPECT_EQ(fingerprintFromText(text), fingerprint);
    // Damaged forms: empty text, a short fragment, the first two characters replaced by "2.", the
    // text cut at its first dot after position 2, and a trailing extra character. Each must give
    // an empty optional rather than a fingerprint.
    for (const QString& damaged : {QString(), QStringLiteral("AQAAA"), QStringLiteral("2.") + text.mid(2), text.left(text.indexOf(u'.', 2)),
                                   text + QStringLiteral("!")})
        EXPECT_FALSE(fingerprintFromText(damaged).has_value()) << damaged.left(40).toStdString();
}

TEST_F(FingerprintTest, RefusesASilentOrTooShortFileNamingIt)
{
    // A zero-amplitude tone and a one-second tone must both throw an Error whose description
    // contains the file's path.
    const QString silent = test::makeTone(m_folder, QStringLiteral("silent.wav"), {.seconds = 10, .amplitude = 0});
    const QString brief = test::makeTone(m_folder, QStringLiteral("brief.wav"), {.seconds = 1});
    for (const QString& path : {silent, brief}) {
        try {
            fingerprintFile(path);
            // Reached only when fingerprintFile returned without throwing.
            ADD_FAILURE() << path.toStdString();
        } catch (const Error& error) {
            EXPECT_TRUE(error.description().contains(path));
        }
    }
}

} // namespace
