/*
 * Tests SongFingerprinting, which fills in missing fingerprints for library tracks in the
 * background. fillMissing works through the tracks that lack one. A song imported while it runs is
 * fingerprinted ahead of that backlog and announced through importedSongFingerprinted. Tracks
 * whose file is gone, or whose audio is silent, stay without a fingerprint while the rest go on.
 * The tests wait on isIdle before checking results.
 */
#include "analysis/Fingerprint.h"
#include "import/SongFingerprinting.h"
#include "library/Library.h"
#include "shared/FileServices.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace karvel {
namespace {

const QStringList mp3At128{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k")};

class SongFingerprintingTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("fingerprints-") + QString::fromLatin1(info->name()));
        m_library = std::make_unique<Library>(m_folder + QStringLiteral("/support"));
    }

    QUuid importSong(const QString& name, unsigned seed)
    {
        // Each song lasts 20 seconds at 128 kbit/s, and the seed picks the music, so equal seeds
        // make the same recording.
        m_library->importAudio(test::makeSong(m_folder, name, {.seed = seed, .seconds = 20}, mp3At128));
        return m_library->tracks().last().id;
    }
    // The result is empty until a fingerprint has been stored on the track.
    std::optional<QString> fingerprintOf(const QUuid& id) const { return m_library->track(id)->fingerprint; }

    QString m_folder;
    std::unique_ptr<Library> m_library;
};

TEST_F(SongFingerprintingTest, ASongJustImportedGoesBeforeTheSongsLeftWithoutOne)
{
    const QUuid first = importSong(QStringLiteral("first.mp3"), 1);
    const QUuid second = importSong(QStringLiteral("second.mp3"), 2);
    const QUuid gone = importSong(QStringLiteral("gone.mp3"), 3);
    // Deleting the stored file of "gone" leaves a track whose fingerprint can never be made.
    files::removeFile(*existingMediaFile(*m_library->track(gone)));

    SongFingerprinting fingerprinting(*m_library);
    QList<QUuid> told;
    QObject::connect(&fingerprinting, &SongFingerprinting::importedSongFingerprinted, [&](const QUuid& id, const QString& fingerprint) {
        EXPECT_EQ(fingerprintOf(id), fingerprint);
        // When the signal fires, the backlog track "second" must still lack a fingerprint. This
        // proves the newly imported song was handled first.
        EXPECT_FALSE(fingerprintOf(second).has_value());
        told.append(id);
    });
    fingerprinting.fillMissing();
    const QUuid again = importSong(QStringLiteral("first-again.mp3"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fingerprinting.isIdle(); }, 60000));

    // Only the song imported after fillMissing is announced, while backlog tracks are filled
    // without the signal.
    EXPECT_EQ(told, QList<QUuid>{again});
    for (const QUuid& id : {first, second, again})
        ASSERT_TRUE(fingerprintOf(id).has_value());
    EXPECT_FALSE(fingerprintOf(gone).has_value());
    const auto fingerprint = [&](const QUuid& id) { return *analysis::fingerprintFromText(*fingerprintOf(id)); };
    // "first" and "again" share seed 1, so their fingerprints must match, while seed 2 must not.
    EXPECT_TRUE(analysis::matchRecordings(fingerprint(first), fingerprint(again)).has_value());
    EXPECT_FALSE(analysis::matchRecordings(fingerprint(first), fingerprint(second)).has_value());
    // Another library reading the same files finds the fingerprints kept.
    EXPECT_EQ(Library(m_folder + QStringLiteral("/support")).track(first)->fingerprint, fingerprintOf(first));
}

TEST_F(SongFingerprintingTest, ASongThatHoldsNoSoundIsLeftWithoutAndTheRestGoOn)
{
    SongFingerprinting fingerprinting(*m_library);
    QSignalSpy told(&fingerprinting, &SongFingerprinting::importedSongFingerprinted);
    // An amplitude of 0 makes a file holding only silence.
    m_library->importAudio(test::makeTone(m_folder, QStringLiteral("silent.wav"), {.seconds = 10, .amplitude = 0}));
    const QUuid silent = m_library->tracks().last().id;
    const QUuid song = importSong(QStringLiteral("song.mp3"), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fingerprinting.isIdle(); }, 60000));
    EXPECT_FALSE(fingerprintOf(silent).has_value());
    EXPECT_TRUE(fingerprintOf(song).has_value());
    ASSERT_EQ(told.size(), 1);
    // The signal's first argument is the track id, and only the audible song is reported.
    EXPECT_EQ(told.first().first().toUuid(), song);
}

} // namespace
} // namespace karvel
