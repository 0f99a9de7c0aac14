/*
 * Checks LibraryAnalysis, which watches a library and fingerprints and analyses its tracks in the
 * background. Each test imports fixture media into a fresh library and constructs the analysis
 * object. It then waits either for songFinished signals or for isBusy to turn false, and reads the
 * fingerprint and analysis back from the library. The tests cover tracks present before the
 * analysis starts, priority for new imports, the order of the fingerprint notice and the analysis,
 * silent tracks and videos, a new analysis after a meter change, and a file that appears later.
 */
#include "analysis/Fingerprint.h"
#include "import/LibraryAnalysis.h"
#include "library/Library.h"
#include "shared/FileServices.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace karvel {
namespace {

// Extra ffmpeg arguments for makeSong, so the generated songs are encoded as 128 kbit/s MP3 with
// LAME.
const QStringList mp3At128{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k")};

// Clicks at 132 BPM over a rising bass note, 15 s.
QString makeClickSong(const QString& folder)
{
    const QString path = folder + QStringLiteral("/clicks.wav");
    // The click term restarts a decaying 2 kHz burst every 60/132 ≈ 0.4545 s, which is 132 per
    // minute. The bass index floor(mod(t*132/240, 4)) goes up by one every 240/132 ≈ 1.82 s, that
    // is every four clicks. The pitch rises by a whole tone each time from 261.63 Hz and repeats
    // after four steps, so a bar boundary can be heard every four beats. Commas are
    // backslash-escaped so that lavfi does not split the expression.
    test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("aevalsrc=0.5*exp(-120*mod(t\\,60/132))*sin(2*PI*2000*t)"
                                    "+0.2*sin(2*PI*261.63*pow(2\\,floor(mod(t*132/240\\,4))/12*2)*t):s=44100:d=15"),
                     path});
    return path;
}

class LibraryAnalysisTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("library-analysis-") + QString::fromLatin1(info->name()));
        m_library = std::make_unique<Library>(m_folder + QStringLiteral("/support"));
    }

    QUuid importAudio(const QString& path)
    {
        m_library->importAudio(path);
        // Library::importAudio hands back no id, so the new track is taken to be the last one in
        // tracks().
        return m_library->tracks().last().id;
    }
    QUuid importSong(const QString& name, unsigned seed)
    {
        // The tests give equal seeds to recordings that must match as the same song and different
        // seeds to ones that must not.
        return importAudio(test::makeSong(m_folder, name, {.seed = seed, .seconds = 20}, mp3At128));
    }
    // Both helpers dereference track(id) directly, so they only suit ids that are still in the
    // library.
    std::optional<QString> fingerprintOf(const QUuid& id) const { return m_library->track(id)->fingerprint; }
    std::optional<TrackAnalysis> analysisOf(const QUuid& id) const { return m_library->track(id)->analysis; }
    bool waitUntilIdle(const LibraryAnalysis& analysis) const
    {
        // qWaitFor keeps processing events while it polls, so the background work can report back;
        // it returns false after 60 s.
        return QTest::qWaitFor([&] { return !analysis.isBusy(); }, 60000);
    }

    QString m_folder;
    std::unique_ptr<Library> m_library;
};

TEST_F(LibraryAnalysisTest, AnalysesWhatComesInAndAgainWhenTheMeterChanges)
{
    const QUuid brief = importAudio(test::makeTone(m_folder, QStringLiteral("brief.wav"), {.seconds = 2}));

    LibraryAnalysis analysis(*m_library);
    QSignalSpy finished(&analysis, &LibraryAnalysis::songFinished);
    // Nothing is imported after construction, so this signal can only come from the tone that was
    // already in the library.
    ASSERT_TRUE(finished.wait(20000)) << "a song kept from before is looked at";
    EXPECT_FALSE(analysisOf(brief)) << "too short to analyse";

    const QUuid song = importAudio(makeClickSong(m_folder));
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_TRUE(analysisOf(song));
    EXPECT_NEAR(analysisOf(song)->bpm, 132, 132 * 0.02);
    EXPECT_EQ(analysisOf(song)->meter, TrackMeter::fourFour);
    // The analysis stores the byte size of the media file it read, and this compares it with the
    // file on disk.
    EXPECT_EQ(analysisOf(song)->audio.bytes, QFileInfo(*existingMediaFile(*m_library->track(song))).size());
    // Half a second with no further signal shows that neither the short tone nor the analysed song
    // is queued again.
    EXPECT_FALSE(finished.wait(500)) << "the short song is not tried again, the analysed one not again either";

    // Changing only the meter is expected to bring a new analysis of the same song.
    m_library->updateMeter(song, TrackMeter::threeFour);
    ASSERT_TRUE(finished.wait(60000));
    const TrackAnalysis inThree = *analysisOf(song);
    EXPECT_EQ(inThree.meter, TrackMeter::threeFour);
    ASSERT_GE(inThree.downbeats.size(), 2u);
    // downbeats hold beat indexes, so in three-four two consecutive downbeats are three beats
    // apart.
    EXPECT_EQ(inThree.downbeats[1] - inThree.downbeats[0], 3);
    // A second Library opened on the same support folder reads the new analysis back, so it was
    // saved and not only held in memory.
    EXPECT_EQ(Library(m_folder + QStringLiteral("/support")).track(song)->analysis, inThree);
}

TEST_F(LibraryAnalysisTest, ASongJustImportedGoesBeforeTheSongsLeftWithoutOne)
{
    const QUuid first = importSong(QStringLiteral("first.mp3"), 1);
    const QUuid second = importSong(QStringLiteral("second.mp3"), 2);
    const QUuid gone = importSong(QStringLiteral("gone.mp3"), 3);
    // gone's file is deleted before the analysis starts, so it must be skipped without a
    // fingerprint and without holding up the others.
    files::removeFile(*existingMediaFile(*m_library->track(gone)));

    LibraryAnalysis analysis(*m_library);
    QList<QUuid> told;
    // The handler checks that the fingerprint is already stored when the signal fires. It also
    // checks that second, which was in the library before, is still without one; this is how the
    // fresh import's priority over the backlog is shown.
    QObject::connect(&analysis, &LibraryAnalysis::importedSongFingerprinted, [&](const QUuid& id, const QString& fingerprint) {
        EXPECT_EQ(fingerprintOf(id), fingerprint);
        EXPECT_FALSE(fingerprintOf(second).has_value());
        told.append(id);
    });
    QSignalSpy finished(&analysis, &LibraryAnalysis::songFinished);
    // Waiting for first's fingerprint makes sure the backlog is under way before again is
    // imported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fingerprintOf(first).has_value(); }, 60000)) << "songs kept from before are looked at";
    const QUuid again = importSong(QStringLiteral("first-again.mp3"), 1);
    ASSERT_TRUE(waitUntilIdle(analysis));

    // Only songs imported while the analysis runs are announced; first and second were already in
    // the library.
    EXPECT_EQ(told, QList<QUuid>{again});
    for (const QUuid& id : {first, second, again}) {
        ASSERT_TRUE(fingerprintOf(id).has_value());
        EXPECT_TRUE(analysisOf(id).has_value());
    }
    QList<QUuid> order;
    for (const QList<QVariant>& signal : finished)
        order.append(signal.first().toUuid());
    // first finishes, again jumps ahead of the remaining backlog, and then second follows. Each id
    // appears once, so a song's fingerprint and analysis are made in the same pass.
    EXPECT_EQ(order, (QList<QUuid>{first, again, second})) << "each song is done with in one pass";
    EXPECT_FALSE(fingerprintOf(gone).has_value());
    const auto fingerprint = [&](const QUuid& id) { return *analysis::fingerprintFromText(*fingerprintOf(id)); };
    // The same seed under different file names is recognised as the same recording; different
    // seeds are not.
    EXPECT_TRUE(analysis::matchRecordings(fingerprint(first), fingerprint(again)).has_value());
    EXPECT_FALSE(analysis::matchRecordings(fingerprint(first), fingerprint(second)).has_value());
    // Another library reading the same files finds the fingerprints kept.
    EXPECT_EQ(Library(m_folder + QStringLiteral("/support")).track(first)->fingerprint, fingerprintOf(first));
}

TEST_F(LibraryAnalysisTest, AnImportedSongIsToldOfItsFingerprintBeforeItsAnalysisIsMade)
{
    LibraryAnalysis analysis(*m_library);
    std::optional<bool> analysedWhenTold;
    QObject::connect(&analysis, &LibraryAnalysis::importedSongFingerprinted, [&](const QUuid& id, const QString&) {
        // Records whether an analysis already existed when the fingerprint signal fired; the
        // expected false shows that the signal comes first.
        analysedWhenTold = analysisOf(id).has_value();
    });
    const QUuid song = importSong(QStringLiteral("song.mp3"), 5);
    ASSERT_TRUE(waitUntilIdle(analysis));
    ASSERT_TRUE(analysedWhenTold.has_value());
    EXPECT_FALSE(*analysedWhenTold);
    EXPECT_TRUE(analysisOf(song).has_value());
}

TEST_F(LibraryAnalysisTest, ASongThatHoldsNoSoundIsLeftWithoutAndTheRestGoOn)
{
    LibraryAnalysis analysis(*m_library);
    QSignalSpy told(&analysis, &LibraryAnalysis::importedSongFingerprinted);
    // Amplitude 0 gives ten seconds of silence. It must get no fingerprint, no analysis and no
    // announcement, while the song imported after it is still processed.
    const QUuid silent = importAudio(test::makeTone(m_folder, QStringLiteral("silent.wav"), {.seconds = 10, .amplitude = 0}));
    const QUuid song = importSong(QStringLiteral("song.mp3"), 4);
    ASSERT_TRUE(waitUntilIdle(analysis));
    EXPECT_FALSE(fingerprintOf(silent).has_value());
    EXPECT_FALSE(analysisOf(silent).has_value());
    EXPECT_TRUE(fingerprintOf(song).has_value());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().first().toUuid(), song);
}

TEST_F(LibraryAnalysisTest, AVideoGetsItsFingerprintAndNoAnalysis)
{
    LibraryAnalysis analysis(*m_library);
    m_library->importVideo(test::makeVideo(m_folder, QStringLiteral("clip.mp4"), 8));
    const QUuid video = m_library->tracks().last().id;
    ASSERT_TRUE(waitUntilIdle(analysis));
    EXPECT_TRUE(fingerprintOf(video).has_value());
    EXPECT_FALSE(analysisOf(video).has_value());
}

// A synced song's audio arrives after the song itself.
TEST_F(LibraryAnalysisTest, ASongWhoseFileComesLaterIsDoneOnceItIsThere)
{
    const QUuid song = importSong(QStringLiteral("song.mp3"), 6);
    const QString file = *existingMediaFile(*m_library->track(song));
    const QString aside = m_folder + QStringLiteral("/aside.mp3");
    // Moving the file away makes the song look like a synced one whose audio has not arrived yet.
    ASSERT_TRUE(QFile::rename(file, aside));

    LibraryAnalysis analysis(*m_library);
    ASSERT_TRUE(waitUntilIdle(analysis));
    EXPECT_FALSE(fingerprintOf(song).has_value());

    ASSERT_TRUE(QFile::rename(aside, file));
    // Once the file is back, an info update on the track is the change used to make the analysis
    // look at it again.
    m_library->updateInfo(song, QStringLiteral("同期された曲"), std::nullopt);
    ASSERT_TRUE(waitUntilIdle(analysis));
    EXPECT_TRUE(fingerprintOf(song).has_value());
    EXPECT_TRUE(analysisOf(song).has_value());
}

} // namespace
} // namespace karvel
