/*
 * Exercises ImportQueue with items from both sources in one run: plain file items from
 * fileImportItems and music collection items from musicCollectionImportItem. The fixture gives
 * each test its own folder and library, and records the temporary folder's file names at setup. It
 * also offers a good maker and a bad maker for each source, so a test can interleave them. The
 * tests check that failures are collected in order, successes keep their order, counters reset
 * after a run, a cancel keeps what was already added, and no temporary files are left behind.
 */
#include "import/FileImport.h"
#include "import/ImportQueue.h"
#include "import/MusicCollectionImport.h"
#include "library/Library.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"

#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace karvel {
namespace {

// Runs that mix the roads: what one item does to the run must not depend on which road it took.
class ImportQueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("queue-") + QString::fromLatin1(info->name()));
        m_library = std::make_unique<Library>(m_folder + QStringLiteral("/support"));
        // Snapshot compared at the end of the tests to show that exports left nothing in the
        // temporary folder, even after failures or a cancel.
        m_temporaryBefore = test::temporaryFileNames();
    }

    ImportItem goodFile(const QString& name) const
    {
        // fileImportItems returns one item per path, so first() is the single item for this file.
        return fileImportItems({test::makeTone(m_folder, name + QStringLiteral(".wav"), {.seconds = 0.2})}, MediaKind::audio).first();
    }
    ImportItem badFile(const QString& name) const
    {
        return fileImportItems({test::writeFile(m_folder + QLatin1Char('/') + name + QStringLiteral(".mp3"), "not audio")}, MediaKind::audio)
            .first();
    }
    ImportItem goodSong(const QString& title) const
    {
        const QString path = test::makeTone(m_folder, title + QStringLiteral(".flac"), {.seconds = 0.2});
        // The second field is the title, so a good song's title is given here rather than taken
        // from its file name.
        return musicCollectionImportItem({path, title});
    }
    ImportItem badSong(const QString& name) const
    {
        // 6000 bytes of filler under an .mp3 name and with no title. Its expected failure is the
        // fixed protected-or-unavailable description, not a message naming the file.
        return musicCollectionImportItem({test::writeFile(m_folder + QLatin1Char('/') + name + QStringLiteral(".mp3"), QByteArray(6000, 'x'))});
    }

    QStringList titles() const
    {
        QStringList result;
        for (const Track& track : m_library->tracks())
            result.append(track.title);
        return result;
    }

    QString m_folder;
    std::unique_ptr<Library> m_library;
    QSet<QString> m_temporaryBefore;
};

TEST_F(ImportQueueTest, FailuresInTheMiddleLeaveTheRestImportedAndAreAllToldAtTheEnd)
{
    ImportQueue run(*m_library);
    QSignalSpy finished(&run, &ImportQueue::finished);
    QSignalSpy added(&run, &ImportQueue::trackAdded);

    run.enqueue({goodFile(QStringLiteral("first")), badFile(QStringLiteral("broken")), goodSong(QStringLiteral("second")),
                 badSong(QStringLiteral("damaged")), goodFile(QStringLiteral("third"))});
    EXPECT_EQ(run.totalCount(), 5);
    ASSERT_TRUE(finished.wait(30000));

    EXPECT_EQ(finished.size(), 1);
    // Five items with two failing: trackAdded fires once per success, and finished fires once for
    // the whole run.
    EXPECT_EQ(added.size(), 3);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    const QStringList failures = finished.first().first().toStringList();
    ASSERT_EQ(failures.size(), 2) << failures.join(u'\n').toStdString();
    // A file item's failure names the file, while a music collection failure uses the fixed
    // description, so each source can be recognised in the list.
    EXPECT_TRUE(failures[0].contains(QStringLiteral("broken.mp3"))) << failures[0].toStdString();
    EXPECT_EQ(failures[1], MusicCollectionImportError::protectedOrUnavailable().description());
    EXPECT_FALSE(run.isRunning());
    // Once the run has finished, both counters are back to zero, ready for the next run.
    EXPECT_EQ(run.doneCount(), 0);
    EXPECT_EQ(run.totalCount(), 0);
    EXPECT_EQ(test::temporaryFileNames(), m_temporaryBefore);
}

TEST_F(ImportQueueTest, ANewRunTellsOnlyItsOwnFailures)
{
    ImportQueue run(*m_library);
    QSignalSpy finished(&run, &ImportQueue::finished);

    run.enqueue({badFile(QStringLiteral("one"))});
    ASSERT_TRUE(finished.wait(20000));
    run.enqueue({goodFile(QStringLiteral("two")), badSong(QStringLiteral("three"))});
    ASSERT_TRUE(finished.wait(20000));

    ASSERT_EQ(finished.size(), 2);
    // The first run's single failure must not carry over, so the second run's list holds only its
    // own music collection failure.
    EXPECT_EQ(finished[0][0].toStringList().size(), 1);
    EXPECT_EQ(finished[1][0].toStringList(), QStringList{MusicCollectionImportError::protectedOrUnavailable().description()});
    EXPECT_EQ(titles(), QStringList{QStringLiteral("two")});
}

TEST_F(ImportQueueTest, CancellingKeepsWhatWentInDropsTheRestAndTellsTheFailuresSoFar)
{
    ImportQueue run(*m_library);
    QSignalSpy finished(&run, &ImportQueue::finished);
    // The first track to arrive cancels: the failure before it is still told, nothing after it goes in.
    const auto cancelling = QObject::connect(&run, &ImportQueue::trackAdded, &run, &ImportQueue::cancel);

    run.enqueue({badFile(QStringLiteral("broken")), goodSong(QStringLiteral("kept")), goodFile(QStringLiteral("dropped")),
                 goodSong(QStringLiteral("alsoDropped"))});
    ASSERT_TRUE(finished.wait(30000));

    // Only kept is imported, and the failure of the bad file queued before it still reaches the
    // list. The temporary folder also matches the setup snapshot, so a cancel leaves no export
    // behind.
    EXPECT_EQ(titles(), QStringList{QStringLiteral("kept")});
    const QStringList failures = finished.first().first().toStringList();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("broken.mp3"))) << failures[0].toStdString();
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(test::temporaryFileNames(), m_temporaryBefore);

    // Reusing the queue after disconnecting shows that a cancelled run leaves it usable. The next
    // run reports an empty failure list and appends its track after kept.
    QObject::disconnect(cancelling);
    run.enqueue({goodFile(QStringLiteral("afterwards"))});
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished[1][0].toStringList(), QStringList());
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("kept"), QStringLiteral("afterwards")}));
}

} // namespace
} // namespace karvel
