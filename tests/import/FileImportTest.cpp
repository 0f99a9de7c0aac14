/*
 * Checks the import run for files the user picks. Each parameterised case builds a folder of
 * files: readable ones are short tones, and the others are text files with an audio extension. The
 * case queues them through fileImportItems on an ImportQueue and waits for the finished signal.
 * The expected library titles and the expected failure list both come from the same readable flags
 * that built the files, so a case is just a pattern of true and false. Further tests cover a
 * second choice queued while a run is busy, a video file, and the callback that names the track to
 * play.
 */
#include "import/FileImport.h"
#include "MediaFixtures.h"
#include "TestEnvironment.h"
#include "library/Library.h"
#include "shared/Uuid.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace karvel {
namespace {

// The name is used both as the test folder name and as the gtest parameter name, so it must be
// unique and hold only letters, digits and underscores.
struct ImportCase {
    const char* name;
    QList<bool> readable;   // one entry per chosen file, in order
};

class FileImportTest : public testing::TestWithParam<ImportCase> {};

// A file that exists but is no audio fails at the probe, as a damaged download would.
QString makeFile(const QString& folder, int index, bool readable)
{
    // Files are named song0, song1, … by their position, and the tests expect each imported
    // track's title to be exactly this base name.
    const QString name = QStringLiteral("song%1").arg(index);
    if (readable)
        return test::makeTone(folder, name + QStringLiteral(".wav"), {.seconds = 0.2});
    return test::writeFile(folder + QStringLiteral("/") + name + QStringLiteral(".mp3"), "not audio at all");
}

// Library order is compared directly with the expected list, so this also checks that items land
// in the order they were queued.
QStringList titles(const Library& library)
{
    QStringList result;
    for (const Track& track : library.tracks())
        result.append(track.title);
    return result;
}

TEST_P(FileImportTest, ImportsEveryReadableFileAndTellsEachFailureAtTheEnd)
{
    const ImportCase& c = GetParam();
    const QString folder = test::TestEnvironment::instance().makeFolder(QString::fromUtf8(c.name));
    Library library(folder + QStringLiteral("/support"));
    QStringList paths;
    QStringList expectedTitles;
    QStringList failingNames;
    // For {true, false, true} this makes song0.wav, song1.mp3 and song2.wav. It expects the titles
    // song0 and song2, and one failure naming song1.
    for (int i = 0; i < c.readable.size(); ++i) {
        paths.append(makeFile(folder, i, c.readable[i]));
        (c.readable[i] ? expectedTitles : failingNames).append(QStringLiteral("song%1").arg(i));
    }

    ImportQueue run(library);
    QSignalSpy finished(&run, &ImportQueue::finished);
    run.enqueue(fileImportItems(paths, MediaKind::audio));
    // The run is expected to be running as soon as enqueue returns. The nothing_chosen case
    // expects even an empty list to start a run that still emits finished, with an empty failure
    // list.
    EXPECT_TRUE(run.isRunning());
    ASSERT_TRUE(finished.wait(20000));

    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(titles(library), expectedTitles);
    // finished carries one argument, the failure messages in order. Each message only has to
    // contain the file's base name, not equal it.
    const QStringList failures = finished.first().first().toStringList();
    ASSERT_EQ(failures.size(), failingNames.size()) << failures.join(u'\n').toStdString();
    for (int i = 0; i < failures.size(); ++i)
        EXPECT_TRUE(failures[i].contains(failingNames[i])) << failures[i].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Runs, FileImportTest,
    testing::Values(
        ImportCase{"all_readable", {true, true, true}},
        ImportCase{"second_fails", {true, false, true}},
        ImportCase{"first_fails", {false, true}},
        ImportCase{"every_other_fails", {false, true, false, true, false}},
        ImportCase{"nothing_chosen", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two enqueue calls made back to back are expected to join one run. totalCount counts all five
// items, only one finished signal comes, and the second batch's tracks follow the first.
TEST(FileImport, QueuesFilesChosenWhileARunGoesAfterIt)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("busy"));
    Library library(folder + QStringLiteral("/support"));
    ImportQueue run(library);
    QSignalSpy finished(&run, &ImportQueue::finished);

    run.enqueue(fileImportItems({makeFile(folder, 0, true), makeFile(folder, 1, false), makeFile(folder, 2, true)}, MediaKind::audio));
    run.enqueue(fileImportItems({makeFile(folder, 3, true), makeFile(folder, 4, true)}, MediaKind::audio));
    EXPECT_EQ(run.totalCount(), 5);
    ASSERT_TRUE(finished.wait(20000));

    EXPECT_EQ(finished.size(), 1) << "one run for both choices";
    const QStringList failures = finished.first().first().toStringList();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("song1")));
    EXPECT_EQ(titles(library), (QStringList{QStringLiteral("song0"), QStringLiteral("song2"), QStringLiteral("song3"), QStringLiteral("song4")}));
    EXPECT_FALSE(run.isRunning());
}

TEST(FileImport, AddsVideosAsVideoTracks)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("video"));
    Library library(folder + QStringLiteral("/support"));
    ImportQueue run(library);
    QSignalSpy finished(&run, &ImportQueue::finished);

    run.enqueue(fileImportItems({test::makeVideo(folder, QStringLiteral("clip.mp4"))}, MediaKind::video));
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_EQ(library.count(), 1);
    EXPECT_EQ(library.tracks()[0].kind, MediaKind::video);
}

// The callback passed to fileImportItems should fire exactly once, for the first track that really
// entered the library. Here that is song1, because song0 fails; it should not fire again for
// song2.
TEST(FileImport, TheFirstFileToArriveIsTheOneToPlayEvenWhenAnEarlierOneFails)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("play-first"));
    Library library(folder + QStringLiteral("/support"));
    ImportQueue run(library);
    QSignalSpy finished(&run, &ImportQueue::finished);
    QStringList told;

    run.enqueue(fileImportItems({makeFile(folder, 0, false), makeFile(folder, 1, true), makeFile(folder, 2, true)}, MediaKind::audio,
                                [&told](const QString& trackID) { told.append(trackID); }));
    ASSERT_TRUE(finished.wait(20000));

    ASSERT_EQ(library.count(), 2);
    // The callback receives the id as text, and uuidText gives the same form of the stored track's
    // id.
    EXPECT_EQ(told, QStringList{uuidText(library.tracks()[0].id)});
}

} // namespace
} // namespace karvel
