/*
 * Tests that loops and markers kept for a deleted track move to a newly imported track only when
 * the new file is the same recording. The fixture connects Library::trackDeleted to
 * PracticeMemory::detachTrack, so deleting a track leaves its practice data as a detached song.
 * import() brings in a generated song, fingerprints its stored file and records that fingerprint
 * on the track. reattachSameRecording then takes the new track's id and fingerprint and either
 * moves one detached song's data onto it or returns nothing.
 */
#include "import/LibraryAnalysis.h"
#include "import/PracticeReattachment.h"
#include "library/Library.h"
#include "practice/PracticeMemory.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace karvel {
namespace {

// These are ffmpeg codec arguments: lossless FLAC here, and MP3 at 128 kbit/s on the next line.
const QStringList flac{QStringLiteral("-c:a"), QStringLiteral("flac")};
const QStringList mp3At128{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k")};

// A song deleted with its practice data, then songs imported: as the window does it, with the
// fingerprint made at import.
class PracticeReattachmentTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("reattach-") + QString::fromLatin1(info->name()));
        const QString support = m_folder + QStringLiteral("/support");
        m_library = std::make_unique<Library>(support);
        m_practice = std::make_unique<PracticeMemory>(support);
        // This connection turns deleteTrack into a detached song in PracticeMemory. The tests
        // count detachedSongs right after deleting.
        QObject::connect(m_library.get(), &Library::trackDeleted, m_practice.get(), &PracticeMemory::detachTrack);
    }

    struct Imported {
        QUuid trackID;
        QString fingerprint;
    };
    Imported import(const QString& name, const test::GeneratedSong& song, const QStringList& codec)
    {
        m_library->importAudio(test::makeSong(m_folder, name, song, codec));
        // The tests take the last track in the list as the one just imported.
        const Track track = m_library->tracks().last();
        const QString fingerprint = fingerprintOfFile(resolveMediaURL(track));
        m_library->setFingerprint(track.id, fingerprint);
        return {track.id, fingerprint};
    }

    QString m_folder;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<PracticeMemory> m_practice;
};

TEST_F(PracticeReattachmentTest, TheSongImportedAgainAsAnMp3GetsEveryLoopAndMarkerAtTheSoundTheyMarked)
{
    const Imported original = import(QStringLiteral("song.flac"), {.seed = 11}, flac);
    const double duration = m_library->track(original.trackID)->duration;
    // Loop start and end times are in seconds, and each add also receives the track duration.
    const std::pair<double, double> loops[] = {{4.0, 8.0}, {10.0, 12.5}, {20.25, 24.0}};
    for (const auto& [start, end] : loops)
        m_practice->addLoop(original.trackID, start, end, duration);
    const double markers[] = {6.0, 16.5};
    for (const double time : markers)
        m_practice->addMarker(original.trackID, time, duration);
    m_library->deleteTrack(original.trackID);
    ASSERT_EQ(m_practice->detachedSongs().size(), 1);

    // The encoder of the other file started the song 47.3 ms later.
    const double later = 0.0473;
    // The same seed gives the same music. Only the encoding, the container and 47.3 ms of leading
    // silence differ.
    const Imported again = import(QStringLiteral("song.mp3"), {.seed = 11, .leadingSilence = later}, mp3At128);
    const std::optional<PracticeMemory::Reattached> moved = reattachSameRecording(*m_practice, again.trackID, again.fingerprint);

    ASSERT_TRUE(moved.has_value());
    // Reattached{3, 2} means three loops and two markers were moved.
    EXPECT_EQ(*moved, (PracticeMemory::Reattached{3, 2}));
    EXPECT_EQ(reattachedNote(*moved), QStringLiteral("前回の練習データを引き継ぎました（ループ3件・マーカー2件）"));
    EXPECT_TRUE(m_practice->detachedSongs().isEmpty());
    const QList<SavedLoop> movedLoops = m_practice->loops(again.trackID);
    ASSERT_EQ(movedLoops.size(), 3);
    for (qsizetype i = 0; i < movedLoops.size(); ++i) {
        // Each time must move by the leading silence, within 5 ms. For example, the loop 4.0–8.0
        // is expected at about 4.0473–8.0473.
        EXPECT_NEAR(movedLoops[i].start, loops[i].first + later, 0.005);
        EXPECT_NEAR(movedLoops[i].end, loops[i].second + later, 0.005);
    }
    const QList<Marker> movedMarkers = m_practice->markers(again.trackID);
    ASSERT_EQ(movedMarkers.size(), 2);
    for (qsizetype i = 0; i < movedMarkers.size(); ++i)
        EXPECT_NEAR(movedMarkers[i].time, markers[i] + later, 0.005);
}

TEST_F(PracticeReattachmentTest, TwentyDifferentSongsOfTheSameTempoKeyAndInstrumentsNeverGetIt)
{
    // Three different songs, with seeds 21 to 23, are deleted, each leaving one loop and one
    // marker detached.
    for (unsigned seed = 21; seed <= 23; ++seed) {
        const Imported deleted = import(QStringLiteral("deleted-%1.flac").arg(seed), {.seed = seed}, flac);
        m_practice->addLoop(deleted.trackID, 1, 2, 30);
        m_practice->addMarker(deleted.trackID, 3, 30);
        m_library->deleteTrack(deleted.trackID);
    }
    ASSERT_EQ(m_practice->detachedSongs().size(), 3);

    for (unsigned seed = 1; seed <= 20; ++seed) {
        const Imported other = import(QStringLiteral("other-%1.mp3").arg(seed), {.seed = seed}, mp3At128);
        // Each of the twenty other seeds must be refused, gain no loops, and leave all three
        // detached songs in place.
        EXPECT_FALSE(reattachSameRecording(*m_practice, other.trackID, other.fingerprint).has_value()) << "song " << seed;
        EXPECT_TRUE(m_practice->loops(other.trackID).isEmpty());
    }
    EXPECT_EQ(m_practice->detachedSongs().size(), 3);
}

} // namespace
} // namespace karvel
