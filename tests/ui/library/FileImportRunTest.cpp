/*
 * Drives FileImportRun, which imports chosen paths into a Library one after another and emits
 * finished with an error string that is empty when all went in. The parameterised cases show that
 * a failing file stops the rest of its own choice. Other tests show that a second enqueue during a
 * run joins the same run, and that files enqueued as video become video tracks.
 */
#include "ui/library/FileImportRun.h"
#include "MediaFixtures.h"
#include "TestEnvironment.h"
#include "library/Library.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace karvel {
namespace {

struct ImportCase {
    const char* name;
    QList<bool> readable;   // one entry per chosen file, in order
    // Tracks the library holds after the run; when expectError is set, this is also the index of
    // the first unreadable file, which the error must name.
    int expectedImported;
    bool expectError;
};

class FileImportRunTest : public testing::TestWithParam<ImportCase> {};

// A file that exists but is no audio fails at the probe, as a damaged download would.
QString makeFile(const QString& folder, int index, bool readable)
{
    const QString name = QStringLiteral("song%1").arg(index);
    // Readable files are short generated WAV tones; unreadable ones get an .mp3 name with text
    // content, so they only fail when probed.
    if (readable)
        return test::makeTone(folder, name + QStringLiteral(".wav"), {.seconds = 0.2});
    return test::writeFile(folder + QStringLiteral("/") + name + QStringLiteral(".mp3"), "not audio at all");
}

TEST_P(FileImportRunTest, StopsAtTheFirstFailure)
{
    const ImportCase& c = GetParam();
    const QString folder = test::TestEnvironment::instance().makeFolder(QString::fromUtf8(c.name));
    Library library(folder + QStringLiteral("/support"));
    QStringList paths;
    for (int i = 0; i < c.readable.size(); ++i)
        paths.append(makeFile(folder, i, c.readable[i]));

    FileImportRun run(library);
    // The spy is attached before enqueue, so a finished signal sent during the run is recorded.
    QSignalSpy finished(&run, &FileImportRun::finished);
    run.enqueue(paths, MediaKind::audio);
    // enqueue starts the run but does not complete it before returning.
    EXPECT_TRUE(run.isRunning());
    // Waits up to 20 seconds, running the event loop, for finished.
    ASSERT_TRUE(finished.wait(20000));

    EXPECT_FALSE(run.isRunning());
    ASSERT_EQ(library.count(), c.expectedImported);
    for (int i = 0; i < c.expectedImported; ++i)
        EXPECT_EQ(library.tracks()[i].title, QStringLiteral("song%1").arg(i));
    // The first argument of the first finished signal is the error text.
    const QString error = finished.first().first().toString();
    EXPECT_EQ(!error.isEmpty(), c.expectError) << error.toStdString();
    if (c.expectError) {
        EXPECT_TRUE(error.contains(QStringLiteral("song%1").arg(c.expectedImported))) << error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, FileImportRunTest,
    testing::Values(
        ImportCase{"all_readable", {true, true, true}, 3, false},
        ImportCase{"second_fails", {true, false, true}, 1, true},
        ImportCase{"first_fails", {false, true}, 0, true},
        ImportCase{"nothing_chosen", {}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileImportRun, QueuesFilesChosenWhileARunGoesAfterIt)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("busy"));
    Library library(folder + QStringLiteral("/support"));
    FileImportRun run(library);
    QSignalSpy finished(&run, &FileImportRun::finished);

    // The first choice fails at song1, and the second choice is enqueued while that run is still
    // going.
    run.enqueue({makeFile(folder, 0, true), makeFile(folder, 1, false), makeFile(folder, 2, true)}, MediaKind::audio);
    run.enqueue({makeFile(folder, 3, true), makeFile(folder, 4, true)}, MediaKind::audio);
    // totalCount spans both choices: 3 + 2 = 5.
    EXPECT_EQ(run.totalCount(), 5);
    ASSERT_TRUE(finished.wait(20000));

    EXPECT_EQ(finished.size(), 1) << "one run for both choices";
    EXPECT_TRUE(finished.first().first().toString().contains(QStringLiteral("song1")));
    QStringList titles;
    for (const Track& track : library.tracks())
        titles.append(track.title);
    // song2, which follows the failure in the first choice, is dropped, while song3 and song4 from
    // the later choice still go in.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("song0"), QStringLiteral("song3"), QStringLiteral("song4")}))
        << "a failure stops its own choice, not the one queued after it";
    EXPECT_FALSE(run.isRunning());
}

TEST(FileImportRun, AddsVideosAsVideoTracks)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("video"));
    Library library(folder + QStringLiteral("/support"));
    FileImportRun run(library);
    QSignalSpy finished(&run, &FileImportRun::finished);

    run.enqueue({test::makeVideo(folder, QStringLiteral("clip.mp4"))}, MediaKind::video);
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_EQ(library.count(), 1);
    EXPECT_EQ(library.tracks()[0].kind, MediaKind::video);
}

} // namespace
} // namespace karvel
