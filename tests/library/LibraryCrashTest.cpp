/*
 * Runs the save-loop helper as a child process 200 times and kills it with SIGKILL at a random
 * moment after its first save. Each round then reopens the folder and checks that it holds one
 * whole state: 300 tracks that all share one title.
 */
#include "library/Library.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace karvel;

// A process killed at any moment of a save leaves the old file or the new one, never a
// torn or empty one.
TEST(LibraryCrash, KilledSavesLeaveAWholeFile)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("crash"));
    // A fixed seed gives the same kill delays on every run, so a failing round can be repeated.
    QRandomGenerator random(20261214);
    for (int round = 0; round < 200; ++round) {
        QProcess child;
        child.start(QStringLiteral(SAVE_LOOP_PATH), {folder});
        // The child prints only after its first save, so the folder always holds a store before
        // the kill.
        ASSERT_TRUE(child.waitForReadyRead(20000)) << "round " << round;
        QThread::usleep(random.bounded(15000));
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));

        const Library library(folder);
        ASSERT_EQ(library.tracks().size(), 300) << "round " << round;
        const QString title = library.tracks().first().title;
        for (const Track& track : library.tracks())
            ASSERT_EQ(track.title, title) << "round " << round;
    }
    // Loading never found a file it had to set aside, and no temporary file outlived a killed
    // save.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}
